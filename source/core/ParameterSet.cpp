#include "core/ParameterSet.h"

#include "core/ParameterIds.h"

#include <cmath>

namespace tidewell
{

const std::array<ParameterDefinition, 5>& parameterDefinitions()
{
    using T = ParameterDefinition::Texts;
    static const std::array<ParameterDefinition, 5> definitions {{
        { ParameterIds::chorusOn,    "Chorus",          0.0f, 1.0f,  1.0f, 1.0f,  T::onOff },
        { ParameterIds::chorusDepth, "Chorus Depth",    0.0f, 10.0f, 0.1f, 0.0f,  T::knob },
        { ParameterIds::chorusSpeed, "Chorus Speed",    0.0f, 10.0f, 0.1f, 0.0f,  T::knob },
        { ParameterIds::chorusMix,   "Chorus Mix",      0.0f, 10.0f, 0.1f, 10.0f, T::knob },
        { ParameterIds::stereoProc,  "Processing Mode", 0.0f, 1.0f,  1.0f, 1.0f,  T::monoStereo },
    }};
    return definitions;
}

juce::String onOffText (float value)        { return value < 0.5f ? "Off" : "On"; }
float onOffValue (const juce::String& text) { return text == "Off" ? 0.0f : 1.0f; }

juce::String monoStereoText (float value)        { return value < 0.5f ? "Mono" : "Stereo"; }
float monoStereoValue (const juce::String& text) { return text == "Mono" ? 0.0f : 1.0f; }

// The knobs display their normalised value with two decimals (the behaviour
// hosts have always shown for these knobs); the range is 0..10.
juce::String knobText (float value)
{
    return juce::String ((value - 0.0f) / (10.0f - 0.0f), 2);
}

// The decimal number at the start of the text (leading white space skipped),
// 0 when there is none; the parameter clamps it to its range. JUCE's parser
// also reads "nan" and "inf", which are not decimal numbers: they read as 0 so
// that no typed text can make a knob hold a non-finite value.
float knobValue (const juce::String& text)
{
    auto start = text.getCharPointer();
    while (start.isWhitespace())
        ++start;

    const auto first = *start;
    const auto startsLikeNumber = juce::CharacterFunctions::isDigit (first)
                                  || first == '+' || first == '-' || first == '.';
    if (! startsLikeNumber)
        return 0.0f;

    const auto value = text.getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}

void createParameters (juce::AudioProcessorValueTreeState& state)
{
    using Parameter = juce::AudioProcessorValueTreeState::Parameter;
    using Attributes = juce::AudioProcessorValueTreeStateParameterAttributes;

    for (const auto& definition : parameterDefinitions())
    {
        std::function<juce::String (float, int)> toText;
        std::function<float (const juce::String&)> fromText;

        switch (definition.texts)
        {
            case ParameterDefinition::Texts::onOff:
                toText = [] (float v, int) { return onOffText (v); };
                fromText = onOffValue;
                break;
            case ParameterDefinition::Texts::monoStereo:
                toText = [] (float v, int) { return monoStereoText (v); };
                fromText = monoStereoValue;
                break;
            case ParameterDefinition::Texts::knob:
                toText = [] (float v, int) { return knobText (v); };
                fromText = knobValue;
                break;
        }

        const auto attributes = Attributes().withLabel ({})
                                            .withStringFromValueFunction (std::move (toText))
                                            .withValueFromStringFunction (std::move (fromText))
                                            .withMeta (false)
                                            .withAutomatable (true)
                                            .withDiscrete (false)
                                            .withCategory (juce::AudioProcessorParameter::genericParameter)
                                            .withBoolean (false);

        state.createAndAddParameter (std::make_unique<Parameter> (juce::ParameterID { definition.id, 1 },
                                                                  definition.name,
                                                                  juce::NormalisableRange<float> (definition.minimum, definition.maximum, definition.interval, 1.0f),
                                                                  definition.defaultValue,
                                                                  attributes));
    }
}

} // namespace tidewell
