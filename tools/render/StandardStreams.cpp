/*
 * Lets standard input be opened like a seekable file, and sends rendered audio to standard output.
 * Input is drained to its end first, into memory or, past a limit outside Windows, into an
 * unlinked temporary file. Streams opened on it afterwards keep their own positions and share
 * ownership of the bytes, so they may outlive the caller's pointer. Output goes straight to the
 * descriptor and cannot seek back, so the WAV header is built separately from a frame count known
 * beforehand.
 */
#include "render/StandardStreams.h"

#include "render/Failure.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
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

namespace
{
// Reads up to `size` bytes of standard input; 0 at its end.
size_t readSome (char* buffer, size_t size)
{
    for (;;)
    {
#ifdef _WIN32
        const auto n = ::_read (STDIN_FILENO, buffer, (unsigned int) size);
#else
        const auto n = ::read (STDIN_FILENO, buffer, size);
#endif
        // Zero is the end of input, not a failure. A signal that interrupts the call before any
        // byte arrives gives EINTR, and the loop simply asks again.
        if (n >= 0)
            return (size_t) n;
        if (errno != EINTR)
            ioError ("cannot read standard input: " + juce::String (std::strerror (errno)));
    }
}

#ifndef _WIN32
// Opens a temporary file no name leads to: nothing is left behind, whatever
// ends the process.
int openSpillFile()
{
    const char* folder = std::getenv ("TMPDIR");
    std::string path = std::string (folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/tidewell1-stdin-XXXXXX";
    // mkstemp replaces the X's inside `path` itself, so the string must be writable, and the
    // unlink below then removes the name actually created. The open descriptor keeps the data
    // reachable until it is closed.
    const int fd = ::mkstemp (path.data());
    if (fd < 0)
        ioError ("cannot keep standard input in a temporary file in " + juce::String (path.substr (0, path.rfind ('/')))
                 + ": " + juce::String (std::strerror (errno)));
    ::unlink (path.c_str());
    return fd;
}

void writeAll (int fd, const char* data, size_t size)
{
    // A write may take fewer bytes than asked, so the loop moves on by what was accepted until
    // nothing is left.
    while (size > 0)
    {
        const auto n = ::write (fd, data, (unsigned int) size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ioError ("cannot keep standard input in a temporary file: " + juce::String (std::strerror (errno)));
        data += n;
        size -= (size_t) n;
    }
}

// Reads a spilled stream at its own position.
class SpillStream final : public juce::InputStream
{
public:
    // Holding the owner keeps the descriptor open, since the owner's destructor is what closes it.
    SpillStream (std::shared_ptr<StandardInput> o, int f, juce::int64 l) : owner (std::move (o)), fd (f), length (l) {}
    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        // Out-of-range targets are clamped rather than refused: with a length of 1000, a seek to
        // 1500 lands on 1000 and still succeeds.
        position = juce::jlimit<juce::int64> (0, length, p);
        return true;
    }
    int read (void* destination, int bytes) override
    {
        // Cut to what remains: at position 900 of 1000, a request for 4096 bytes becomes 100.
        const auto wanted = (size_t) std::max<juce::int64> (0, std::min<juce::int64> (bytes, length - position));
        for (;;)
        {
            // pread takes the offset as an argument and leaves the descriptor's own offset alone,
            // so several streams can share one descriptor without moving each other.
            const auto n = ::pread (fd, destination, wanted, (off_t) position);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 0;
            position += n;
            return (int) n;
        }
    }

private:
    std::shared_ptr<StandardInput> owner;
    int fd;
    juce::int64 length, position = 0;
};

#endif

// A stream over bytes in memory that keeps them alive.
class SharedMemoryStream final : public juce::MemoryInputStream
{
public:
    // The `false` tells JUCE not to copy the block, so the stream points into the owner's memory
    // and must hold the owner.
    SharedMemoryStream (std::shared_ptr<StandardInput> o, const juce::MemoryBlock& bytes)
        : juce::MemoryInputStream (bytes, false), owner (std::move (o)) {}

private:
    std::shared_ptr<StandardInput> owner;
};
} // namespace

std::shared_ptr<StandardInput> StandardInput::read (size_t inMemory)
{
    if (::isatty (STDIN_FILENO) == 1)
        ioError ("the input '-' is standard input, which is a terminal; pipe audio into it");

#ifdef _WIN32
    // Bytes as they come: text mode would drop CRs and stop at ^Z.
    ::_setmode (STDIN_FILENO, _O_BINARY);
#endif
    std::shared_ptr<StandardInput> input (new StandardInput());
    // A weak reference to itself, from which open() makes the owning pointers it gives to streams;
    // a strong one would keep the object alive forever.
    input->self = input;
    std::vector<char> buffer ((size_t) 1 << 16);
    {
        juce::MemoryOutputStream out (input->memory, false);
        // The size is tested before reading, so no block is taken and then dropped. The loop runs
        // on at exactly the limit, because only another read tells whether the input ended there.
        // With a limit of 100000, two full blocks make 131072 and stop it.
        for (size_t n; out.getDataSize() <= inMemory && (n = readSome (buffer.data(), buffer.size())) > 0;)
            out.write (buffer.data(), n);
        // Flushing trims the block to the bytes written; the stream grows it with room to spare,
        // which getSize() would otherwise count.
        out.flush();
    }
    input->length = (juce::int64) input->memory.getSize();
#ifndef _WIN32
    if (input->memory.getSize() <= inMemory)
        return input;
    // Longer than memory should hold: the rest goes through a block at a time.
    input->spill = openSpillFile();
    // What was already read must go first, as it is the start of the input; its memory is released
    // once it is in the file.
    writeAll (input->spill, static_cast<const char*> (input->memory.getData()), input->memory.getSize());
    input->memory.reset();
    for (size_t n; (n = readSome (buffer.data(), buffer.size())) > 0;)
    {
        writeAll (input->spill, buffer.data(), n);
        input->length += (juce::int64) n;
    }
#else
    // The Windows build keeps the stream in memory.
    for (size_t n; (n = readSome (buffer.data(), buffer.size())) > 0;)
        input->memory.append (buffer.data(), n);
    input->length = (juce::int64) input->memory.getSize();
#endif
    return input;
}

StandardInput::~StandardInput()
{
#ifndef _WIN32
    if (spill >= 0)
        ::close (spill);
#endif
}

std::unique_ptr<juce::InputStream> StandardInput::open()
{
    auto owner = self.lock();
#ifndef _WIN32
    // A descriptor of zero or more means the input was spilled. The buffer spares small reads a
    // system call, and it owns the stream it wraps.
    if (spill >= 0)
        return std::make_unique<juce::BufferedInputStream> (new SpillStream (owner, spill, length), 1 << 16, true);
#endif
    return std::make_unique<SharedMemoryStream> (owner, memory);
}

StandardOutputStream::StandardOutputStream (std::shared_ptr<juce::String> firstError) : error (std::move (firstError))
{
#ifdef _WIN32
    // Bytes as they are: text mode would write every LF as CR LF.
    ::_setmode (STDOUT_FILENO, _O_BINARY);
#endif
}

// Nothing is held back here: write() hands its bytes to the system before it returns.
void StandardOutputStream::flush() {}

bool StandardOutputStream::write (const void* data, size_t numBytes)
{
    // The first failure is final: later writes fail at once, and its message is not overwritten.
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
        // Advanced with every partial write, so after a failure it still counts the bytes that
        // were accepted.
        position += n;
        numBytes -= (size_t) n;
    }
    return true;
}

juce::MemoryBlock wavStreamHeader (juce::int64 frames, int channels, int sampleRate, int bits, bool floatingPoint)
{
    const auto frameBytes = (juce::uint64) (channels * bits / 8);
    const auto dataBytes = (juce::uint64) frames * frameBytes;
    // Sizes that do not fit 32 bits are pinned at the maximum instead of wrapping to a small
    // number: 600000000 stereo float frames are 4800000000 bytes, written as 4294967295.
    auto clamped = [] (juce::uint64 value) { return (int) (juce::uint32) std::min<juce::uint64> (value, 0xffffffffu); };
    const juce::uint64 formatBytes = floatingPoint ? 18 + 12 : 16; // float: the extension size, and "fact"

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // Counts everything after this field. For 48000 frames of 16-bit stereo that is 36 + 192000 =
    // 192036; in float the fixed part is 50.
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
