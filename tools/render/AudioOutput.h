#pragma once

#include "render/OutputFiles.h"
#include "render/Resampler.h"
#include "render/SoundFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace tidewell::render
{

// The rendered audio on its way into a file or onto standard output:
// quantised (integer formats) or clipped (lossy formats) as the format needs,
// interleaved and handed to the encoder block by block.
class AudioOutput
{
public:
    // Into `file` (not owned; it outlives this), or, when it is null, a WAV
    // stream on standard output whose header is sent at once with the sizes
    // that `frames` give. `shownName` names the output in messages. Throws an
    // I/O Failure when the format cannot hold the audio.
    AudioOutput (PendingFile* file, const OutputFormat& format, const juce::String& shownName, int sampleRate,
                 int channels, juce::int64 frames);
    ~AudioOutput();

    // Writes the first `numSamples` samples of `block`, changing them in place
    // to what the file holds. Throws an I/O Failure.
    void write (juce::AudioBuffer<float>& block, int numSamples);

    // Completes the file; throws an I/O Failure on any write error so far.
    void finish();

    // The format as written, for the summary: "Ogg Opus, 96 kb/s, resampled
    // to 48000 Hz", "24-bit FLAC".
    const juce::String& description() const noexcept { return shownFormat; }

private:
    void writeFloats (const float* interleaved, int numSamples, bool last);
    [[noreturn]] void failedWrite() const;

    [[noreturn]] void fail (const juce::String& reason) const;
    juce::String streamError() const;

    OutputFormat format;
    juce::String name;
    int channels;
    PendingFile* file;
    std::shared_ptr<juce::String> stdoutError = std::make_shared<juce::String>();
    std::unique_ptr<juce::OutputStream> stream;
    std::unique_ptr<SoundWriter> writer;
    std::unique_ptr<Resampler> resampler; // Opus at a rate it does not hold
    juce::String shownFormat;
    std::optional<Quantiser> quantiser;
    std::vector<float> floats;
    std::vector<std::int32_t> integers;
};

} // namespace tidewell::render
