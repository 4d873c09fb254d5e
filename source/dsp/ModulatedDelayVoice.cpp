#include "dsp/ModulatedDelayVoice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tidewell
{

ModulatedDelayVoice::ModulatedDelayVoice()
{
    table.fill();
    line = SampleAllocator::allocateZeroed (2 * (std::size_t) initialSampleRate);
    lineCapacity = 2 * (std::size_t) initialSampleRate;
}

SampleAllocator::Buffer ModulatedDelayVoice::allocateLineFor (uint32_t newSampleRate) const
{
    if (newSampleRate == 0)
        throw std::invalid_argument ("sample rate 0");

    // Two seconds must fit the signed 32-bit wrap length.
    if (newSampleRate > (uint32_t) std::numeric_limits<int32_t>::max() / 2)
        throw std::bad_alloc();

    const auto size = 2 * (std::size_t) newSampleRate;
    if (line != nullptr && lineCapacity == size)
        return {};

    return SampleAllocator::allocateZeroed (size);
}

void ModulatedDelayVoice::commitPrepare (uint32_t newSampleRate, SampleAllocator::Buffer freshLine) noexcept
{
    const auto size = 2 * (std::size_t) newSampleRate;
    if (freshLine != nullptr)
        line = std::move (freshLine);
    else
        std::fill (line.get(), line.get() + size, 0.0f);
    lineCapacity = size;

    phase = 0.0f;
    sampleRate = (int32_t) newSampleRate;
    lineLength = (int32_t) size;
    writeIndex = 0;
    unipolar = 1;
    bandLimited = 0;

    switch (modulationType.load (relaxed))
    {
        case 2:
            minDelayMs = 5.0f;
            maxDelayMs = 30.0f;
            break;
        case 1:
            minDelayMs = 0.0f;
            maxDelayMs = 7.0f;
            feedbackPercent.store (0.0f, relaxed);
            break;
        default:
            minDelayMs = zeroMinimumDelay.load (relaxed) == 1 ? 0.0f : 0.1f;
            maxDelayMs = 7.0f;
            break;
    }

    takeOverSettings();
    lfoEnabled = true;
}

void ModulatedDelayVoice::prepare (uint32_t newSampleRate)
{
    commitPrepare (newSampleRate, allocateLineFor (newSampleRate));
}

void ModulatedDelayVoice::applySettings() noexcept
{
    takeOverSettings();
}

void ModulatedDelayVoice::takeOverSettings() noexcept
{
    const float newRate = rateSetting.load (relaxed);
    rate.store (newRate, relaxed);
    waveform.store (waveformSetting.load (relaxed), relaxed);
    phaseIncrement.store ((float) ((double) newRate * 1024.0 / (double) sampleRate), relaxed);

    if (modulationType.load (relaxed) != 1)
        feedbackPercent.store (feedbackSetting.load (relaxed), relaxed);

    mixPercent.store (mixSetting.load (relaxed), relaxed);
    feedbackGain.store ((float) ((double) feedbackPercent.load (relaxed) * 0.01), relaxed);
    mixGain.store ((float) ((double) mixPercent.load (relaxed) * 0.01), relaxed);
}

float ModulatedDelayVoice::tick (float x) noexcept
{
    float v = 0.0f;
    if (lfoEnabled)
    {
        v = table.read (LfoWavetable::rowFor (waveform.load (relaxed), bandLimited), phase);

        phase += phaseIncrement.load (relaxed);
        if (phase >= 1024.0f)
            phase -= 1024.0f;
        // Only a rate outside its range (negative, NaN, above the sample rate) gets here.
        if (! (phase >= 0.0f && phase < 1024.0f))
            phase = 0.0f;

        if (invert.load (relaxed))
            v = -v;
        if (unipolar == 1)
            v = v * 0.5f + 0.5f;
    }

    const double k = (double) depthPercent.load (relaxed) * 0.01;
    const float sweep = (maxDelayMs - minDelayMs) * v;
    switch (modulationType.load (relaxed))
    {
        case 0:
        case 1:
            delayMs = (float) ((double) minDelayMs + (double) sweep * k);
            break;
        case 2:
            delayMs = (float) (((double) minDelayMs + (double) minDelayOffsetMs.load (relaxed)) + (double) sweep * k);
            break;
        default:
            delayMs = 0.0f;
            break;
    }

    const auto fbGain = (float) ((double) feedbackPercent.load (relaxed) * 0.01);
    const auto wetGain = (float) ((double) mixPercent.load (relaxed) * 0.01);
    feedbackGain.store (fbGain, relaxed);
    mixGain.store (wetGain, relaxed);

    delaySamples = (float) ((double) delayMs * 0.001 * (double) sampleRate);
    // Settings outside their contract (negative depth, bipolar sweep below zero,
    // delays of two seconds or more, NaN) would index outside the line.
    if (! (delaySamples >= 0.0f && delaySamples < (float) lineLength))
        delaySamples = delaySamples >= 0.0f ? (float) (lineLength - 1) : 0.0f;

    const auto d = (int32_t) delaySamples;
    const float f = delaySamples - (float) d;

    readIndex = writeIndex - d;
    if (readIndex < 0)
        readIndex += lineLength;

    const float* const samples = line.get();
    const float y0 = (readIndex == writeIndex && delaySamples < 1.0f) ? x : samples[readIndex];
    const float y1 = samples[readIndex == 0 ? lineLength - 1 : readIndex - 1];
    const float y = (1.0f - f) * y0 + f * y1;

    line[(std::size_t) writeIndex] = x + fbGain * y;

    if (++writeIndex == lineLength)
        writeIndex = 0;
    if (++readIndex == lineLength)
        readIndex = 0;

    return (float) ((double) x * (1.0 - (double) wetGain) + (double) (y * wetGain));
}

} // namespace tidewell
