#include "render/AudioOutput.h"

#include "render/Failure.h"
#include "render/StandardStreams.h"

namespace tidewell::render
{

AudioOutput::AudioOutput (PendingFile* target, const OutputFormat& f, const juce::String& shownName, int sampleRate,
                          int numChannels, juce::int64 frames)
    : format (f), name (shownName), channels (numChannels), file (target)
{
    auto sound = format.soundFormat();
    sound.frames = frames;
    if (file != nullptr)
    {
        stream = file->openStream();
    }
    else
    {
        // A pipe cannot seek back to a header: it goes first, complete, and
        // the samples follow headerless.
        stream = std::make_unique<StandardOutputStream> (stdoutError);
        const auto header = wavStreamHeader (frames, channels, sampleRate, format.bits, ! format.isInteger());
        stream->write (header.getData(), header.getSize());
        sound.samplesOnly = true;
    }
    juce::String error;
    writer = SoundWriter::open (*stream, sound, sampleRate, channels, error);
    if (writer == nullptr)
    {
        const auto layout = channels == 1 ? juce::String ("mono") : channels == 2 ? juce::String ("stereo")
                                                                                  : juce::String (channels) + " channels";
        const juce::String rates = format.kind == AudioFileKind::opus  ? " (Opus takes 8, 12, 16, 24 or 48 kHz)"
                                   : format.kind == AudioFileKind::mp3 ? " (MP3 takes 8 to 48 kHz)"
                                                                       : "";
        fail (format.describe() + " cannot hold " + layout + " audio at " + juce::String (sampleRate) + " Hz" + rates);
    }
    if (format.isInteger())
        quantiser.emplace (format.bits, channels, format.dither);
}

AudioOutput::~AudioOutput() = default;

juce::String AudioOutput::streamError() const
{
    return file != nullptr ? file->writeError() : *stdoutError;
}

void AudioOutput::fail (const juce::String& reason) const
{
    ioError ("cannot write '" + name + "': " + reason);
}

void AudioOutput::write (juce::AudioBuffer<float>& block, int numSamples)
{
    const auto samples = (size_t) numSamples * (size_t) channels;
    bool written = false;
    if (quantiser.has_value())
    {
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
        written = writer->write (floats.data(), numSamples);
    }
    if (! written)
    {
        const auto reason = streamError();
        fail (reason.isNotEmpty() ? reason : "the encoder failed (" + writer->error() + ")");
    }
}

void AudioOutput::finish()
{
    const bool closed = writer->close();
    stream.reset(); // flushes what the file's stream still holds
    if (const auto reason = streamError(); reason.isNotEmpty())
        fail (reason);
    if (! closed)
        fail ("the encoder failed (" + writer->error() + ")");
}

} // namespace tidewell::render
