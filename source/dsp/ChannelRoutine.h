#pragma once

// The type of the engine's four channel routines, without the engine itself:
// what holds or passes a routine needs no more than this.

namespace juce
{
template <typename Type>
class AudioBuffer;
}

namespace tidewell
{

class ChorusEngine;

// One of the engine's four routines; the processor runs the selected one per block.
using ChannelRoutine = void (ChorusEngine::*) (juce::AudioBuffer<float>&);

} // namespace tidewell
