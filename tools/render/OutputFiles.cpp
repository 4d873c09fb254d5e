#include "render/OutputFiles.h"

#include "render/Failure.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace tidewell::render
{

juce::String OutputFormat::describe() const
{
    switch (kind)
    {
        case AudioFileKind::wav: return bits == 32 ? "32-bit float WAV" : juce::String (bits) + "-bit WAV";
        case AudioFileKind::aiff: return juce::String (bits) + "-bit AIFF";
        case AudioFileKind::flac: return juce::String (bits) + "-bit FLAC";
        case AudioFileKind::oggVorbis: return "Ogg Vorbis";
        case AudioFileKind::opus: return "Ogg Opus";
        case AudioFileKind::mp3: return "MP3";
    }
    return {};
}

SoundFormat OutputFormat::soundFormat() const
{
    SoundFormat format;
    format.kind = kind;
    format.bits = bits;
    return format;
}

OutputFormat chooseOutputFormat (const juce::File& file, std::optional<int> bits, std::optional<Dither> dither,
                                 const LossyChoice& lossy)
{
    const auto extension = file.getFileExtension().toLowerCase();
    const auto name = file.getFileName();
    OutputFormat format;

    if (extension == ".wav")
    {
        format.kind = AudioFileKind::wav;
        format.bits = bits.value_or (32);
    }
    else if (extension == ".aif" || extension == ".aiff")
    {
        format.kind = AudioFileKind::aiff;
        if (bits == 32)
            usageError ("AIFF output holds 16 or 24 bits, not 32 (write a .wav for 32-bit float)");
        format.bits = bits.value_or (24);
    }
    else if (extension == ".flac")
    {
        format.kind = AudioFileKind::flac;
        if (bits == 32)
            usageError ("FLAC output holds 16 or 24 bits, not 32 (write a .wav for 32-bit float)");
        format.bits = bits.value_or (24);
    }
    else if (extension == ".ogg" || extension == ".opus" || extension == ".mp3")
    {
        format.kind = extension == ".ogg"    ? AudioFileKind::oggVorbis
                      : extension == ".opus" ? AudioFileKind::opus
                                             : AudioFileKind::mp3;
        if (format.kind == AudioFileKind::mp3 && ! libraryHasMp3())
            usageError ("this build writes no MP3: its audio library is built without an MP3 encoder (for a lossy file, "
                        "write .ogg or .opus)");
        if (bits.has_value())
            usageError (format.describe() + " is a lossy format without a bit depth; leave out --bits");
        format.bits = 32;
    }
    else
    {
        usageError ("cannot tell the audio format of '" + name + "' from its extension (use .wav, .aif, .aiff, .flac, .ogg, "
                    + (libraryHasMp3() ? ".opus or .mp3)" : "or .opus)"));
    }

    if (format.isInteger())
        format.dither = dither.value_or (format.bits == 16 ? Dither::tpdf : Dither::none);
    else if (dither.has_value())
        usageError ("--dither is for 16- and 24-bit output; " + format.describe() + " keeps every sample as it is");
    checkLossyChoice (format.kind, lossy);
    format.lossy = lossy;
    return format;
}

juce::File standardOutputName()
{
    // Nothing is created here; the path only carries a .wav extension into the choice of format.
    return juce::File::getCurrentWorkingDirectory().getChildFile ("stdout.wav");
}

bool createOutputFolder (const juce::File& folder, const juce::String& shownName)
{
    if (folder.isDirectory())
        return false;
    if (folder.exists())
        ioError ("cannot write into '" + shownName + "': it exists and is not a folder");
#ifdef _WIN32
    if (::_wmkdir (folder.getFullPathName().toWideCharPointer()) != 0)
#else
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) != 0)
#endif
        ioError ("cannot create the folder '" + shownName + "': " + juce::String (std::strerror (errno)));
    return true;
}

