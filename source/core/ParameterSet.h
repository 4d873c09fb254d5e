#pragma once

#include "core/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tidewell
{

// Value texts. Pure functions of their arguments: safe on any thread.
// A parameter's own, as its row of the table says: a switch shows the text of
// its state (below 0.5 the first) and takes exactly its first text as 0 and
// anything else as 1; a knob reads and shows as knobText and knobValue.
juce::String valueText (const parameterTable::Parameter& parameter, float value);
float valueFromText (const parameterTable::Parameter& parameter, const juce::String& text);

juce::String onOffText (float value);
float onOffValue (const juce::String& text);
juce::String monoStereoText (float value);
float monoStereoValue (const juce::String& text);
juce::String knobText (float value);        // value in 0..10, shown normalised: 5 -> "0.50"
float knobValue (const juce::String& text); // read in the knob's own units

// Creates the parameters of the table in `state`, in the order hosts list them. The
// processor calls it once, after its engine and before its bridge exist.
void createParameters (juce::AudioProcessorValueTreeState& state);

} // namespace tidewell
