/*
 * Sends blocks of float audio through quantising or clipping, interleaving and, where needed,
 * resampling into an encoder that writes to a file or to standard output. The constructor settles
 * the path once: a quantiser means integer samples, its absence means floats by way of
 * writeFloats(), the only path that reaches the resampler. Blocks then go in order through
 * write(), and finish() must follow the last one to drain the resampler, close the encoder and
 * report late errors. Errors found here end in fail(), which throws.
 */
#include "render/AudioOutput.h"

#include "render/Failure.h"
#include "render/StandardStreams.h"

#include <algorithm>

namespace tidewell::render
{

AudioOutput::AudioOutput (PendingFile* target, const OutputFormat& f, const juce::String& shownName, int sampleRate,
                          int numChannels, juce::int64 frames)
    : format (f), name (shownName), channels (numChannels), file (target)
{
    auto sound = format.soundFormat();
    sound.frames = frames;
    shownFormat = format.describe();
    int codedRate = sampleRate;
    if (format.isLossy())
    {
        juce::String refusal;
        // An empty setting comes with its reason in `refusal`; fail() does not return, so
        // `setting` holds a value below.
        const auto setting = encoderSetting (format.kind, format.lossy, sampleRate, channels, refusal);
        if (! setting.has_value())
            fail (refusal);
        sound.lossy = setting->target;
        shownFormat << ", " << setting->description;
        // Opus at a rate it does not hold is resampled to the next one it
        // does, and the header keeps the rate it came at, as opusenc does.
        if (format.kind == AudioFileKind::opus && opusCodingRate (sampleRate) != sampleRate)
        {
            codedRate = opusCodingRate (sampleRate);
            resampler = std::make_unique<Resampler> (channels, sampleRate, codedRate);
            sound.lossy.originalRate = sampleRate;
            shownFormat << ", resampled to " << codedRate << " Hz";
        }
    }
    if (file != nullptr)
    {
        stream = file->openStream();
    }
    else
    {
        // A pipe cannot seek back to a header: it goes first, complete, and
        // the samples follow headerless.
        stream = std::make_unique<StandardOutputStream> (stdoutError);
        // The sizes in this header come from `frames` and cannot be corrected later, so the blocks
        // written must add up to that count.
        const auto header = wavStreamHeader (frames, channels, sampleRate, format.bits, ! format.isInteger());
        stream->write (header.getData(), header.getSize());
        sound.samplesOnly = true;
    }
    juce::String error;
    // The writer works on `*stream`, so the stream has to stay alive until the writer is closed.
    // finish() keeps that order, and so does the order in which the members are declared.
    writer = SoundWriter::open (*stream, sound, codedRate, channels, error);
    if (writer == nullptr)
    {
        const auto layout = channels == 1 ? juce::String ("mono") : channels == 2 ? juce::String ("stereo")
                                                                                  : juce::String (channels) + " channels";
        const juce::String rates = format.kind == AudioFileKind::mp3 ? " (MP3 takes 8 to 48 kHz)" : "";
        fail (format.describe() + " cannot hold " + layout + " audio at " + juce::String (sampleRate) + " Hz" + rates);
    }
    // write() picks its path by whether the quantiser exists.
    if (format.isInteger())
        quantiser.emplace (format.bits, channels, format.dither);
}

AudioOutput::~AudioOutput() = default;

juce::String AudioOutput::streamError() const
{
    // The text for standard output is shared with its stream, so it can still be read after
    // finish() has dropped the stream.
    return file != nullptr ? file->writeError() : *stdoutError;
}

void AudioOutput::fail (const juce::String& reason) const
{
    ioError ("cannot write '" + name + "': " + reason);
}

void AudioOutput::write (juce::AudioBuffer<float>& block, int numSamples)
{
    // Counts all channels together: 512 frames of stereo are 1024 samples.
    const auto samples = (size_t) numSamples * (size_t) channels;
    bool written = false;
    if (quantiser.has_value())
    {
        // Rounds the block in place first; interleaveSteps() then reads the already quantised
        // values.
        quantiser->apply (block, channels, numSamples);
        integers.resize (samples);
        interleaveSteps (block, channels, numSamples, format.bits, integers.data());
        written = writer->write (integers.data(), numSamples);
    }
    else
    {
        if (format.clips())
            clipToFullScale (block, channels, numSamples);
        floats.resize (samples);
        interleave (block, channels, numSamples, floats.data());
        // writeFloats() reports its own failures, so this path returns without going through
        // `written`.
        writeFloats (floats.data(), numSamples, false);
        return;
    }
    if (! written)
        failedWrite();
}

void AudioOutput::failedWrite() const
{
    // The stream's own error is the more telling cause; the encoder's message serves only when the
    // stream has none.
    const auto reason = streamError();
    fail (reason.isNotEmpty() ? reason : "the encoder failed (" + writer->error() + ")");
}

// `numSamples` counts frames per channel, not interleaved values. A null pointer with 0 frames and
// `last` set is how finish() asks for the resampler's remaining output.
void AudioOutput::writeFloats (const float* interleaved, int numSamples, bool last)
{
    if (resampler == nullptr)
    {
        if (! writer->write (interleaved, numSamples))
            failedWrite();
        return;
    }
    // The filter can overshoot a little: the encoder gets full scale at most.
    auto& converted = resampler->process (interleaved, numSamples, last);
    for (auto& sample : converted)
        sample = std::clamp (sample, -1.0f, 1.0f);
    // The resampler's output need not match the input in length: 2048 interleaved stereo values
    // are 1024 frames, and an empty result is not passed to the encoder.
    const auto frames = (juce::int64) (converted.size() / (size_t) channels);
    if (frames > 0 && ! writer->write (converted.data(), frames))
        failedWrite();
}

void AudioOutput::finish()
{
    if (resampler != nullptr)
        writeFloats (nullptr, 0, true);
    // The result is kept rather than acted on at once, because dropping the stream can still bring
    // up an error that explains the failure better.
    const bool closed = writer->close();
    stream.reset(); // flushes what the file's stream still holds
    if (const auto reason = streamError(); reason.isNotEmpty())
        fail (reason);
    if (! closed)
        fail ("the encoder failed (" + writer->error() + ")");
}

} // namespace tidewell::render
