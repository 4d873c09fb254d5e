#include "render/SampleConversion.h"

#if defined(__aarch64__)
#include <arm_neon.h>
#else
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tidewell::render
{

Quantiser::Quantiser (int bits, int channels, Dither d)
    : dither (d),
      steps (std::ldexp (1.0, bits - 1)),
      lowest (-steps),
      highest (steps - 1.0)
{
    for (uint64_t ch = 1; ch <= (uint64_t) std::max (channels, 0); ++ch)
        generators.push_back (0x9e3779b97f4a7c15ull * ch);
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

// Mono is a copy; stereo has loops of fixed stride that the compiler turns
// into shuffles; other counts take the general loop.
void interleave (const juce::AudioBuffer<float>& block, int numChannels, int numSamples, float* out) noexcept
{
    if (numChannels == 1)
    {
        std::memcpy (out, block.getReadPointer (0), (size_t) numSamples * sizeof (float));
        return;
    }
    if (numChannels == 2)
    {
        const float* __restrict left = block.getReadPointer (0);
        const float* __restrict right = block.getReadPointer (1);
        float* __restrict frames = out;
        for (int i = 0; i < numSamples; ++i)
        {
            frames[2 * i] = left[i];
            frames[2 * i + 1] = right[i];
        }
        return;
    }
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = block.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            out[(size_t) i * (size_t) numChannels + (size_t) ch] = in[i];
    }
}

void deinterleave (const float* in, int numChannels, int numSamples, juce::AudioBuffer<float>& block) noexcept
{
    if (numChannels == 1)
    {
        std::memcpy (block.getWritePointer (0), in, (size_t) numSamples * sizeof (float));
        return;
    }
    if (numChannels == 2)
    {
        const float* __restrict frames = in;
        float* __restrict left = block.getWritePointer (0);
        float* __restrict right = block.getWritePointer (1);
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = frames[2 * i];
            right[i] = frames[2 * i + 1];
        }
        return;
    }
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* out = block.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            out[i] = in[(size_t) i * (size_t) numChannels + (size_t) ch];
    }
}

void interleaveSteps (const juce::AudioBuffer<float>& block, int numChannels, int numSamples, int bits,
                      std::int32_t* out) noexcept
{
    // (level + 0.5) / 2^(bits-1) times 2^(bits-1) is exact, and its floor is the level.
    const float steps = std::ldexp (1.0f, bits - 1);
    const int shift = 32 - bits;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = block.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto level = (std::int32_t) std::floor (in[i] * steps);
            out[(size_t) i * (size_t) numChannels + (size_t) ch] = (std::int32_t) ((std::uint32_t) level << shift);
        }
    }
}

void clipToFullScale (juce::AudioBuffer<float>& block, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::clip (block.getWritePointer (ch), block.getReadPointer (ch), -1.0f, 1.0f, numSamples);
}

void measurePeak (const float* samples, int n, float& peak, juce::int64& beyondFullScale) noexcept
{
    // Four lanes at a time. max (m, p) yields p when either is NaN, as
    // std::max (p, m) does, and the largest of non-NaN values is the same in
    // any order, so the lanes reduce to the scalar loop's result.
    alignas (16) float lanes[4];
    alignas (16) int32_t counts[4];
    int i = 0;
#if defined(__aarch64__)
    // NEON's own maximum returns a NaN operand: the SSE2 rule, m > p ? m : p,
    // is written out as a compare and a select.
    const float32x4_t fullScale = vdupq_n_f32 (1.0f);
    float32x4_t most = vdupq_n_f32 (peak);
    int32x4_t beyond = vdupq_n_s32 (0);
    for (; i + 4 <= n; i += 4)
    {
        const float32x4_t magnitude = vabsq_f32 (vld1q_f32 (samples + i));
        most = vbslq_f32 (vcgtq_f32 (magnitude, most), magnitude, most);
        beyond = vsubq_s32 (beyond, vreinterpretq_s32_u32 (vcgtq_f32 (magnitude, fullScale)));
    }
    vst1q_f32 (lanes, most);
    vst1q_s32 (counts, beyond);
#else
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 fullScale = _mm_set1_ps (1.0f);
    __m128 most = _mm_set1_ps (peak);
    __m128i beyond = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4)
    {
        const __m128 magnitude = _mm_and_ps (_mm_loadu_ps (samples + i), magnitudeMask);
        most = _mm_max_ps (magnitude, most);
        // A lane's mask is -1 where the sample lies beyond full scale.
        beyond = _mm_sub_epi32 (beyond, _mm_castps_si128 (_mm_cmpgt_ps (magnitude, fullScale)));
    }
    _mm_store_ps (lanes, most);
    _mm_store_si128 (reinterpret_cast<__m128i*> (counts), beyond);
#endif
    for (int k = 0; k < 4; ++k)
    {
        peak = std::max (peak, lanes[k]);
        beyondFullScale += counts[k];
    }
    for (; i < n; ++i)
    {
        const float magnitude = std::abs (samples[i]);
        peak = std::max (peak, magnitude);
        if (magnitude > 1.0f)
            ++beyondFullScale;
    }
}

} // namespace tidewell::render
