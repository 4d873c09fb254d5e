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
    void runVoice (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const VoiceChunk::Plan& plan,
                   const VoiceChunk::Modulation* modulation, const float* input, const VoiceChunk::Output& output,
                   int n) noexcept
    {
        if (modulation == nullptr || ! VoiceChunk::run (voice, preDelay, plan, *modulation, input, output))
            VoiceChunk::runPerSample (voice, preDelay, input, output, n);
    }

    const VoiceChunk::Modulation* modulationFor (const ModulatedDelayVoice& voice, const VoiceChunk::Plan& plan,
                                                 int n, VoiceChunk::Modulation& storage) noexcept
    {
        return VoiceChunk::modulate (voice, plan, n, storage) ? &storage : nullptr;
    }

    // Channel 0 (and a copy on channel 1 with the wet signal subtracted, when
    // `minus` is given) through the left voice, chunk by chunk.
    void runLeftVoice (ChorusEngine& e, float* ch0, float* minus, int n) noexcept
    {
        VoiceChunk::Plan plan;
        for (int i = 0; i < n;)
        {
            const int room = VoiceChunk::room (e.voiceLeft, e.preDelayLeft);
            const int len = n - i < room ? n - i : room;
            plan.update (e.voiceLeft, VoiceChunk::Settings::of (e.voiceLeft));
            VoiceChunk::Modulation storage;
            const VoiceChunk::Output output { ch0 + i, minus != nullptr ? minus + i : nullptr, e.wetGain.load() };
            runVoice (e.voiceLeft, e.preDelayLeft, plan, modulationFor (e.voiceLeft, plan, len, storage),
                      ch0 + i, output, len);
            i += len;
        }
    }
} // namespace

void ChorusEngine::processMono (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    if (TIDEWELL_REFERENCE_ONLY || n < shortestChunkedBlock || buffer.getNumChannels() < 1)
        return processMonoPerSample (buffer);
    runLeftVoice (*this, buffer.getWritePointer (0), nullptr, n);
}

void ChorusEngine::processMonoToStereo (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 1)
        return processMono (buffer);
    const auto n = buffer.getNumSamples();
    if (TIDEWELL_REFERENCE_ONLY || n < shortestChunkedBlock || buffer.getNumChannels() < 2)
        return processMonoToStereoPerSample (buffer);
    float* const ch0 = buffer.getWritePointer (0);
    runLeftVoice (*this, ch0, buffer.getWritePointer (1), n);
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
    VoiceChunk::Plan leftPlan, rightPlan;
    for (int i = 0; i < n;)
    {
        const int room = std::min (VoiceChunk::room (voiceLeft, preDelayLeft), VoiceChunk::room (voiceRight, preDelayRight));
        const int len = std::min (n - i, room);
        leftPlan.update (voiceLeft, VoiceChunk::Settings::of (voiceLeft));
        rightPlan.update (voiceRight, VoiceChunk::Settings::of (voiceRight));
        VoiceChunk::Modulation leftStorage, rightStorage;
        const auto* leftModulation = modulationFor (voiceLeft, leftPlan, len, leftStorage);
        // Voices in lock-step (after a rate change, while only this mode runs)
        // share one delay computation.
        const auto* rightModulation = leftModulation != nullptr && VoiceChunk::sameModulation (voiceLeft, leftPlan, voiceRight, rightPlan)
                                          ? leftModulation
                                          : modulationFor (voiceRight, rightPlan, len, rightStorage);

        const float g = wetGain.load();
        runVoice (voiceLeft, preDelayLeft, leftPlan, leftModulation, ch0 + i, { ch0 + i, nullptr, g }, len);
        runVoice (voiceRight, preDelayRight, rightPlan, rightModulation, ch1 + i, { nullptr, ch1 + i, g }, len);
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
