#include "render/SampleConversion.h"

#include <algorithm>
#include <cmath>

namespace tidewell::render
{

Quantiser::Quantiser (int bits, int channels, Dither d)
    : dither (d),
      steps (std::ldexp (1.0, bits - 1)),
      lowest (-steps),
      highest (steps - 1.0)
{
    for (int ch = 0; ch < channels; ++ch)
        generators.push_back (0x9e3779b97f4a7c15ull * (uint64_t) (ch + 1));
}

// Uniform in [0, 1) from splitmix64: fast, and plenty for dither noise.
float Quantiser::nextNoise (size_t channel) noexcept
{
    auto z = (generators[channel] += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return (float) (z >> 40) * (1.0f / 16777216.0f);
}

void Quantiser::apply (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* data = block.getWritePointer (ch);
        const auto channel = (size_t) ch;
        for (int i = 0; i < numSamples; ++i)
        {
            double scaled = (double) data[i] * steps;
            if (dither == Dither::tpdf)
                scaled += (double) nextNoise (channel) - (double) nextNoise (channel);
            const double level = std::nearbyint (std::min (highest, std::max (lowest, scaled)));
            data[i] = (float) ((level + 0.5) / steps);
        }
    }
}

} // namespace tidewell::render
