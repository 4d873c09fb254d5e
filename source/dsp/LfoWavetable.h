#pragma once

#include <cstdint>

namespace tidewell
{

// Seven single-cycle LFO waveforms of 1024 points, row after row:
// 0 sine, 1 ramp, 2 triangle, 3 square, 4..6 band-limited ramp, triangle, square.
// Filled once when its voice is constructed; only read afterwards (audio thread).
class LfoWavetable
{
public:
    static constexpr int numRows = 7;
    static constexpr int rowLength = 1024;

    // Computes every row. Constructing thread only; no allocation, no failure.
    void fill() noexcept;

    // Row for a voice's waveform (0 sine, 1 ramp, 2 triangle, 3 square; anything
    // else is the sine) and band-limited flag (non-zero picks rows 4..6).
    static int rowFor (int32_t waveform, int32_t bandLimited) noexcept
    {
        if (waveform < 1 || waveform > 3)
            return 0;
        return bandLimited != 0 ? waveform + 3 : waveform;
    }

    // Linear interpolation of `row` at `phase` in [0, 1024); entry 1023 leans on entry 0.
    float read (int row, float phase) const noexcept
    {
        const float* t = values[row];
        const auto i = (int32_t) phase;
        const float f = phase - (float) i;
        const auto j = i <= rowLength - 2 ? i + 1 : 0;
        return (1.0f - f) * t[i] + f * t[j];
    }

    float at (int row, int index) const noexcept { return values[row][index]; }

    float values[numRows][rowLength];
};

} // namespace tidewell
