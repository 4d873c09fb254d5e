#pragma once

// The input signal, block layout and knob settings of the hosted renders and
// their in-process reference. Needs nothing but the standard library, so the
// lilv hosts (which do not link JUCE) share it too.

#include <cmath>
#include <cstdint>

namespace tidewell::hosttest
{
constexpr double sampleRate = 48000.0;
constexpr int blockLength = 256;
constexpr int numBlocks = 40;
constexpr int numSamples = blockLength * numBlocks;

// Normalised knob values: depth 6.0, speed 3.5, mix 8.0 in the knobs' units.
constexpr float depth = 0.6f;
constexpr float speed = 0.35f;
constexpr float mix = 0.8f;

// Sample i of input channel c: two tones and a little deterministic noise.
inline float input (int c, int i)
{
    uint32_t x = (uint32_t) i * 2654435761u + (uint32_t) c * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    const float noise = ((float) (x & 0xffff) / 65535.0f - 0.5f) * 0.02f;
    const double f = c == 0 ? 220.0 : 331.0;
    return (float) (0.4 * std::sin (2.0 * 3.14159265358979323846 * f * i / sampleRate)) + noise;
}
} // namespace tidewell::hosttest
