#pragma once

// What the hosted renders and their in-process reference share: the signal
// and settings (HostSignal.h) and the block loop. Included by executables with
// different JUCE builds, so it needs only juce_audio_processors.

#include "HostSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tidewell::hosttest
{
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
