/*
 * Makes repeatable noise for the DSP tests and converts sample by sample between JUCE buffers and
 * the model's blocks, so that both sides can be fed and compared with the same data.
 */
#pragma once

#include "ChorusModel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace dsp_test
{

// Deterministic noise in [-1, 1).
inline std::vector<float> noise (size_t count, uint32_t seed)
{
    std::vector<float> out (count);
    uint32_t s = seed * 2654435761u + 1u;
    for (auto& v : out)
    {
        s = s * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 0 to 2^24 - 1, so the result runs from -1 to just below 1
        // and each value fits a float exactly.
        v = static_cast<float> (static_cast<int32_t> (s >> 8) - (1 << 23)) / static_cast<float> (1 << 23);
    }
    return out;
}

inline juce::AudioBuffer<float> toBuffer (const chorus_model::Block& block)
{
    const int channels = static_cast<int> (block.size());
    // The first channel sets the length, so the other channels must be at least as long.
    const int n = channels > 0 ? static_cast<int> (block[0].size()) : 0;
    juce::AudioBuffer<float> buffer (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, block[(size_t) c][(size_t) i]);
    return buffer;
}

inline chorus_model::Block toBlock (const juce::AudioBuffer<float>& buffer)
{
    chorus_model::Block block ((size_t) buffer.getNumChannels());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        block[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    return block;
}

inline chorus_model::Block noiseBlock (int channels, int n, uint32_t seed)
{
    chorus_model::Block block;
    for (int c = 0; c < channels; ++c)
        block.push_back (noise ((size_t) n, seed + 7919u * (uint32_t) c));
    return block;
}

} // namespace dsp_test
