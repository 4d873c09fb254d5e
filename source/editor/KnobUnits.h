#pragma once

#include <juce_core/juce_core.h>

namespace tidewell
{

// The three knobs, for the texts that say what a value does to the sound.
enum class KnobKind
{
    depth,
    speed,
    mix
};

// The knob's name as printed under it ("DEPTH").
juce::String knobLabel (KnobKind kind);

// The value in the units the sound follows, for a knob value in 0..10:
// depth "43 % of sweep", speed "2.16 Hz", mix "wet 0.75, -2.5 dB" ("wet off" at 0).
juce::String knobUnitsText (KnobKind kind, double value);

// The host's text followed by the units, for a screen reader: "0.43, 43 % of sweep".
juce::String knobSpokenValue (KnobKind kind, const juce::String& hostText, double value);

// What the switches' states do, as their readouts say it.
juce::String inputModeText (bool stereo);
juce::String chorusStateText (bool on);

} // namespace tidewell
