#pragma once

#include "render/LossyEncoding.h"
#include "render/SampleConversion.h"
#include "render/SoundFile.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <memory>
#include <optional>

namespace tidewell::render
{

// The audio format an output file gets, from its extension and --bits.
struct OutputFormat
{
    AudioFileKind kind = AudioFileKind::wav;
    int bits = 32;                // 32 in WAV is IEEE float; the lossy formats have no bit depth
    Dither dither = Dither::none; // integer formats only
    LossyChoice lossy;            // lossy formats only: --quality, --bitrate

    bool isLossy() const noexcept { return render::isLossy (kind); }
    bool isInteger() const noexcept { return ! isLossy() && ! (kind == AudioFileKind::wav && bits == 32); }
    // Every format but float WAV holds nothing beyond full scale.
    bool clips() const noexcept { return kind != AudioFileKind::wav || bits != 32; }
    juce::String describe() const; // "32-bit float WAV", "24-bit FLAC", "Ogg Vorbis"
    SoundFormat soundFormat() const;
};

// Throws a usage Failure for an unknown extension, a bit depth the format
// cannot hold, dither for a format without integer samples, or a quality or
// bitrate it does not take (checkLossyChoice). Defaults: WAV 32-bit float,
// AIFF and FLAC 24-bit; TPDF dither at 16 bits, none at 24.
OutputFormat chooseOutputFormat (const juce::File& file, std::optional<int> bits, std::optional<Dither> dither = {},
                                 const LossyChoice& lossy = {});

// The name whose extension picks the format of audio sent to standard output.
juce::File standardOutputName();

// Refuses (I/O Failure) a target that exists without `force`, is a directory,
// or lies in a folder that does not exist.
void checkTarget (const juce::File& target, bool force);

// The folder a batch writes into, created when it does not exist (one
// level, as mkdir does: its parent must exist). True when it was created.
// Throws an I/O Failure when a file of that name is not a folder or it
// cannot be created. `shownName` names it in messages.
bool createOutputFolder (const juce::File& folder, const juce::String& shownName);

// Removes the temporary files of every PendingFile not yet committed.
// Async-signal-safe: for a SIGINT/SIGTERM handler, so an interrupted render
// leaves nothing behind.
void removePendingFilesOnSignal() noexcept;

// A file written under a temporary name beside its target and renamed over it
// only by commit(); until then the target is untouched, and a PendingFile
// destroyed without commit() removes what it wrote.
// Commits several pending files as one: every file is finished before any
// is renamed, so a write error in one leaves all targets as they were.
class PendingFile;
void commitAll (std::initializer_list<PendingFile*> files);

// Removes the temporary files that killed runs of the tool left in `folder`
// (hidden, named after their target, their process gone), so a SIGKILL
// leaves nothing behind for long. Files of live runs are never touched.
void removeAbandonedTemporaries (const juce::File& folder);

class PendingFile
{
public:
    PendingFile (const juce::File& target, bool replaceExisting);
    ~PendingFile();

    PendingFile (const PendingFile&) = delete;
    PendingFile& operator= (const PendingFile&) = delete;

    // A stream on the temporary file that remembers any failed write, so a
    // full disk is noticed even when the stream's owner hides it (an audio
    // writer owns and deletes its stream). Throws an I/O Failure if the
    // temporary file cannot be created. Call once.
    std::unique_ptr<juce::OutputStream> openStream();

    // Writes `data` as the whole file content.
    void writeAll (const void* data, size_t size);

    // Flushes to disk and renames over the target. Without replaceExisting it
    // fails, rather than replace, if a file of the target's name has appeared
    // meanwhile. A replaced file's permissions are kept. Throws an I/O
    // Failure. The stream must have been destroyed.
    void commit();

    // commit() in two steps, so several files can be finished (flushed,
    // closed, checked) before the first of them is renamed.
    void finish();
    void publish();

    // The first write error with the system's reason ("write failed: No
    // space left on device"), or empty.
    juce::String writeError() const;

    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporary() const noexcept { return temporary; }

    struct SharedStatus; // descriptor and first write error, shared with the stream

private:
    juce::File target;
    juce::File temporary;
    bool replaceExisting;
    bool committed = false;
    bool finished = false;
    int signalSlot = -1;
    std::shared_ptr<SharedStatus> status;
};

} // namespace tidewell::render
