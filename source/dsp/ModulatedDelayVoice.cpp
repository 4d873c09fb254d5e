/*
 * Prepares a voice and turns its settings into the working values tick() uses. Preparing is split
 * so that everything that can throw happens in allocateLineFor(), before commitPrepare() changes
 * any state. Both commitPrepare() and applySettings() go through takeOverSettings(), which divides
 * by sampleRate and so needs that field set first.
 */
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

// freshLine must come from allocateLineFor() for the same rate: an empty one means the current
// line already holds exactly `size` samples, and the clearing below relies on that.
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
        // Type 1 runs without feedback: the zero stored here survives because takeOverSettings()
        // skips feedbackSetting for this type.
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
    // Table entries per sample: 0.18 Hz at 44100 Hz gives 0.18 * 1024 / 44100, about 0.0042.
    phaseIncrement.store ((float) ((double) newRate * 1024.0 / (double) sampleRate), relaxed);

    if (modulationType.load (relaxed) != 1)
        feedbackPercent.store (feedbackSetting.load (relaxed), relaxed);

    mixPercent.store (mixSetting.load (relaxed), relaxed);
    // tick() derives both gains again from the percentages for each sample.
    feedbackGain.store ((float) ((double) feedbackPercent.load (relaxed) * 0.01), relaxed);
    mixGain.store ((float) ((double) mixPercent.load (relaxed) * 0.01), relaxed);
}

} // namespace tidewell
