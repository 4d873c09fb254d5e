#include "render/OutputFiles.h"

#include "render/Renderer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tidewell::render
{

juce::String OutputFormat::describe() const
{
    switch (kind)
    {
        case Kind::wav:       return bits == 32 ? "32-bit float WAV" : juce::String (bits) + "-bit WAV";
        case Kind::aiff:      return juce::String (bits) + "-bit AIFF";
        case Kind::flac:      return juce::String (bits) + "-bit FLAC";
        case Kind::oggVorbis: return "Ogg Vorbis";
    }
    return {};
}

OutputFormat chooseOutputFormat (const juce::File& file, std::optional<int> bits)
{
    const auto extension = file.getFileExtension().toLowerCase();
    const auto name = file.getFileName();
    OutputFormat format;

    if (extension == ".wav")
    {
        format.kind = OutputFormat::Kind::wav;
        format.bits = bits.value_or (32);
    }
    else if (extension == ".aif" || extension == ".aiff")
    {
        format.kind = OutputFormat::Kind::aiff;
        if (bits == 32)
            usageError ("AIFF output holds 16 or 24 bits, not 32 (write a .wav for 32-bit float)");
        format.bits = bits.value_or (24);
    }
    else if (extension == ".flac")
    {
        format.kind = OutputFormat::Kind::flac;
        if (bits == 32)
            usageError ("FLAC output holds 16 or 24 bits, not 32 (write a .wav for 32-bit float)");
        format.bits = bits.value_or (24);
        format.qualityIndex = 5;   // libFLAC's default compression level
    }
    else if (extension == ".ogg")
    {
        format.kind = OutputFormat::Kind::oggVorbis;
        if (bits.has_value())
            usageError ("Ogg Vorbis is a lossy format without a bit depth; leave out --bits");
        format.bits = 32;
        format.qualityIndex = 8;   // about 256 kbit/s
    }
    else
    {
        usageError ("cannot tell the audio format of '" + name
                    + "' from its extension (use .wav, .aif, .aiff, .flac or .ogg)");
    }
    return format;
}

std::unique_ptr<juce::AudioFormat> createAudioFormat (const OutputFormat& format)
{
    switch (format.kind)
    {
        case OutputFormat::Kind::wav:       return std::make_unique<juce::WavAudioFormat>();
        case OutputFormat::Kind::aiff:      return std::make_unique<juce::AiffAudioFormat>();
        case OutputFormat::Kind::flac:      return std::make_unique<juce::FlacAudioFormat>();
        case OutputFormat::Kind::oggVorbis: return std::make_unique<juce::OggVorbisAudioFormat>();
    }
    return {};
}

void checkTarget (const juce::File& target, bool force)
{
    const auto name = target.getFullPathName();
    if (target.isDirectory())
        ioError ("cannot write '" + name + "': it is a directory");
    if (target.exists() && ! force)
        ioError ("'" + name + "' already exists (use --force to replace it)");
    if (! target.getParentDirectory().isDirectory())
        ioError ("cannot write '" + name + "': the folder '" + target.getParentDirectory().getFullPathName()
                 + "' does not exist");
}

//==============================================================================
struct PendingFile::SharedStatus
{
    int fd = -1;
    bool failed = false;
    juce::String error;

    void fail (const char* what)
    {
        if (! failed)
            error = juce::String (what) + ": " + juce::String (std::strerror (errno));
        failed = true;
    }
};

namespace
{
// Buffered writes to a file descriptor; every failure is recorded in the
// shared status, which outlives the stream.
class DescriptorStream final : public juce::OutputStream
{
public:
    explicit DescriptorStream (std::shared_ptr<PendingFile::SharedStatus> s) : status (std::move (s)), fd (status->fd)
    {
        buffer.ensureSize (bufferSize);
    }

    ~DescriptorStream() override { flushBuffer(); }

    void flush() override { flushBuffer(); }

    bool setPosition (juce::int64 newPosition) override
    {
        if (! flushBuffer())
            return false;
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
        {
            fail ("seek failed");
            return false;
        }
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position + (juce::int64) used; }

    bool write (const void* data, size_t numBytes) override
    {
        if (failed())
            return false;
        if (used + numBytes > bufferSize && ! flushBuffer())
            return false;
        if (numBytes >= bufferSize)
        {
            if (! writeFully (data, numBytes))
                return false;
            position += (juce::int64) numBytes;
            return true;
        }
        std::memcpy (static_cast<char*> (buffer.getData()) + used, data, numBytes);
        used += numBytes;
        return true;
    }

private:
    static constexpr size_t bufferSize = 1 << 16;

    bool failed() const { return status->failed; }
    void fail (const char* what) { status->fail (what); }

    bool flushBuffer()
    {
        if (used == 0)
            return ! failed();
        const bool ok = writeFully (buffer.getData(), used);
        position += (juce::int64) used;
        used = 0;
        return ok;
    }

    bool writeFully (const void* data, size_t numBytes)
    {
        auto* p = static_cast<const char*> (data);
        while (numBytes > 0)
        {
            const auto n = ::write (fd, p, numBytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                fail ("write failed");
                return false;
            }
            p += n;
            numBytes -= (size_t) n;
        }
        return true;
    }

    std::shared_ptr<PendingFile::SharedStatus> status;
    int fd;
    juce::MemoryBlock buffer;
    size_t used = 0;
    juce::int64 position = 0;
};

void syncDirectory (const juce::File& directory)
{
    const int fd = ::open (directory.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

namespace
{
// The temporary files a signal handler must remove. A slot is filled before
// its flag is set and cleared after, so the handler never reads a half path.
constexpr int signalSlots = 8;
char signalPaths[signalSlots][4096];
volatile std::sig_atomic_t signalSlotUsed[signalSlots];

int registerForSignals (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.getNumBytesAsUTF8() >= sizeof (signalPaths[0]))
        return -1;
    for (int i = 0; i < signalSlots; ++i)
        if (signalSlotUsed[i] == 0)
        {
            std::strcpy (signalPaths[i], path.toRawUTF8());
            signalSlotUsed[i] = 1;
            return i;
        }
    return -1;
}

void unregisterForSignals (int slot)
{
    if (slot >= 0)
        signalSlotUsed[slot] = 0;
}
} // namespace

void removePendingFilesOnSignal() noexcept
{
    for (int i = 0; i < signalSlots; ++i)
        if (signalSlotUsed[i] != 0)
            ::unlink (signalPaths[i]);
}

PendingFile::PendingFile (const juce::File& targetFile, bool replace)
    : target (targetFile), replaceExisting (replace), status (std::make_shared<SharedStatus>())
{
}

PendingFile::~PendingFile()
{
    unregisterForSignals (signalSlot);
    if (status->fd >= 0)
        ::close (status->fd);
    if (! committed && temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
}

std::unique_ptr<juce::OutputStream> PendingFile::openStream()
{
    jassert (status->fd < 0);
    const auto directory = target.getParentDirectory();

    // Hidden, beside the target (so the rename stays on one file system), and
    // created exclusively, so nothing of anyone else's is ever opened.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto name = "." + target.getFileName() + ".tmp-" + juce::String ((int) ::getpid()) + "-"
                          + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
        const auto candidate = directory.getChildFile (name);

        // Signals wait while the file is created and registered: one arriving
        // in between would leave the file behind.
        sigset_t all, previous;
        sigfillset (&all);
        pthread_sigmask (SIG_BLOCK, &all, &previous);
        const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int openError = errno;
        if (fd >= 0)
            signalSlot = registerForSignals (candidate);
        pthread_sigmask (SIG_SETMASK, &previous, nullptr);

        if (fd >= 0)
        {
            status->fd = fd;
            temporary = candidate;
            return std::make_unique<DescriptorStream> (status);
        }
        errno = openError;
        if (errno != EEXIST)
            ioError ("cannot write '" + target.getFullPathName() + "': " + juce::String (std::strerror (errno)));
    }
    ioError ("cannot write '" + target.getFullPathName() + "': no free temporary name in its folder");
}

void PendingFile::writeAll (const void* data, size_t size)
{
    auto stream = openStream();
    stream->write (data, size);
}

void PendingFile::commit()
{
    const auto name = target.getFullPathName();
    if (status->fd < 0)
        ioError ("cannot write '" + name + "': nothing was written");

    if (! status->failed && ::fsync (status->fd) != 0)
        status->fail ("sync failed");
    if (::close (status->fd) != 0 && ! status->failed)
        status->fail ("close failed");
    status->fd = -1;

    if (status->failed)
        ioError ("cannot write '" + name + "': " + status->error);

    const auto from = temporary.getFullPathName();
    unregisterForSignals (std::exchange (signalSlot, -1));
    if (replaceExisting)
    {
        if (std::rename (from.toRawUTF8(), name.toRawUTF8()) != 0)
            ioError ("cannot write '" + name + "': " + juce::String (std::strerror (errno)));
    }
    else
    {
        // Never replace a file that appeared while rendering.
        int result = ::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, name.toRawUTF8(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS))
        {
            result = ::link (from.toRawUTF8(), name.toRawUTF8());
            if (result == 0)
                ::unlink (from.toRawUTF8());
        }
        if (result != 0)
        {
            if (errno == EEXIST)
                ioError ("'" + name + "' already exists (use --force to replace it)");
            ioError ("cannot write '" + name + "': " + juce::String (std::strerror (errno)));
        }
    }
    committed = true;
    syncDirectory (target.getParentDirectory());
}

} // namespace tidewell::render
