#pragma once

// The renderer's only contact with libsndfile: opening, reading and writing
// audio files through streams of its own. Everything else works on the
// descriptions below, so the library can be linked statically or replaced
// without touching the rest of the tool.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace tidewell::render
{

// What the library found in a file.
struct SoundInfo
{
    enum class Container
    {
        wav,
        rf64,
        wave64,
        aiff,
        caf,
        flac,
        ogg,
        mpeg,
        au,
        other
    };
    enum class Encoding
    {
        pcm8,
        pcm16,
        pcm24,
        pcm32,
        float32,
        float64,
        ulaw,
        alaw,
        vorbis,
        opus,
        mpeg,
        imaAdpcm,
        msAdpcm,
        gsm610,
        g721,
        g723,
        dwvw,
        nmsAdpcm,
        alac,
        other
    };

    Container container = Container::other;
    Encoding encoding = Encoding::other;
    juce::int64 frames = 0;  // as the library counts them (it trims a declared length to the bytes present)
    bool lengthKnown = true; // false for a stream whose header leaves it open (a FLAC written to a pipe)
    int channels = 0;
    int sampleRate = 0;
    juce::String libraryName; // the library's name for the container: "VOC (Creative Labs)"

    // Every encoding but plain PCM, float and the two laws: only a decode
    // tells how many frames such a file holds.
    bool isCompressed() const noexcept
    {
        return (encoding > Encoding::alaw && encoding != Encoding::other) || container == Container::flac;
    }
    juce::String describe() const; // "24-bit WAV", "IMA ADPCM WAV", "Ogg Opus", "MP3"
};

// Reads a stream the caller keeps alive for as long as the reader lives.
class SoundReader
{
public:
    // Null, with the library's reason in `error`, when the stream is not
    // audio it can read.
    static std::unique_ptr<SoundReader> open (juce::InputStream& stream, juce::String& error);
    ~SoundReader();

    const SoundInfo& info() const noexcept { return details; }

    // Up to `frames` interleaved frames; returns how many were read (fewer
    // only at the end of the stream or on an error: see error()).
    juce::int64 read (float* interleaved, juce::int64 frames);
    bool seek (juce::int64 frame);

    // The library's reason for the last failure, or empty.
    juce::String error() const;

    struct Handle;

private:
    SoundReader (std::unique_ptr<Handle>, const SoundInfo&);
    std::unique_ptr<Handle> handle;
    SoundInfo details;
};

// The audio formats the renderer writes.
enum class AudioFileKind
{
    wav,
    aiff,
    flac,
    oggVorbis,
    opus,
    mp3
};

// Whether the audio library was built with MP3 (libmpg123 and LAME): the
// Windows build's is not.
bool libraryHasMp3();

constexpr bool isLossy (AudioFileKind kind) noexcept
{
    return kind == AudioFileKind::oggVorbis || kind == AudioFileKind::opus || kind == AudioFileKind::mp3;
}

// How hard a lossy kind compresses: to a quality (Vorbis, and MP3 at a
// variable bitrate), or to a bitrate (Opus, and MP3 at a constant one).
struct LossyTarget
{
    std::optional<double> quality; // 0 (smallest) to 10 (best): Vorbis as oggenc's -q, MP3 as lame's -V (10 - quality)
    int bitsPerSecond = 0;         // without a quality: all channels together
    int originalRate = 0;          // Opus: the audio's rate before resampling, kept in its header (0: none)
};

// What a writer writes.
struct SoundFormat
{
    AudioFileKind kind = AudioFileKind::wav;
    // A WAV's samples alone, little-endian and headerless: a pipe cannot seek
    // back, so its header is written ahead by the caller.
    bool samplesOnly = false;
    int bits = 32;          // 16, 24, or 32 (float in WAV and raw); unused for the lossy kinds
    LossyTarget lossy;      // the lossy kinds' compression
    juce::int64 frames = 0; // how many will be written, if known: a WAV beyond 4 GiB becomes RF64
};

// Writes to a stream that must stay alive until close() or destruction.
class SoundWriter
{
public:
    // Null, with the library's reason in `error`, when the format cannot
    // hold this rate and channel count.
    static std::unique_ptr<SoundWriter> open (juce::OutputStream& stream, const SoundFormat& format, int sampleRate,
                                              int channels, juce::String& error);
    ~SoundWriter();

    // Interleaved frames. Integers carry their sample in the top bits of
    // 32 (a 16-bit sample s is s << 16), so no scaling touches them.
    bool write (const float* interleaved, juce::int64 frames);
    bool write (const std::int32_t* interleaved, juce::int64 frames);

    // Completes the header and flushes the encoder; false on an error.
    bool close();
    juce::String error() const;

    struct Handle;

private:
    explicit SoundWriter (std::unique_ptr<Handle>);
    std::unique_ptr<Handle> handle;
};

} // namespace tidewell::render
