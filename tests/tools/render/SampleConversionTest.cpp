/*
 * Checks measurePeak, which raises a running peak and adds to a running count of samples whose
 * magnitude exceeds 1.0. One test feeds it hand-written edge cases with known answers; the other
 * feeds it seeded random buffers and compares it with a plain reference loop. Both compare peaks
 * by bit pattern, so the match has to be exact.
 */
#include "render/SampleConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace
{
using tidewell::render::measurePeak;

// The plain loop measurePeak must agree with.
void peakSampleBySample (const float* samples, int n, float& peak, juce::int64& beyond)
{
    for (int i = 0; i < n; ++i)
    {
        const float magnitude = std::abs (samples[i]);
        // The argument order matters: std::max returns its first argument when the comparison is
        // false, so a NaN magnitude leaves the peak as it was.
        peak = std::max (peak, magnitude);
        if (magnitude > 1.0f)
            ++beyond;
    }
}

// Comparing bits tells -0.0f from 0.0f, which == would treat as equal.
uint32_t bitsOf (float v)
{
    uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

TEST (MeasurePeak, Cases)
{
    struct Case
    {
        const char* what;
        std::vector<float> samples;
        float startPeak;
        float peak;
        juce::int64 beyond;
    };
    // The smallest float above 1.0f, so it catches a threshold that is even one step off.
    const float justAbove = std::nextafter (1.0f, 2.0f);
    const Case cases[] {
        { "nothing", {}, 0.0f, 0.0f, 0 },
        { "a peak kept from an earlier block", { 0.1f, -0.2f, 0.3f, 0.0f, 0.1f }, 0.5f, 0.5f, 0 },
        { "negative peak in the scalar tail", { 0.1f, 0.2f, 0.3f, 0.4f, -0.9f }, 0.0f, 0.9f, 0 },
        { "negative peak in a group", { 0.1f, -0.9f, 0.3f, 0.4f, 0.5f }, 0.0f, 0.9f, 0 },
        { "full scale is not beyond it", { 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f }, 0.0f, 1.0f, 0 },
        { "just beyond, in groups and tail", { justAbove, -justAbove, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -justAbove }, 0.0f, justAbove, 3 },
        { "NaN counts for nothing", { nan, 0.25f, -nan, 0.5f, nan }, 0.0f, 0.5f, 0 },
        { "NaN alone leaves the peak", { nan, nan, nan, nan, nan, nan, nan }, 0.125f, 0.125f, 0 },
        { "infinities are beyond full scale", { -inf, 0.0f, 0.0f, 0.0f, inf }, 0.0f, inf, 2 },
        { "negative zeros", { -0.0f, -0.0f, -0.0f, -0.0f, -0.0f }, 0.0f, 0.0f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        float peak = c.startPeak;
        // Starting at 7 shows that the count is added to, not overwritten.
        juce::int64 beyond = 7;
        measurePeak (c.samples.data(), (int) c.samples.size(), peak, beyond);
        EXPECT_EQ (bitsOf (peak), bitsOf (c.peak)) << peak;
        EXPECT_EQ (beyond, 7 + c.beyond);
    }
}

// Random lengths and contents, specials mixed in, against the plain loop bit for bit.
TEST (MeasurePeak, AgreesWithTheSampleLoop)
{
    std::mt19937 random (20261218);
    std::uniform_real_distribution<float> level (-1.5f, 1.5f);
    std::uniform_int_distribution<int> pick (0, 40);
    const float specials[] { nan, inf, -inf, -0.0f, 0.0f, 1.0f, -1.0f, 1e-42f, -3e38f };
    for (int round = 0; round < 2000; ++round)
    {
        // Lengths cycle through 0 to 69, covering the empty buffer and many group and tail sizes.
        const int n = round % 70;
        std::vector<float> samples ((size_t) n);
        for (auto& s : samples)
        {
            const int p = pick (random);
            // Picks 0 to 8 of 0 to 40 take a special value; of the rest, even picks span ±1.5 and
            // odd ones ±0.75, which stays within full scale.
            s = p < (int) std::size (specials) ? specials[p] : level (random) * (p % 2 == 0 ? 1.0f : 0.5f);
        }
        float expectedPeak = round % 3 == 0 ? 0.75f : 0.0f, peak = expectedPeak;
        juce::int64 expectedBeyond = 0, beyond = 0;
        peakSampleBySample (samples.data(), n, expectedPeak, expectedBeyond);
        measurePeak (samples.data(), n, peak, beyond);
        ASSERT_EQ (bitsOf (peak), bitsOf (expectedPeak)) << "round " << round;
        ASSERT_EQ (beyond, expectedBeyond) << "round " << round;
    }
}
} // namespace
