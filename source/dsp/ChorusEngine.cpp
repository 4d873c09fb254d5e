#include "dsp/ChorusEngine.h"

#include "dsp/VoiceChunk.h"

#include <algorithm>

#include <utility>

// A reference-only build runs every routine sample by sample.
#if defined(TIDEWELL_REFERENCE_DSP) && TIDEWELL_REFERENCE_DSP
#define TIDEWELL_REFERENCE_ONLY true
#else
#define TIDEWELL_REFERENCE_ONLY false
#endif

namespace tidewell
{

uint32_t ChorusEngine::initialRate (double currentSampleRate) noexcept
{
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
    prepare (initialRate (currentSampleRate));
}

void ChorusEngine::prepare (uint32_t newSampleRate)
{
    if (newSampleRate != sampleRate
        && PreDelayLine::lengthFor (newSampleRate, preDelayLeft.lengthMs) > 0
        && PreDelayLine::lengthFor (newSampleRate, preDelayRight.lengthMs) > 0)
    {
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

void ChorusEngine::copyFirstChannel (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || n <= 0)
        return;
    for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, buffer, 0, 0, n);
}

namespace
{
    // Blocks this short cost more in chunk set-up than the per-sample path.
    constexpr int shortestChunkedBlock = 4;

    // One chunk of a voice: the vector kernel where it applies, the reference otherwise.
    void runVoice (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const VoiceChunk::Settings& settings,
                   const VoiceChunk::Modulation* modulation, const float* input, float* wet, int n) noexcept
    {
        if (modulation == nullptr || ! VoiceChunk::run (voice, preDelay, settings, *modulation, input, wet))
            VoiceChunk::runPerSample (voice, preDelay, input, wet, n);
    }

    const VoiceChunk::Modulation* modulationFor (const ModulatedDelayVoice& voice, const VoiceChunk::Settings& settings,
                                                 int n, VoiceChunk::Modulation& storage) noexcept
    {
        return VoiceChunk::modulate (voice, settings, n, storage) ? &storage : nullptr;
    }

    int chunkLength (int remaining, int room) noexcept { return remaining < room ? remaining : room; }
} // namespace

void ChorusEngine::processMono (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    if (TIDEWELL_REFERENCE_ONLY || n < shortestChunkedBlock)
        return processMonoPerSample (buffer);
    if (buffer.getNumChannels() < 1)
        return;

    float* const ch0 = buffer.getWritePointer (0);
    for (int i = 0; i < n;)
    {
        const int len = chunkLength (n - i, VoiceChunk::room (voiceLeft));
        const auto settings = VoiceChunk::Settings::of (voiceLeft);
        VoiceChunk::Modulation storage;
        float wet[VoiceChunk::maxLength];
        runVoice (voiceLeft, preDelayLeft, settings, modulationFor (voiceLeft, settings, len, storage), ch0 + i, wet, len);

        const float g = wetGain.load();
        for (int j = 0; j < len; ++j)
            ch0[i + j] = ch0[i + j] + g * wet[j];
        i += len;
    }
}

void ChorusEngine::processMonoToStereo (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 1)
        return processMono (buffer);
    const auto n = buffer.getNumSamples();
    if (TIDEWELL_REFERENCE_ONLY || n < shortestChunkedBlock || buffer.getNumChannels() < 2)
        return processMonoToStereoPerSample (buffer);

    float* const ch0 = buffer.getWritePointer (0);
    float* const ch1 = buffer.getWritePointer (1);
    for (int i = 0; i < n;)
    {
        const int len = chunkLength (n - i, VoiceChunk::room (voiceLeft));
        const auto settings = VoiceChunk::Settings::of (voiceLeft);
        VoiceChunk::Modulation storage;
        float wet[VoiceChunk::maxLength];
        runVoice (voiceLeft, preDelayLeft, settings, modulationFor (voiceLeft, settings, len, storage), ch0 + i, wet, len);

        const float g = wetGain.load();
        for (int j = 0; j < len; ++j)
        {
            const float x = ch0[i + j];
            ch0[i + j] = x + g * wet[j];
            ch1[i + j] = x - g * wet[j];
        }
        i += len;
    }
}

void ChorusEngine::processStereo (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 1)
        return processMono (buffer);
    const auto n = buffer.getNumSamples();
    if (TIDEWELL_REFERENCE_ONLY || n < shortestChunkedBlock || buffer.getNumChannels() < 2)
        return processStereoPerSample (buffer);

    float* const ch0 = buffer.getWritePointer (0);
    float* const ch1 = buffer.getWritePointer (1);
    for (int i = 0; i < n;)
    {
        const int room = std::min (VoiceChunk::room (voiceLeft), VoiceChunk::room (voiceRight));
        const int len = chunkLength (n - i, room);
        const auto left = VoiceChunk::Settings::of (voiceLeft);
        const auto right = VoiceChunk::Settings::of (voiceRight);
        VoiceChunk::Modulation leftStorage, rightStorage;
        const auto* leftModulation = modulationFor (voiceLeft, left, len, leftStorage);
        // Voices in lock-step (after a rate change, while only this mode runs)
        // share one delay computation.
        const auto* rightModulation = leftModulation != nullptr && VoiceChunk::sameModulation (voiceLeft, left, voiceRight, right)
                                          ? leftModulation
                                          : modulationFor (voiceRight, right, len, rightStorage);

        float wetLeft[VoiceChunk::maxLength], wetRight[VoiceChunk::maxLength];
        runVoice (voiceLeft, preDelayLeft, left, leftModulation, ch0 + i, wetLeft, len);
        runVoice (voiceRight, preDelayRight, right, rightModulation, ch1 + i, wetRight, len);

        const float g = wetGain.load();
        for (int j = 0; j < len; ++j)
        {
            ch0[i + j] = ch0[i + j] + g * wetLeft[j];
            ch1[i + j] = ch1[i + j] - g * wetRight[j];
        }
        i += len;
    }
}

void ChorusEngine::processMonoPerSample (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 1)
        return;

    float* const ch0 = buffer.getWritePointer (0);
    for (int i = 0; i < n; ++i)
    {
        const float x = ch0[i];
        const float w = voiceLeft.tick (preDelayLeft.process (x));
        ch0[i] = x + wetGain.load() * w;
    }
}

void ChorusEngine::processMonoToStereoPerSample (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 1)
        return processMonoPerSample (buffer);

    const auto n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 2)
        return;

    float* const ch0 = buffer.getWritePointer (0);
    float* const ch1 = buffer.getWritePointer (1);
    for (int i = 0; i < n; ++i)
    {
        const float x = ch0[i];
        const float w = voiceLeft.tick (preDelayLeft.process (x));
        ch0[i] = x + wetGain.load() * w;
        ch1[i] = x - wetGain.load() * w;
    }
}

void ChorusEngine::processStereoPerSample (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 1)
        return processMonoPerSample (buffer);

    const auto n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 2)
        return;

    float* const ch0 = buffer.getWritePointer (0);
    float* const ch1 = buffer.getWritePointer (1);
    for (int i = 0; i < n; ++i)
    {
        const float x0 = ch0[i];
        const float w0 = voiceLeft.tick (preDelayLeft.process (x0));
        ch0[i] = x0 + wetGain.load() * w0;

        const float x1 = ch1[i];
        const float w1 = voiceRight.tick (preDelayRight.process (x1));
        ch1[i] = x1 - wetGain.load() * w1;
    }
}

} // namespace tidewell
