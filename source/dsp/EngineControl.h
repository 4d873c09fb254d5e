#pragma once

namespace tidewell
{

// The engine's control values that a parameter can drive
// (ChorusEngine::control). `none`: the parameter drives no value; it chooses
// the channel routine instead.
enum class EngineControl
{
    none,
    wetGain,
    depth,
    rate,
    feedback
};

// The voices take the depth, rate and feedback over on ChorusEngine::refresh;
// the routines read the wet gain themselves, per chunk.
constexpr bool takenOverOnRefresh (EngineControl control) noexcept
{
    return control == EngineControl::depth || control == EngineControl::rate || control == EngineControl::feedback;
}

} // namespace tidewell
