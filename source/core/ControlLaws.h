#pragma once

// How the knobs' values (0..10) become what the sound follows: each law and
// its constants, written once. The parameter table names a knob's law; the
// bridge feeds it to the engine, the editor shows it to the player.
namespace tidewell::controlLaws
{

// Depth in percent of the delay sweep (5 ms upward by up to 25 ms).
inline constexpr float depthPercentPerStep = 10.0f;
inline constexpr float sweepStartMs = 5.0f;
inline constexpr float sweepRangeMs = 25.0f;
constexpr float depthPercent (float depthValue) noexcept { return depthValue * depthPercentPerStep; }

// LFO rate in Hz, worked in double precision: 0.02 Hz at 0, 5 Hz at 10.
inline constexpr double lfoRateHzPerStep = 0.498;
inline constexpr double lfoRateHzAtZero = 0.02;
constexpr float lfoRateHz (float speedValue) noexcept
{
    return (float) ((double) speedValue * lfoRateHzPerStep + lfoRateHzAtZero);
}

// Gain of the wet signal added to (left) or subtracted from (right) the dry
// one, worked in double precision: 0 at 0, 0.75 at 10.
inline constexpr double wetGainPerStep = 0.075;
constexpr float wetGain (float mixValue) noexcept { return (float) ((double) mixValue * wetGainPerStep); }

// A switch drives no control value: its value is read where the routine is chosen.
constexpr float none (float value) noexcept { return value; }

} // namespace tidewell::controlLaws
