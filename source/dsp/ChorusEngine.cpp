/*
 * Sets up the two voices and their pre-delays for a sample rate, passes control values to the
 * voices and sends audio blocks to a kernel. The constructor fixes some voice settings, then takes
 * the same prepare() path as later rate changes. Depth, rate and feedback reach the voices through
 * refresh(), while the wet gain stays in the engine. The three process routines differ only in the
 * table row they give process(), which combines it with the current column.
 */
#include "dsp/ChorusEngine.h"

#include <utility>

namespace tidewell
{

uint32_t ChorusEngine::initialRate (double currentSampleRate) noexcept
{
    // The range test comes before the cast because converting an out-of-range double is undefined;
    // NaN fails it too and gives 0. 44100.7 becomes 44100.
    const auto truncated = currentSampleRate >= 1.0 && currentSampleRate < 4294967296.0
                               ? (uint32_t) currentSampleRate
                               : 0u;
    return PreDelayLine::lengthFor (truncated, PreDelayLine::defaultLengthMs) > 0 ? truncated : 44100u;
}

void ChorusEngine::configure (ModulatedDelayVoice& voice) noexcept
{
    voice.modulationType.store (2, ModulatedDelayVoice::relaxed);
    voice.waveformSetting.store (2, ModulatedDelayVoice::relaxed);
    voice.invert.store (false, ModulatedDelayVoice::relaxed);
    voice.mixSetting.store (100.0f, ModulatedDelayVoice::relaxed);
}

ChorusEngine::ChorusEngine (double currentSampleRate)
    : preDelayLeft (initialRate (currentSampleRate)),
      preDelayRight (initialRate (currentSampleRate))
{
    configure (voiceLeft);
    configure (voiceRight);
    // sampleRate is still 0 here, so a nonzero rate counts as new and the voices get their lines.
    prepare (initialRate (currentSampleRate));
}

void ChorusEngine::prepare (uint32_t newSampleRate)
{
    if (newSampleRate != sampleRate
        && PreDelayLine::lengthFor (newSampleRate, preDelayLeft.lengthMs) > 0
        && PreDelayLine::lengthFor (newSampleRate, preDelayRight.lengthMs) > 0)
    {
        // The new memory stays in locals until all four allocations succeed; a throw frees them
        // and leaves the members untouched.
        auto lineLeft = voiceLeft.allocateLineFor (newSampleRate);
        auto lineRight = voiceRight.allocateLineFor (newSampleRate);
        auto ringLeft = preDelayLeft.allocateFor (newSampleRate);
        auto ringRight = preDelayRight.allocateFor (newSampleRate);

        // Nothing below can fail.
        voiceLeft.commitPrepare (newSampleRate, std::move (lineLeft));
        voiceRight.commitPrepare (newSampleRate, std::move (lineRight));
        preDelayLeft.commitRebuild (newSampleRate, std::move (ringLeft));
        preDelayRight.commitRebuild (newSampleRate, std::move (ringRight));
        sampleRate = newSampleRate;
    }

    plans.forget();
    refresh();
}

void ChorusEngine::refresh() noexcept
{
    for (auto* voice : { &voiceLeft, &voiceRight })
    {
        voice->depthPercent.store (depthControl.load(), ModulatedDelayVoice::relaxed);
        voice->rateSetting.store (rateControl.load(), ModulatedDelayVoice::relaxed);
        voice->feedbackSetting.store (feedbackControl.load(), ModulatedDelayVoice::relaxed);
        voice->applySettings();
    }
}

std::atomic<float>& ChorusEngine::control (EngineControl which) noexcept
{
    jassert (which != EngineControl::none);
    switch (which)
    {
        case EngineControl::depth: return depthControl;
        case EngineControl::rate: return rateControl;
        case EngineControl::feedback: return feedbackControl;
        // Where jassert compiles to nothing, none also ends up at wetGain, so the reference
        // returned is still valid.
        case EngineControl::wetGain:
        case EngineControl::none: break;
    }
    return wetGain;
}

void ChorusEngine::copyFirstChannel (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || n <= 0)
        return;
    for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, buffer, 0, 0, n);
}

void ChorusEngine::process (kernels::RowIndex row, juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels(), n = buffer.getNumSamples();
    if (channels < 1 || n <= 0)
        return;
    // Must precede the channel pointers: a one-channel buffer has no channel 1 to ask for.
    if (channels == 1)
        row = kernels::mono;
    float* const ch0 = buffer.getWritePointer (0);
    // The mono row gets a null second pointer; channels from 2 up are never handed to a kernel.
    float* const ch1 = row == kernels::mono ? nullptr : buffer.getWritePointer (1);
    kernels::table[row].columns[column](*this, ch0, ch1, n);
}

void ChorusEngine::processMono (juce::AudioBuffer<float>& buffer) { process (kernels::mono, buffer); }

void ChorusEngine::processMonoToStereo (juce::AudioBuffer<float>& buffer) { process (kernels::monoToStereo, buffer); }

void ChorusEngine::processStereo (juce::AudioBuffer<float>& buffer) { process (kernels::stereo, buffer); }

} // namespace tidewell
