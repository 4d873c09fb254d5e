/*
 * Checks a delay line whose ring holds 20 ms of samples: its length at several rates, its output
 * step by step and where its two indices stand. Outputs are compared exactly, because samples must
 * come back unchanged.
 */
#include "DspTestSupport.h"
#include "dsp/PreDelayLine.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

using tidewell::PreDelayLine;

TEST (PreDelayLine, LengthAndDelayPerSampleRate)
{
    struct Case
    {
        uint32_t rate;
        int32_t length;
    };
    // The expected length is rate * 20 / 1000 rounded down: 44999 gives 899.98 and so 899, while
    // 50 and 99 both give 1.
    const Case cases[] = { { 44100, 882 }, { 48000, 960 }, { 96000, 1920 }, { 192000, 3840 }, { 22050, 441 }, { 44999, 899 }, { 50, 1 }, { 99, 1 }, { 100, 2 } };
    for (const auto& c : cases)
    {
        PreDelayLine line (c.rate);
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (line.length, c.length);
        EXPECT_EQ (line.lengthMs, 20);
        EXPECT_EQ (line.readIndex, 0);
        EXPECT_EQ (line.writeIndex, c.length - 1);

        // An impulse comes back after length - 1 steps, and only then.
        for (int i = 0; i < 3 * c.length + 5; ++i)
        {
            const float out = line.process (i == 0 ? 1.0f : 0.0f);
            // The loop goes round the ring more than three times, so an impulse read out twice
            // would show.
            ASSERT_EQ (out, i % c.length == c.length - 1 && i < c.length ? 1.0f : 0.0f) << "step " << i;
        }
    }
}

TEST (PreDelayLine, LengthOneReturnsTheInput)
{
    PreDelayLine line (50);
    ASSERT_EQ (line.length, 1);
    for (float x : dsp_test::noise (100, 9))
    {
        // With a single slot, the input can only come straight back if it is stored before the
        // read.
        ASSERT_EQ (line.process (x), x);
        ASSERT_EQ (line.readIndex, 0);
        ASSERT_EQ (line.writeIndex, 0);
    }
}

TEST (PreDelayLine, NoiseComesBackDelayedByLengthMinusOne)
{
    PreDelayLine line (48000);
    const auto input = dsp_test::noise (5000, 4);
    for (size_t i = 0; i < input.size(); ++i)
    {
        const float out = line.process (input[i]);
        ASSERT_EQ (out, i >= 959 ? input[i - 959] : 0.0f) << i;
        // The slot read next is the oldest one, just after the last write.
        ASSERT_EQ ((line.writeIndex + 1) % line.length, line.readIndex);
    }
}

TEST (PreDelayLine, LengthUsesUnsigned32BitArithmetic)
{
    EXPECT_EQ (PreDelayLine::lengthFor (44100, 20), 882u);
    EXPECT_EQ (PreDelayLine::lengthFor (96000, 20), 1920u);
    EXPECT_EQ (PreDelayLine::lengthFor (49, 20), 0u);
    // 214748365 * 20 wraps past 2^32 to 4, so the ring would have no sample.
    EXPECT_EQ (PreDelayLine::lengthFor (214748365u, 20), 0u);
    EXPECT_THROW (PreDelayLine (49), std::invalid_argument);
}

} // namespace
