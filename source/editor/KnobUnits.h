#pragma once

#include "core/ParameterTable.h"

#include <juce_core/juce_core.h>

namespace tidewell
{

// The texts that say what a value does to the sound, for a parameter of the
// table: its law gives the value in the engine's units, its readout the form.

// The value in the units the sound follows, for a knob value in its range:
// "43 % of sweep", "2.16 Hz", "wet 0.75, -2.5 dB" ("wet off" at 0).
juce::String knobUnitsText (const parameterTable::Parameter& parameter, double value);

// The host's text followed by the units, for a screen reader: "0.43, 43 % of sweep".
juce::String knobSpokenValue (const parameterTable::Parameter& parameter, const juce::String& hostText, double value);

// What a switch's state does, as its readout says it ("Chorus on").
juce::String switchStateText (const parameterTable::Parameter& parameter, bool on);

} // namespace tidewell
