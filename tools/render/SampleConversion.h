#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace tidewell::render
{

// How float samples become integers in a 16- or 24-bit output.
enum class Dither
{
    none, // rounded to the nearest step
    tpdf  // triangular noise of one step either side added first, as sox does
};

// Rounds float samples in place to the steps of a `bits`-bit integer format,
// clipped to its range. Each sample is left in the middle of its step: JUCE's
// writers scale by 2^31 - 1 and drop the low bits, which from the middle lands
// on exactly that step (from the step's edge, above 0.5 it lands one below).
// Exact in single precision up to 24 bits.
// The dither noise comes from a fixed seed per channel: the same input always
// gives the same file.
class Quantiser
{
public:
    Quantiser (int bits, int channels, Dither dither);

    void apply (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept;

private:
    float nextNoise (size_t channel) noexcept;

    Dither dither;
    double steps;   // integer steps per unit: 2^(bits-1)
    double lowest;  // -steps
    double highest; // steps - 1
    std::vector<uint64_t> generators;
};

// Interleaves `numSamples` frames of the first `numChannels` channels:
// floats as they are, or samples a Quantiser of `bits` bits has left in the
// middle of their steps as integers with the step in their top `bits` bits
// (what an integer writer stores without scaling). Exact for every step.
void interleave (const juce::AudioBuffer<float>& block, int numChannels, int numSamples, float* out) noexcept;
// The other way: `numSamples` interleaved frames into the first `numChannels` channels.
void deinterleave (const float* in, int numChannels, int numSamples, juce::AudioBuffer<float>& block) noexcept;
void interleaveSteps (const juce::AudioBuffer<float>& block, int numChannels, int numSamples, int bits,
                      std::int32_t* out) noexcept;

// Clips samples in place to full scale, for formats that hold nothing beyond it.
void clipToFullScale (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept;

// The largest magnitude among `n` samples and how many lie beyond full scale
// (magnitude above 1), added to `peak` and `beyondFullScale`. A NaN counts
// for neither; `peak` only grows.
void measurePeak (const float* samples, int n, float& peak, juce::int64& beyondFullScale) noexcept;

} // namespace tidewell::render
