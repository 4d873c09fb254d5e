// Peak memory (RSS) of tidewell1-render reading a stream from a pipe, as
// `sox ... -t wav - | tidewell1-render - -` does: a 16-bit stereo WAV with
// the placeholder sizes a pipe's writer leaves, of 64 MB and of 1 GB,
// rendered bypassed to standard output (discarded). Standard input is kept
// in a temporary file past its first megabyte, so the peak must not grow
// with the stream. The counter peak_rss_MB is the child's maximum resident
// set (getrusage); the time is not the figure here.
//
//   render_pipe_memory_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// The first 44 bytes of a WAV stream as sox writes it to a pipe: sizes unknown.
std::vector<unsigned char> streamedWavHeader()
{
    std::vector<unsigned char> h (44);
    auto put = [&] (size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h[at + (size_t) i] = (unsigned char) (v >> (8 * i));
    };
    std::memcpy (h.data(), "RIFF", 4);
    put (4, 0xffffffffu, 4);
    std::memcpy (h.data() + 8, "WAVEfmt ", 8);
    put (16, 16, 4);
    put (20, 1, 2);
    put (22, 2, 2);
    put (24, 48000, 4);
    put (28, 48000 * 4, 4);
    put (32, 4, 2);
    put (34, 16, 2);
    std::memcpy (h.data() + 36, "data", 4);
    put (40, 0xffffffffu, 4);
    return h;
}

bool writeAll (int fd, const unsigned char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t) n;
    }
    return true;
}

// Runs the tool on `bytes` of streamed WAV through a pipe; its peak RSS in
// kilobytes, or -1 when it failed.
long peakOfPipedRender (int64_t bytes)
{
    int pipeFds[2];
    if (::pipe (pipeFds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::dup2 (pipeFds[0], STDIN_FILENO);
        ::close (pipeFds[0]);
        ::close (pipeFds[1]);
        const int null = ::open ("/dev/null", O_WRONLY);
        ::dup2 (null, STDOUT_FILENO);
        ::dup2 (null, STDERR_FILENO);
        ::execl (TIDEWELL_RENDER_EXE, TIDEWELL_RENDER_EXE, "-", "-", "--bypass", "--bits", "16", "--dither", "none", "-q",
                 (char*) nullptr);
        ::_exit (127);
    }
    ::close (pipeFds[0]);
    const auto header = streamedWavHeader();
    bool fed = writeAll (pipeFds[1], header.data(), header.size());
    // A slow sweep, so the samples are not all alike.
    std::vector<unsigned char> block ((size_t) 1 << 16);
    uint32_t phase = 0;
    for (int64_t left = bytes; fed && left > 0;)
    {
        for (size_t i = 0; i + 1 < block.size(); i += 2)
        {
            const auto sample = (uint16_t) (int16_t) ((int) ((phase += 40503u) >> 20) - 2048);
            block[i] = (unsigned char) sample;
            block[i + 1] = (unsigned char) (sample >> 8);
        }
        const auto n = (size_t) std::min<int64_t> (left, (int64_t) block.size());
        fed = writeAll (pipeFds[1], block.data(), n);
        left -= (int64_t) n;
    }
    ::close (pipeFds[1]);
    int status = 0;
    rusage usage {};
    if (::wait4 (child, &status, 0, &usage) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0 || ! fed)
        return -1;
    return usage.ru_maxrss;
}

void BM_PipedStreamPeakMemory (benchmark::State& state)
{
    long peak = 0;
    for (auto _ : state)
        peak = peakOfPipedRender (state.range (0) << 20);
    if (peak < 0)
        state.SkipWithError ("the render failed");
    state.counters["peak_rss_MB"] = (double) peak / 1024.0;
    state.counters["stream_MB"] = (double) state.range (0);
}
BENCHMARK (BM_PipedStreamPeakMemory)->Arg (64)->Arg (1024)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace

BENCHMARK_MAIN();