void checkTarget (const juce::File& target, bool force)
{
    const auto& name = target.getFullPathName();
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
    // Owned by PendingFile, not by the stream; -1 means not opened yet or already closed.
    int fd = -1;
    bool failed = false;
    juce::String error;

    void fail (const char* what)
    {
        // Only the first failure sets the text, as later ones are often its consequences. Call
        // this right after the failing system call, while errno is still its own.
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
    // The stream keeps its own copy of the descriptor number and writes to it when destroyed, so
    // it must be gone before finish() closes the descriptor.
    explicit DescriptorStream (std::shared_ptr<PendingFile::SharedStatus> s) : status (std::move (s)), fd (status->fd)
    {
        buffer.ensureSize (bufferSize);
    }

    // A destructor cannot report a failed last write, but the shared status keeps it for finish().
    ~DescriptorStream() override { flushBuffer(); }

    void flush() override { flushBuffer(); }

    bool setPosition (juce::int64 newPosition) override
    {
        if (! flushBuffer())
            return false;
#ifdef _WIN32
        if (::_lseeki64 (fd, newPosition, SEEK_SET) < 0)
#else
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
#endif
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
        // With 65000 bytes buffered, a write of 1000 would pass 65536, so the buffer is emptied
        // first and then takes the 1000.
        if (used + numBytes > bufferSize && ! flushBuffer())
            return false;
        // The buffer is empty whenever this branch is taken, so writing directly keeps the bytes
        // in order.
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
        // The buffer is emptied even after a failure, so the destructor does not try the same
        // bytes again; the recorded failure makes later writes return false.
        position += (juce::int64) used;
        used = 0;
        return ok;
    }

    bool writeFully (const void* data, size_t numBytes)
    {
        auto* p = static_cast<const char*> (data);
        while (numBytes > 0)
        {
#ifdef _WIN32
            // The CRT's write takes an unsigned int count.
            const auto n = ::_write (fd, p, (unsigned int) std::min (numBytes, (size_t) 1 << 30));
#else
            const auto n = ::write (fd, p, numBytes);
#endif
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

    // Declared before fd, whose initialiser reads the descriptor through it.
    std::shared_ptr<PendingFile::SharedStatus> status;
    int fd;
    juce::MemoryBlock buffer;
    size_t used = 0;
    juce::int64 position = 0;
};

void syncDirectory ([[maybe_unused]] const juce::File& directory)
{
#ifndef _WIN32 // NTFS journals the rename itself; a folder cannot be flushed
    const int fd = ::open (directory.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
#endif
}
} // namespace

namespace
{
#ifdef _WIN32
int errnoOf (DWORD error)
{
    switch (error)
    {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        default: return EIO;
    }
}
#endif

// When a process started, as the system counts it (Linux: clock ticks since
// boot; Windows: its creation time), or 0 when it cannot be told. With the
// process id it names one process: an id alone comes back for a new one.
juce::uint64 processStart (int pid)
{
#ifdef _WIN32
    const auto process = ::OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD) pid);
    if (process == nullptr)
        return 0;
    FILETIME created {}, exited {}, kernel {}, user {};
    const bool known = ::GetProcessTimes (process, &created, &exited, &kernel, &user) != 0;
    ::CloseHandle (process);
    return known ? ((juce::uint64) created.dwHighDateTime << 32 | created.dwLowDateTime) : 0;
#else
    // The 22nd field of the main thread's stat, counted after the name's ')'.
    // Read through task/PID, which holds the process's own start as well:
    // qemu-user answers /proc/PID/stat for its own process with a start of
    // its own making, which another process reading the file does not see.
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/task/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
    juce::StringArray present (fields);
    present.removeEmptyStrings();
    return present.size() > 19 ? (juce::uint64) present[19].getLargeIntValue() : 0;
#endif
}

juce::uint64 ownStart()
{
    static const juce::uint64 start = processStart ((int) ::getpid());
    return start;
}
} // namespace

namespace
{
// The temporary files a signal handler must remove, from every thread of a
// batch. A slot is claimed (1), filled, then published (2), and freed (0)
// before its path is reused, so the handler never reads a half path.
constexpr int signalSlots = 256;
#ifdef _WIN32
// Wide: the ANSI calls would miss a path outside the code page.
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
PathChar signalPaths[signalSlots][4096];
std::atomic<int> signalSlotState[signalSlots];
static_assert (std::atomic<int>::is_always_lock_free, "read from a signal handler");

int registerForSignals (const juce::File& file)
{
#ifdef _WIN32
    const std::wstring path (file.getFullPathName().toWideCharPointer());
#else
    const std::string path (file.getFullPathName().toRawUTF8());
#endif
    if (path.size() >= std::size (signalPaths[0]))
        return -1;
    for (int i = 0; i < signalSlots; ++i)
    {
        int expected = 0;
        if (signalSlotState[i].compare_exchange_strong (expected, 1))
        {
            std::copy (path.c_str(), path.c_str() + path.size() + 1, signalPaths[i]);
            signalSlotState[i].store (2);
            return i;
        }
    }
    return -1;
}

void unregisterForSignals (int slot)
{
    if (slot >= 0)
        signalSlotState[slot].store (0);
}
} // namespace

void removePendingFilesOnSignal() noexcept
{
    for (int i = 0; i < signalSlots; ++i)
        if (signalSlotState[i].load() == 2)
#ifdef _WIN32
            // The file is open for writing; its delete sharing lets this
            // remove it, and it goes when the dying process's handle closes.
            ::DeleteFileW (signalPaths[i]);
#else
            ::unlink (signalPaths[i]);
#endif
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
#ifdef _WIN32
        ::DeleteFileW (temporary.getFullPathName().toWideCharPointer());
#else
        ::unlink (temporary.getFullPathName().toRawUTF8());
#endif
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
                          + juce::String::toHexString ((juce::int64) ownStart()) + "-"
                          + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
        const auto candidate = directory.getChildFile (name);

        // Signals wait while the file is created and registered: one arriving
        // in between would leave the file behind.
#ifdef _WIN32
        // Shared for deleting, so the Ctrl+C handler (on a thread of its
        // own, while this one still writes) can remove it; binary, or the
        // CRT would turn every LF byte into CR LF.
        const auto handle = ::CreateFileW (candidate.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        const int fd = handle != INVALID_HANDLE_VALUE ? ::_open_osfhandle ((intptr_t) handle, _O_BINARY) : -1;
        const int openError = handle == INVALID_HANDLE_VALUE ? errnoOf (::GetLastError()) : EMFILE;
        if (handle != INVALID_HANDLE_VALUE && fd < 0)
        {
            ::CloseHandle (handle);
            ::DeleteFileW (candidate.getFullPathName().toWideCharPointer());
        }
        if (fd >= 0)
            signalSlot = registerForSignals (candidate);
#else
        sigset_t all, previous;
        sigfillset (&all);
        pthread_sigmask (SIG_BLOCK, &all, &previous);
        const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int openError = errno;
        if (fd >= 0)
            signalSlot = registerForSignals (candidate);
        pthread_sigmask (SIG_SETMASK, &previous, nullptr);
#endif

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
    // The result is not checked here: a failure is in the shared status, and finish() throws it.
    // Leaving the function destroys the stream, which flushes it.
    stream->write (data, size);
}

juce::String PendingFile::writeError() const
{
    return status->failed ? status->error : juce::String();
}

void PendingFile::commit()
{
    finish();
    publish();
}

void PendingFile::finish()
{
    const auto name = target.getFullPathName();
    if (status->fd < 0)
        ioError ("cannot write '" + name + "': nothing was written");

#ifdef _WIN32
    if (! status->failed && ::_commit (status->fd) != 0)
        status->fail ("sync failed");
#else
    // A replaced file keeps its permissions; a new one gets the umask's.
    struct stat existing
    {};
    if (replaceExisting && ::stat (name.toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode)
        && ::fchmod (status->fd, existing.st_mode & 07777) != 0)
        status->fail ("cannot keep the permissions");

    if (! status->failed && ::fsync (status->fd) != 0)
        status->fail ("sync failed");
#endif
    if (::close (status->fd) != 0 && ! status->failed)
        status->fail ("close failed");
    status->fd = -1;

    if (status->failed)
        ioError ("cannot write '" + name + "': " + status->error);
    finished = true;
}

void PendingFile::publish()
{
    jassert (finished);
    const auto name = target.getFullPathName();
    const auto from = temporary.getFullPathName();
    unregisterForSignals (std::exchange (signalSlot, -1));
#ifdef _WIN32
    // One call for both cases: replacing only when asked to, so a file that
    // appeared while rendering is never replaced otherwise.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
    if (! ::MoveFileExW (from.toWideCharPointer(), name.toWideCharPointer(), flags))
    {
        const auto error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            ioError ("'" + name + "' already exists (use --force to replace it)");
        ioError ("cannot write '" + name + "': " + juce::String (std::strerror (error == ERROR_ACCESS_DENIED ? EACCES : EIO)));
    }
#else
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
#endif
    committed = true;
    syncDirectory (target.getParentDirectory());
}

void commitAll (std::initializer_list<PendingFile*> files)
{
    // Null entries are skipped, so a caller can pass an output it does not have. Merging the two
    // loops would rename the first file before the next had been checked.
    for (auto* file : files)
        if (file != nullptr)
            file->finish();
    for (auto* file : files)
        if (file != nullptr)
            file->publish();
}

namespace
{
// The process that wrote a temporary ".TARGET.tmp-PID-START-HEX" (or, as
// older runs named them, ".TARGET.tmp-PID-HEX"): its id, and when it started.
struct TemporaryOwner
{
    int pid = 0; // 0: not a temporary of the tool
    std::optional<juce::uint64> start;
};

TemporaryOwner temporaryOwner (const juce::String& name)
{
    if (! name.startsWithChar ('.'))
        return {};
    const int marker = name.lastIndexOf (".tmp-");
    if (marker <= 1)
        return {};
    auto parts = juce::StringArray::fromTokens (name.substring (marker + 5), "-", "");
    const auto isHex = [] (const juce::String& s) { return s.isNotEmpty() && s.containsOnly ("0123456789abcdef"); };
    if (parts.size() < 2 || parts.size() > 3 || ! parts[0].containsOnly ("0123456789") || parts[0].isEmpty()
        || parts[0].length() > 9 || ! isHex (parts[1]) || (parts.size() == 3 && ! isHex (parts[2])))
        return {};
    TemporaryOwner owner { parts[0].getIntValue(), std::nullopt };
    if (parts.size() == 3 && parts[1].getHexValue64() != 0) // 0: its start could not be told
        owner.start = (juce::uint64) parts[1].getHexValue64();
    return owner;
}

// Whether the run that wrote a temporary is gone: no process has its id, or
// the one that has it started at another time. Unsure is alive.
bool ownerIsGone (const TemporaryOwner& owner)
{
#ifdef _WIN32
    if (auto process = ::OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD) owner.pid))
        ::CloseHandle (process);
    else
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
#else
    if (::kill (owner.pid, 0) != 0)
        return errno == ESRCH;
#endif
    if (! owner.start.has_value())
        return false;
    const auto start = processStart (owner.pid);
    return start != 0 && start != *owner.start;
}
} // namespace

void removeAbandonedTemporaries (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*.tmp-*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto owner = temporaryOwner (file.getFileName());
        if (owner.pid <= 0 || ! ownerIsGone (owner))
            continue;
#ifdef _WIN32
        ::DeleteFileW (file.getFullPathName().toWideCharPointer());
#else
        struct stat info
        {};
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid())
            ::unlink (file.getFullPathName().toRawUTF8());
#endif
    }
}

} // namespace tidewell::render
