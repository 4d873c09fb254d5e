#pragma once

#include "core/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tidewell
{

// What a typed value may be for a knob of the parameter table: its own number
// ("4.3", the 0..10 of the renderer and the LV2 ports) or the value in the
// units its readout shows: percent of the sweep ("43 %"), Hz ("1.2 Hz"), the
// wet level in dB ("-6 dB", "-inf dB" for none). The unit may follow the
// number with or without a space, in any case.
//
// Returns the value snapped to the knob's steps, or nothing when the text is
// not such a value or lies off the knob: out-of-range text is refused, not
// clamped (a typo such as "430 %" must not silently become the maximum). A
// value whose nearest step is still on the knob counts as on it ("5 Hz" is
// the top step at 4.998 Hz, "0 Hz" the bottom one at 0.02 Hz).
std::optional<float> parseKnobEntry (const parameterTable::Parameter& knob, const juce::String& text);

// The value as the field first shows it, in the units: "43 %", "1.22 Hz",
// "-6.12 dB", "-inf dB". Reads back to the same step.
juce::String knobEntryText (const parameterTable::Parameter& knob, float value);

// What the field takes, for its hint row: "0 to 10, or 0 to 100 %".
juce::String knobEntryHint (const parameterTable::Parameter& knob);

} // namespace tidewell
