/*
 * Two independent channels each turn an input sample into a wet sample, which is added to the left
 * output and subtracted from the right. Within a channel, a sample first passes the pre-delay
 * ring, then a delay line whose read position a low-frequency oscillator sweeps. Ring, line, phase
 * and settings belong to one channel; only the final wet gain is shared. Configuration must come
 * before any audio, since it sizes both buffers. The switches are template arguments, so a relaxed
 * rule is removed at compile time and adds no branch to the timed loop.
 */
#pragma once

// processStereo rebuilt for measurement only, with each costly rule of the
// product switchable, to tell what each rule costs per frame:
//   AtomicSettings  voice settings as relaxed atomics (product) or plain floats
//   PerSampleWet    wetGain loaded per sample (product) or once per block
//   Remainder       pre-delay positions wrapped with % (product) or a compare
//   GainPerTick     gains recomputed from the percentages on every tick (product)
//                   or taken as prepared
//   Guards          the index guards for settings out of contract (product)
//   DoubleSteps     the double-precision steps (product) or all single precision;
//                   the only switch that changes the output, so that variant is
//                   not checked against the product
// Every variant but DoubleSteps=false gives the product's output bit for bit
// (the benchmark checks this before timing).

#include "dsp/LfoWavetable.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace rule_variants
{

// Mirrors the load and store signatures of std::atomic and ignores the memory order, so the same
// channel code compiles with either storage type.
template <typename T>
struct PlainValue
{
    T value {};
    T load (std::memory_order = std::memory_order_seq_cst) const noexcept { return value; }
    void store (T v, std::memory_order = std::memory_order_seq_cst) noexcept { value = v; }
};

template <bool AtomicSettings, bool Remainder, bool GainPerTick, bool Guards, bool DoubleSteps>
struct Channel
{
    template <typename T>
    using Setting = std::conditional_t<AtomicSettings, std::atomic<T>, PlainValue<T>>;
    static constexpr auto relaxed = std::memory_order_relaxed;
    static constexpr bool doubleSteps = DoubleSteps;

    tidewell::LfoWavetable table;
    // pre-delay
    std::vector<float> ring;
    int32_t ringLength = 0, ringRead = 0, ringWrite = 0;
    // voice (engine configuration: type 2, triangle, unipolar, fully wet)
    std::vector<float> line;
    int32_t lineLength = 0, writeIndex = 0, rateHz = 0;
    float phase = 0.0f;
    Setting<float> phaseIncrement, depthPercent, feedbackPercent, mixPercent, feedbackGain, mixGain, offsetMs;
    Setting<int32_t> waveform, modulationType;
    Setting<bool> invert;
    float minDelayMs = 5.0f, maxDelayMs = 30.0f;

    void configure (uint32_t rate, float depth, float lfoRate)
    {
        table.fill();
        ringLength = (int32_t) (rate * 20u / 1000u);
        ring.assign ((std::size_t) ringLength, 0.0f);
        // Write starts one slot behind read, which relies on ringRead being 0 as in a new object.
        // A sample comes back after ringLength - 1 calls: at 48 kHz the ring has 960 slots and the
        // delay is 959 frames.
        ringWrite = ringLength - 1;
        lineLength = (int32_t) (2 * rate);
        line.assign ((std::size_t) lineLength, 0.0f);
        rateHz = (int32_t) rate;
        // Table entries per sample: 2.5 Hz at 48 kHz gives 2.5 * 1024 / 48000, about 0.0533.
        phaseIncrement.store ((float) ((double) lfoRate * 1024.0 / (double) rate));
        depthPercent.store (depth);
        feedbackPercent.store (0.0f);
        mixPercent.store (100.0f);
        feedbackGain.store (0.0f);
        mixGain.store (1.0f);
        offsetMs.store (0.0f);
        waveform.store (2);
        modulationType.store (2);
        invert.store (false);
    }

    float preDelay (float x) noexcept
    {
        // Both indices move by exactly one, so remainder and compare yield the same sequence of
        // positions.
        if constexpr (Remainder)
        {
            ringRead = (ringRead + 1) % ringLength;
            ringWrite = (ringWrite + 1) % ringLength;
        }
        else
        {
            if (++ringRead == ringLength) ringRead = 0;
            if (++ringWrite == ringLength) ringWrite = 0;
        }
        ring[(std::size_t) ringWrite] = x;
        return ring[(std::size_t) ringRead];
    }

    float tick (float x) noexcept
    {
        float v = table.read (tidewell::LfoWavetable::rowFor (waveform.load (relaxed), 0), phase);
        phase += phaseIncrement.load (relaxed);
        // One subtraction is enough while the increment stays below the 1024 entries of a cycle.
        if (phase >= 1024.0f)
            phase -= 1024.0f;
        // The negated test also catches NaN, which fails both comparisons.
        if constexpr (Guards)
            if (! (phase >= 0.0f && phase < 1024.0f))
                phase = 0.0f;
        if (invert.load (relaxed))
            v = -v;
        v = v * 0.5f + 0.5f;

        float delayMs, delaySamples, fb, wet;
        const float sweep = (maxDelayMs - minDelayMs) * v;
        const int32_t type = modulationType.load (relaxed);
        if constexpr (DoubleSteps)
        {
            const double k = (double) depthPercent.load (relaxed) * 0.01;
            // At depth 70 and v = 1 the sweep is 25 ms, so the delay is 5 + 25 * 0.7 = 22.5 ms, or
            // 1080 samples at 48 kHz.
            delayMs = type == 2 ? (float) (((double) minDelayMs + (double) offsetMs.load (relaxed)) + (double) sweep * k)
                                : (float) ((double) minDelayMs + (double) sweep * k);
        }
        else
        {
            const float k = depthPercent.load (relaxed) * 0.01f;
            delayMs = type == 2 ? (minDelayMs + offsetMs.load (relaxed)) + sweep * k : minDelayMs + sweep * k;
        }

        // With the configured 0 and 100 percent, both branches arrive at gains 0 and 1, so the
        // output doesn't depend on the switch.
        if constexpr (GainPerTick)
        {
            if constexpr (DoubleSteps)
            {
                fb = (float) ((double) feedbackPercent.load (relaxed) * 0.01);
                wet = (float) ((double) mixPercent.load (relaxed) * 0.01);
            }
            else
            {
                fb = feedbackPercent.load (relaxed) * 0.01f;
                wet = mixPercent.load (relaxed) * 0.01f;
            }
            feedbackGain.store (fb, relaxed);
            mixGain.store (wet, relaxed);
        }
        else
        {
            fb = feedbackGain.load (relaxed);
            wet = mixGain.load (relaxed);
        }

        if constexpr (DoubleSteps)
            delaySamples = (float) ((double) delayMs * 0.001 * (double) rateHz);
        else
            delaySamples = delayMs * 0.001f * (float) rateHz;
        // Too long a delay becomes lineLength - 1; a negative one or NaN becomes 0. This keeps the
        // integer conversion defined and lets a single wrap below suffice.
        if constexpr (Guards)
            if (! (delaySamples >= 0.0f && delaySamples < (float) lineLength))
                delaySamples = delaySamples >= 0.0f ? (float) (lineLength - 1) : 0.0f;

        const auto d = (int32_t) delaySamples;
        const float f = delaySamples - (float) d;
        // With writeIndex 100, d 1080 and 96000 slots, -980 wraps to 95020.
        int32_t readIndex = writeIndex - d;
        if (readIndex < 0)
            readIndex += lineLength;
        const float* samples = line.data();
        // Below one sample of delay, the slot at writeIndex still holds the oldest sample, because
        // the write comes later; the current input stands in for it.
        const float y0 = (readIndex == writeIndex && delaySamples < 1.0f) ? x : samples[readIndex];
        const float y1 = samples[readIndex == 0 ? lineLength - 1 : readIndex - 1];
        const float y = (1.0f - f) * y0 + f * y1;
        line[(std::size_t) writeIndex] = x + fb * y;
        if (++writeIndex == lineLength)
            writeIndex = 0;

        // The product y * wet is rounded to float before widening; computing it in double could
        // change the last bit and break the exact match.
        if constexpr (DoubleSteps)
            return (float) ((double) x * (1.0 - (double) wet) + (double) (y * wet));
        else
            return x * (1.0f - wet) + y * wet;
    }
};

template <bool AtomicSettings, bool PerSampleWet, bool Remainder, bool GainPerTick, bool Guards = true, bool DoubleSteps = true>
struct Stereo
{
    using Voice = Channel<AtomicSettings, Remainder, GainPerTick, Guards, DoubleSteps>;
    Voice left, right;
    std::atomic<float> wetGain { 0.75f };

    void configure (uint32_t rate, float depth, float lfoRate, float wet)
    {
        left.configure (rate, depth, lfoRate);
        right.configure (rate, depth, lfoRate);
        wetGain = wet;
    }

    void processStereo (float* ch0, float* ch1, int n) noexcept
    {
        // The per-sample variant instead loads the gain twice per frame, once for each channel,
        // with the default sequentially consistent order.
        const float blockGain = wetGain.load();
        for (int i = 0; i < n; ++i)
        {
            const float x0 = ch0[i];
            const float w0 = left.tick (left.preDelay (x0));
            ch0[i] = x0 + (PerSampleWet ? wetGain.load() : blockGain) * w0;
            const float x1 = ch1[i];
            const float w1 = right.tick (right.preDelay (x1));
            // The opposite sign makes the wet parts cancel in a mono sum when both inputs are
            // equal, as both voices are configured alike.
            ch1[i] = x1 - (PerSampleWet ? wetGain.load() : blockGain) * w1;
        }
    }
};

} // namespace rule_variants
