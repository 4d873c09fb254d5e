#pragma once

#include "dsp/LfoWavetable.h"
#include "dsp/SampleAllocator.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tidewell
{

// One chorus voice: a two-second delay line whose delay an LFO sweeps, read
// with linear interpolation, with feedback and a dry/wet mix.
//
// Threads: tick() runs on the audio thread; prepare() only while no tick runs;
// the settings and applySettings() may be written from the parameter thread
// while tick() runs, so every field they touch is a relaxed atomic.
// Fields are public: the owning engine writes the settings directly.
class ModulatedDelayVoice
{
public:
    // Fills the wavetable and allocates two seconds of line at 44100 Hz.
    // Throws std::bad_alloc when the line cannot be allocated.
    ModulatedDelayVoice();

    ModulatedDelayVoice (const ModulatedDelayVoice&) = delete;
    ModulatedDelayVoice& operator= (const ModulatedDelayVoice&) = delete;

    // Sizes and clears the line for `newSampleRate`, restarts the LFO and derives
    // the working values from the settings. Throws std::bad_alloc (voice left
    // exactly as it was) when the line cannot be allocated or the rate is
    // negative as a signed 32-bit number; std::invalid_argument for a rate of 0.
    void prepare (uint32_t newSampleRate);

    // The two halves of prepare(), so an owner can obtain the memory of several
    // voices before it changes any of them. allocateLineFor() may throw and
    // changes nothing; it returns an empty buffer when the current line already
    // has the right size. commitPrepare() cannot fail.
    SampleAllocator::Buffer allocateLineFor (uint32_t newSampleRate) const;
    void commitPrepare (uint32_t newSampleRate, SampleAllocator::Buffer freshLine) noexcept;

    // Takes over rate, waveform, feedback and mix settings; keeps phase, line
    // and indices. Any thread.
    void applySettings() noexcept;

    // One sample through the voice. Audio thread; only after the first prepare().
    // Defined below so the channel routines can inline it.
    inline float tick (float x) noexcept;

    static constexpr auto relaxed = std::memory_order_relaxed;

    LfoWavetable table;
    float phase = 0.0f;
    std::atomic<bool> invert { false };
    std::atomic<float> phaseIncrement { 0.0f };
    bool lfoEnabled = false;
    std::atomic<float> rate { 0.0f };
    std::atomic<int32_t> waveform { 0 };
    int32_t bandLimited = 0;
    int32_t unipolar = 0;
    float delayMs = 0.0f;
    std::atomic<float> feedbackPercent { 0.0f };
    std::atomic<float> mixPercent { 0.0f };
    float delaySamples = 0.0f;
    std::atomic<float> feedbackGain { 0.0f };
    std::atomic<float> mixGain { 0.0f };
    SampleAllocator::Buffer line;
    std::size_t lineCapacity = 0;
    int32_t readIndex = 0;
    int32_t writeIndex = 0;
    int32_t lineLength = 0;
    int32_t sampleRate = 0;
    float minDelayMs = 0.0f;
    float maxDelayMs = 0.0f;
    std::atomic<float> mixSetting { 0.0f };
    std::atomic<float> depthPercent { 50.0f };
    std::atomic<float> rateSetting { 0.18f };
    std::atomic<float> feedbackSetting { 0.0f };
    std::atomic<float> minDelayOffsetMs { 0.0f };
    std::atomic<int32_t> modulationType { 0 };
    std::atomic<int32_t> waveformSetting { 0 };
    std::atomic<int32_t> zeroMinimumDelay { 0 };

private:
    static constexpr uint32_t initialSampleRate = 44100;
    void takeOverSettings() noexcept;
};

inline float ModulatedDelayVoice::tick (float x) noexcept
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

    // A non-finite delayed sample times a zero feedback gain is NaN, which would
    // go back into the line and keep the voice silent-by-NaN forever. The
    // feedback term is dropped whenever it alone makes the stored value non-finite.
    float stored = x + fbGain * y;
    if (! std::isfinite (stored) && std::isfinite (x))
        stored = x;
    line[(std::size_t) writeIndex] = stored;

    if (++writeIndex == lineLength)
        writeIndex = 0;
    if (++readIndex == lineLength)
        readIndex = 0;

    return (float) ((double) x * (1.0 - (double) wetGain) + (double) (y * wetGain));
}

} // namespace tidewell
