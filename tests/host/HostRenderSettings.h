#pragma once

// What the hosted renders and their in-process reference share: the input
// signal, the block layout, the knob settings and the block loop. Included by
// executables with different JUCE builds, so it needs only juce_audio_processors.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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

// Runs the input through `processor` block by block, as a host does, and
// returns the first `outs` output channels.
inline std::vector<std::vector<float>> renderBlocks (juce::AudioProcessor& processor, int ins, int outs)
{
    std::vector<std::vector<float>> out ((size_t) outs, std::vector<float> ((size_t) numSamples));
    juce::AudioBuffer<float> buffer (ins > outs ? ins : outs, blockLength);
    juce::MidiBuffer midi;

    for (int b = 0; b < numBlocks; ++b)
    {
        buffer.clear();
        for (int c = 0; c < ins; ++c)
            for (int i = 0; i < blockLength; ++i)
                buffer.setSample (c, i, input (c, b * blockLength + i));

        processor.processBlock (buffer, midi);

        for (int c = 0; c < outs; ++c)
            std::memcpy (out[(size_t) c].data() + b * blockLength, buffer.getReadPointer (c), sizeof (float) * blockLength);
    }
    return out;
}
} // namespace tidewell::hosttest
