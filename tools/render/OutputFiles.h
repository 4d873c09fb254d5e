#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace tidewell::render
{

// The audio format an output file gets, from its extension and --bits.
struct OutputFormat
{
    enum class Kind { wav, aiff, flac, oggVorbis } kind = Kind::wav;
    int bits = 32;          // 32 in WAV is IEEE float; Ogg Vorbis has no bit depth
    int qualityIndex = 0;   // index into the JUCE format's quality options

    juce::String describe() const;   // "32-bit float WAV", "24-bit FLAC", "Ogg Vorbis"
};

// Throws a usage Failure for an unknown extension or a bit depth the format
// cannot hold. Defaults: WAV 32-bit float, AIFF and FLAC 24-bit.
OutputFormat chooseOutputFormat (const juce::File& file, std::optional<int> bits);

// The JUCE format object for `format`.
std::unique_ptr<juce::AudioFormat> createAudioFormat (const OutputFormat& format);

// Refuses (I/O Failure) a target that exists without `force`, is a directory,
// or lies in a folder that does not exist.
void checkTarget (const juce::File& target, bool force);

// Removes the temporary files of every PendingFile not yet committed.
// Async-signal-safe: for a SIGINT/SIGTERM handler, so an interrupted render
// leaves nothing behind.
void removePendingFilesOnSignal() noexcept;

// A file written under a temporary name beside its target and renamed over it
// only by commit(); until then the target is untouched, and a PendingFile
// destroyed without commit() removes what it wrote.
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
    // meanwhile. Throws an I/O Failure. The stream must have been destroyed.
    void commit();

    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporary() const noexcept { return temporary; }

    struct SharedStatus;   // descriptor and first write error, shared with the stream

private:
    juce::File target;
    juce::File temporary;
    bool replaceExisting;
    bool committed = false;
    int signalSlot = -1;
    std::shared_ptr<SharedStatus> status;
};

} // namespace tidewell::render
