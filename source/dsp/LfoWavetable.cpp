/*
 * Builds the LFO tables one entry index at a time: the plain shapes come straight from the index,
 * while the sine and the band-limited shapes share one set of harmonics for that index. A second
 * pass then rescales the band-limited rows, since a row's peak is known only once the row is
 * complete.
 */
#include "dsp/LfoWavetable.h"

#include <cmath>

namespace tidewell
{
namespace
{
// The jump sits mid-cycle: entry 511 is 511/512, entry 512 is -511/512, and entry 1023 is back at
// 0.
float plainRamp (int i) noexcept
{
    return i <= 511 ? (float) i * (1.0f / 512.0f) : (float) (i - 511) * (1.0f / 512.0f) - 1.0f;
}

float plainTriangle (int i) noexcept
{
    if (i < 256)
        return (float) i * (1.0f / 256.0f);
    // Both joins are continuous: entry 256 gives 1 and entry 768 gives -1.
    if (i < 768)
        return 1.0f - (float) (i - 256) * (1.0f / 256.0f);
    return (float) (i - 768) * (1.0f / 256.0f) - 1.0f;
}

float plainSquare (int i) noexcept { return i < 512 ? 1.0f : -1.0f; }

// Harmonics 1..5 and 7 of entry i; harmonic h is sin (i * h * w).
struct Harmonics
{
    double s1, s2, s3, s4, s5, s7;

    Harmonics (int i, double w) noexcept
    {
        const auto di = (double) i;
        s1 = std::sin (di * w);
        s2 = std::sin (di * (2.0 * w));
        s3 = std::sin (di * (3.0 * w));
        s4 = std::sin (di * (4.0 * w));
        s5 = std::sin (di * (5.0 * w));
        s7 = std::sin (di * (7.0 * w));
    }
};

// The running sum is rounded to float after every term.
float addTerm (float sum, double term) noexcept { return (float) ((double) sum + term); }

// The alternating signs put the jump at mid-cycle, in phase with plainRamp; with equal signs the
// wave would fall from a jump at entry 0.
float smoothRampAt (const Harmonics& h) noexcept
{
    float r = (float) h.s1;
    r = addTerm (r, -0.5 * h.s2);
    r = addTerm (r, (1.0 / 3.0) * h.s3);
    r = addTerm (r, -0.25 * h.s4);
    return addTerm (r, 0.2 * h.s5);
}

float smoothTriangleAt (const Harmonics& h) noexcept
{
    float t = (float) h.s1;
    t = addTerm (t, -(1.0 / 9.0) * h.s3);
    t = addTerm (t, 0.04 * h.s5);
    return addTerm (t, -(1.0 / 49.0) * h.s7);
}

float smoothSquareAt (const Harmonics& h) noexcept
{
    float q = (float) h.s1;
    q = addTerm (q, (1.0 / 3.0) * h.s3);
    return addTerm (q, 0.2 * h.s5);
}

// Scales a band-limited row so its peak is exactly 1.
void normalise (float* row, int length) noexcept
{
    // Only positive entries are searched, which suffices because these sine sums swing equally
    // both ways. A row without a positive entry would divide by zero.
    float peak = 0.0f;
    for (int i = 0; i < length; ++i)
        if (row[i] > peak)
            peak = row[i];
    for (int i = 0; i < length; ++i)
        row[i] = row[i] / peak;
}
} // namespace

void LfoWavetable::fill() noexcept
{
    // One cycle is 2*pi taken as the float constant, widened to double.
    const double w = (double) 6.2831855f / (double) rowLength;

    for (int i = 0; i < rowLength; ++i)
    {
        const Harmonics h (i, w);
        values[0][i] = (float) h.s1;
        values[1][i] = plainRamp (i);
        values[2][i] = plainTriangle (i);
        values[3][i] = plainSquare (i);
        values[4][i] = smoothRampAt (h);
        values[5][i] = smoothTriangleAt (h);
        values[6][i] = smoothSquareAt (h);
    }

    // For example, row 5 peaks at entry 256 with 1 + 1/9 + 1/25 + 1/49, about 1.17, before
    // scaling.
    for (int row = 4; row < numRows; ++row)
        normalise (values[row], rowLength);
}

} // namespace tidewell
