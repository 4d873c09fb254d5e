#pragma once

// What each knob does to the sound, in a musician's words and with the
// figures of its control law (core/ControlLaws.h), for the renderer's
// --help. Knobs only; the switches' words are the parameter table's.

#include "core/ParameterTable.h"

#include <juce_core/juce_core.h>

namespace tidewell::render
{

// The lines after a knob's option line: its default and scale, then what it
// does, each at most `width` characters. Empty for a switch.
juce::StringArray knobSoundLines (const parameterTable::Parameter& knob, int width);

// What a render given no parameter options sounds like: the plug-in's
// defaults, the delay they give, and where to start for a moving chorus.
juce::StringArray defaultRenderLines (int width);

// A figure as the words write it: "0.02", "5", "-2.5".
juce::String figure (double value);

} // namespace tidewell::render
