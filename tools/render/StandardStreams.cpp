/*
 * Moves audio through the process's standard input and output with plain POSIX calls. Input is
 * read whole into memory before it is returned. On output, bytes written before sendHeader()
 * gather in `held`; that call fills in the sizes, sends them and switches write() to direct
 * sending. The shared `error` string keeps the first write failure, after which nothing more is
 * sent.
 */
#include "render/StandardStreams.h"

#include "render/Failure.h"
#include "render/OutputFiles.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tidewell::render
{

juce::MemoryBlock readStandardInput()
{
    if (::isatty (STDIN_FILENO) == 1)
        ioError ("the input '-' is standard input, which is a terminal; pipe audio into it");

    juce::MemoryBlock data;
    juce::MemoryOutputStream out (data, false);
    char buffer[1 << 16];
    for (;;)
    {
        const auto n = ::read (STDIN_FILENO, buffer, sizeof (buffer));
        if (n > 0)
            out.write (buffer, (size_t) n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            ioError ("cannot read standard input: " + juce::String (std::strerror (errno)));
    }
    // Trims `data` to the bytes written: the stream grows its block ahead of need, so without this
    // the result could end in surplus bytes.
    out.flush();
    return data;
}

StandardOutputStream::StandardOutputStream (std::shared_ptr<juce::String> firstError) : error (std::move (firstError)) {}

StandardOutputStream::~StandardOutputStream()
{
    // If sendHeader() was never called, the held bytes still go out, with the sizes as the writer
    // left them.
    if (! headerSent && held.getSize() > 0)
        send (held.getData(), held.getSize());
}

void StandardOutputStream::sendHeader (juce::uint64 dataBytes, bool floatingPoint)
{
    jassert (! headerSent && held.getSize() == wavHeaderSize);
    auto* header = static_cast<char*> (held.getData());
    auto put = [header] (size_t at, juce::uint64 value)
    {
        // Beyond 4 GiB the sizes cannot be told; 0xffffffff is the usual "unknown".
        const auto v = (uint32_t) std::min<juce::uint64> (value, 0xffffffffu);
        for (size_t i = 0; i < 4; ++i)
            header[at + i] = (char) ((v >> (8 * i)) & 0xff);
    };
    if (held.getSize() == wavHeaderSize && std::memcmp (header, "RIFF", 4) == 0 && std::memcmp (header + 96, "data", 4) == 0)
    {
        // The RIFF size leaves out its own first 8 bytes and counts the pad byte of an odd-sized
        // chunk: 5 data bytes add 6 here, while the data size stays 5.
        put (4, wavHeaderSize - 8 + dataBytes + (dataBytes & 1));
        put (100, dataBytes);
        if (floatingPoint)
            completeFloatWavHeader (header, held.getSize());
    }
    headerSent = true;
    // A failure here is not returned; it stays in `error` and makes the next write() return false.
    send (held.getData(), held.getSize());
    held.reset();
}

void StandardOutputStream::flush() {}

bool StandardOutputStream::write (const void* data, size_t numBytes)
{
    position += (juce::int64) numBytes;
    if (! headerSent)
    {
        held.append (data, numBytes);
        return true;
    }
    return send (data, numBytes);
}

bool StandardOutputStream::send (const void* data, size_t numBytes)
{
    if (error->isNotEmpty())
        return false;
    auto* p = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        const auto n = ::write (STDOUT_FILENO, p, numBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            *error = "write failed: " + juce::String (std::strerror (errno));
            return false;
        }
        // A pipe may take only part of the data, so the loop goes on with the rest.
        p += n;
        numBytes -= (size_t) n;
    }
    return true;
}

} // namespace tidewell::render
