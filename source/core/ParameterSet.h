#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tidewell
{

struct ParameterDefinition
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float interval;
    float defaultValue;
    enum class Texts
    {
        onOff,
        monoStereo,
        knob
    } texts;
};

// Names, ranges and defaults of the five parameters, in creation order.
const std::array<ParameterDefinition, 5>& parameterDefinitions();

// Value texts. Pure functions of their argument: safe on any thread.
juce::String onOffText (float value);
float onOffValue (const juce::String& text);
juce::String monoStereoText (float value);
float monoStereoValue (const juce::String& text);
juce::String knobText (float value);        // value in 0..10, shown normalised: 5 -> "0.50"
float knobValue (const juce::String& text); // read in the knob's own units

// Creates the five parameters in `state`, in the order hosts list them. The
// processor calls it once, after its engine and before its bridge exist.
void createParameters (juce::AudioProcessorValueTreeState& state);

} // namespace tidewell
