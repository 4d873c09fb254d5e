#pragma once

#include <array>

namespace tidewell
{

// The five host parameters, in creation order (which is also their host index).
// Everything downstream keys on these IDs: they never change.
namespace ParameterIds
{
inline constexpr const char* chorusOn = "chorus_on";
inline constexpr const char* chorusDepth = "chorus_depth";
inline constexpr const char* chorusSpeed = "chorus_speed";
inline constexpr const char* chorusMix = "chorus_mix";
inline constexpr const char* stereoProc = "stereo_proc";

inline constexpr std::array<const char*, 5> all { chorusOn, chorusDepth, chorusSpeed, chorusMix, stereoProc };
}

// Type of the parameter state tree.
inline constexpr const char* stateTreeType = "ChorusID";

} // namespace tidewell
