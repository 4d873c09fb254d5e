#pragma once

// How the three knobs' values (0..10) become what the sound follows. The
// bridge feeds these to the engine; the editor shows them to the player.
namespace tidewell::controlLaws
{

// Depth in percent of the delay sweep (5 ms upward by up to 25 ms).
inline float depthPercent (float depthValue) noexcept { return depthValue * 10.0f; }
inline constexpr float sweepStartMs = 5.0f;
inline constexpr float sweepRangeMs = 25.0f;

// LFO rate in Hz, worked in double precision.
inline float lfoRateHz (float speedValue) noexcept { return (float) ((double) speedValue * 0.498 + 0.02); }

// Gain of the wet signal added to (left) or subtracted from (right) the dry one.
inline float wetGain (float mixValue) noexcept { return (float) ((double) mixValue * 0.075); }

} // namespace tidewell::controlLaws
