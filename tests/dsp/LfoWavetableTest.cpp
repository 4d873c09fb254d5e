/*
 * Checks the LFO table three ways: against values worked out by hand, against an integer form of
 * the triangle and, entry by entry, against the table of the chorus model. Rows 0 to 3 are the
 * plain sine, ramp, triangle and square, and rows 4 to 6 the band-limited ramp, triangle and
 * square. The fixture fills a table before each test; at() gives a stored entry and read() blends
 * two neighbours. The model comparisons use exact equality, so a change in the arithmetic that
 * moves a last bit fails them.
 */
#include "ChorusModel.h"
#include "dsp/LfoWavetable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

using tidewell::LfoWavetable;

// GoogleTest builds a new fixture for each test, so no test sees a table that another has changed.
class LfoWavetableTest : public ::testing::Test
{
protected:
    void SetUp() override { table->fill(); }
    std::unique_ptr<LfoWavetable> table = std::make_unique<LfoWavetable>();
};

struct Entry
{
    int row, index;
    float expected;
};

TEST_F (LfoWavetableTest, NamedEntriesOfThePlainRows)
{
    // Divisions by 256 and 512 are exact in float, so plain equality holds. The ramp rises to
    // 511/512 at entry 511, restarts at -511/512 and ends on 0 at entry 1023.
    const Entry cases[] = {
        { 0, 0, 0.0f },
        { 0, 256, 1.0f },
        { 0, 768, -1.0f },
        { 1, 0, 0.0f },
        { 1, 1, 1.0f / 512 },
        { 1, 511, 511.0f / 512 },
        { 1, 512, -511.0f / 512 },
        { 1, 1023, 0.0f },
        { 2, 0, 0.0f },
        { 2, 255, 255.0f / 256 },
        { 2, 256, 1.0f },
        { 2, 512, 0.0f },
        { 2, 767, -255.0f / 256 },
        { 2, 768, -1.0f },
        { 2, 1023, -1.0f / 256 },
        { 3, 0, 1.0f },
        { 3, 511, 1.0f },
        { 3, 512, -1.0f },
        { 3, 1023, -1.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (table->at (c.row, c.index), c.expected) << "row " << c.row << " entry " << c.index;
}

// The block kernel computes the triangle from the entry number instead of
// reading it: 256 - |((i + 256) mod 1024) - 512| in steps of 1/256, with entry
// 1024 being entry 0. Every bit of the row must follow that form.
TEST_F (LfoWavetableTest, TriangleRowIsAnIntegerFormOfTheEntry)
{
    // Goes one past the row: for i = 1024 the form gives 256 - |256 - 512| = 0 steps, which must
    // match entry 0.
    for (int i = 0; i <= LfoWavetable::rowLength; ++i)
    {
        // Entry 256 gives 256 - |512 - 512| = 256 steps, or 1; entry 768 gives 256 - |0 - 512| =
        // -256 steps, or -1.
        const int steps = 256 - std::abs (((i + 256) & 1023) - 512);
        const float expected = (float) steps * (1.0f / 256.0f);
        const float entry = table->at (2, i % LfoWavetable::rowLength);
        uint32_t a, b;
        // Comparing bits tells -0 from +0, which float equality would not: entries 0 and 512 must
        // be +0.
        std::memcpy (&a, &entry, sizeof a);
        std::memcpy (&b, &expected, sizeof b);
        EXPECT_EQ (a, b) << "entry " << i;
    }
}

TEST_F (LfoWavetableTest, PlainRowsStayWithinTheirRanges)
{
    const auto [sineMin, sineMax] = std::minmax_element (table->values[0], table->values[0] + 1024);
    EXPECT_EQ (*sineMin, -1.0f);
    EXPECT_EQ (*sineMax, 1.0f);
    const auto [rampMin, rampMax] = std::minmax_element (table->values[1], table->values[1] + 1024);
    EXPECT_EQ (*rampMin, -511.0f / 512);
    EXPECT_EQ (*rampMax, 511.0f / 512);
    for (int i = 0; i < 1024; ++i)
        EXPECT_TRUE (table->at (3, i) == 1.0f || table->at (3, i) == -1.0f) << i;
}

TEST_F (LfoWavetableTest, BandLimitedRowsPeakAtOne)
{
    // A peak divided by itself is exactly 1, so no tolerance is needed.
    for (int row = 4; row <= 6; ++row)
        EXPECT_EQ (*std::max_element (table->values[row], table->values[row] + 1024), 1.0f) << "row " << row;

    const auto* tri = table->values[5];
    // max_element returns the first of equal maxima, so no earlier entry may reach the peak. Entry
    // 256 is the quarter cycle, where all four harmonics add up.
    EXPECT_EQ (std::max_element (tri, tri + 1024) - tri, 256);
    EXPECT_EQ (tri[256], 1.0f);
}

TEST_F (LfoWavetableTest, BandLimitedRowsKeepThePlainOrientation)
{
    // Ramp rises through the first half and drops around the middle; square is positive first.
    EXPECT_LT (table->at (4, 100), table->at (4, 400));
    EXPECT_GT (table->at (4, 480), 0.5f);
    EXPECT_LT (table->at (4, 544), -0.5f);
    // Entries 0 and 512 are left out: the sines of the sum cross zero there, so rounding alone
    // would decide the sign.
    for (int i = 1; i < 512; ++i)
        EXPECT_GT (table->at (6, i), 0.0f) << i;
    for (int i = 513; i < 1024; ++i)
        EXPECT_LT (table->at (6, i), 0.0f) << i;
}

TEST_F (LfoWavetableTest, EveryEntryMatchesTheModel)
{
    const auto& model = chorus_model::table();
    for (int row = 0; row < LfoWavetable::numRows; ++row)
        for (int i = 0; i < LfoWavetable::rowLength; ++i)
            ASSERT_EQ (table->at (row, i), model[(size_t) row][(size_t) i]) << "row " << row << " entry " << i;
}

TEST_F (LfoWavetableTest, UnscaledMaximaAreTheExpectedOnes)
{
    // The division by the maximum keeps the shape; the unscaled peak is what the
    // sum of the harmonics reaches (ramp about 1.58, triangle 1.17, square 0.93).
    const double w = (double) 6.2831855f / 1024.0;
    // Samples the sum at the phases of the 1024 entries, so it finds the peak the table sees
    // rather than the continuous one.
    auto peakOf = [w] (auto&& sum) {
        double best = 0.0;
        for (int i = 0; i < 1024; ++i)
            best = std::max (best, sum ((double) i * w));
        return best;
    };
    EXPECT_NEAR (peakOf ([] (double p) { return std::sin (p) - 0.5 * std::sin (2 * p) + std::sin (3 * p) / 3 - 0.25 * std::sin (4 * p) + 0.2 * std::sin (5 * p); }), 1.58, 0.01);
    EXPECT_NEAR (peakOf ([] (double p) { return std::sin (p) - std::sin (3 * p) / 9 + 0.04 * std::sin (5 * p) - std::sin (7 * p) / 49; }), 1.17, 0.01);
    EXPECT_NEAR (peakOf ([] (double p) { return std::sin (p) + std::sin (3 * p) / 3 + 0.2 * std::sin (5 * p); }), 0.93, 0.01);
}

TEST_F (LfoWavetableTest, ReadInterpolatesAndWrapsAtTheLastEntry)
{
    for (int row = 0; row < LfoWavetable::numRows; ++row)
    {
        EXPECT_EQ (table->read (row, 0.0f), table->at (row, 0)) << row;
        // There is no entry 1024 to blend with, so the upper neighbour must be entry 0.
        EXPECT_EQ (table->read (row, 1023.5f), 0.5f * table->at (row, 1023) + 0.5f * table->at (row, 0)) << row;
        EXPECT_EQ (table->read (row, 300.0f), table->at (row, 300)) << row;
    }
    // Triangle entry 1023 is -1/256 and entry 0 is 0.
    EXPECT_EQ (table->read (2, 1023.5f), -0.5f / 256);
    EXPECT_EQ (table->read (2, 128.25f), 128.25f / 256);
    // Across the step of the square the blend gives 0.25 - 0.75 = -0.5, which is neither level.
    EXPECT_EQ (table->read (3, 511.75f), 0.25f * 1.0f + 0.75f * -1.0f);
}

TEST_F (LfoWavetableTest, ReadMatchesTheModelAtFractionalPhases)
{
    for (int row = 0; row < LfoWavetable::numRows; ++row)
        for (float phase = 0.0f; phase < 1024.0f; phase += 0.7371f)
            ASSERT_EQ (table->read (row, phase), chorus_model::lookup (row, phase)) << row << " at " << phase;
}

TEST (LfoWavetableRowFor, SelectionTable)
{
    struct Case
    {
        int waveform, bandLimited, row;
    };
    // Any nonzero bandLimited, negative included, moves rows 1 to 3 up by 3. The sine has no
    // band-limited row, and waveforms outside 0 to 3 fall back to it.
    const Case cases[] = {
        { 0, 0, 0 },
        { 0, 1, 0 },
        { 1, 0, 1 },
        { 1, 1, 4 },
        { 2, 0, 2 },
        { 2, 1, 5 },
        { 3, 0, 3 },
        { 3, 1, 6 },
        { 2, -3, 5 },
        { 3, 42, 6 },
        { 7, 0, 0 },
        { 7, 1, 0 },
        { 4, 0, 0 },
        { 4, 1, 0 },
        { -1, 0, 0 },
        { -1, 1, 0 },
        { INT32_MIN, 1, 0 },
        { INT32_MAX, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LfoWavetable::rowFor (c.waveform, c.bandLimited), c.row) << c.waveform << "/" << c.bandLimited;
}

} // namespace
