#include "render/StandardStreams.h"

#include "render/Failure.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#else
#include <unistd.h>
#endif

namespace tidewell::render
{

juce::MemoryBlock readStandardInput()
{
    if (::isatty (STDIN_FILENO) == 1)
        ioError ("the input '-' is standard input, which is a terminal; pipe audio into it");

#ifdef _WIN32
    // Bytes as they come: text mode would drop CRs and stop at ^Z.
    ::_setmode (STDIN_FILENO, _O_BINARY);
#endif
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
    out.flush();
    return data;
}

StandardOutputStream::StandardOutputStream (std::shared_ptr<juce::String> firstError) : error (std::move (firstError))
{
#ifdef _WIN32
    // Bytes as they are: text mode would write every LF as CR LF.
    ::_setmode (STDOUT_FILENO, _O_BINARY);
#endif
}

void StandardOutputStream::flush() {}

bool StandardOutputStream::write (const void* data, size_t numBytes)
{
    if (error->isNotEmpty())
        return false;
    auto* p = static_cast<const char*> (data);
    while (numBytes > 0)
    {
#ifdef _WIN32
        const auto n = ::_write (STDOUT_FILENO, p, (unsigned int) std::min (numBytes, (size_t) 1 << 30));
#else
        const auto n = ::write (STDOUT_FILENO, p, numBytes);
#endif
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            *error = "write failed: " + juce::String (std::strerror (errno));
            return false;
        }
        p += n;
        position += n;
        numBytes -= (size_t) n;
    }
    return true;
}

juce::MemoryBlock wavStreamHeader (juce::int64 frames, int channels, int sampleRate, int bits, bool floatingPoint)
{
    const auto frameBytes = (juce::uint64) (channels * bits / 8);
    const auto dataBytes = (juce::uint64) frames * frameBytes;
    auto clamped = [] (juce::uint64 value) { return (int) (juce::uint32) std::min<juce::uint64> (value, 0xffffffffu); };
    const juce::uint64 formatBytes = floatingPoint ? 18 + 12 : 16; // float: the extension size, and "fact"

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (clamped (4 + 8 + formatBytes + 8 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (floatingPoint ? 18 : 16);
    out.writeShort ((short) (floatingPoint ? 3 : 1));
    out.writeShort ((short) channels);
    out.writeInt (sampleRate);
    out.writeInt (clamped ((juce::uint64) sampleRate * frameBytes));
    out.writeShort ((short) frameBytes);
    out.writeShort ((short) bits);
    if (floatingPoint)
    {
        out.writeShort (0);
        out.write ("fact", 4);
        out.writeInt (4);
        out.writeInt (clamped ((juce::uint64) frames));
    }
    out.write ("data", 4);
    out.writeInt (clamped (dataBytes));
    return out.getMemoryBlock();
}

} // namespace tidewell::render
