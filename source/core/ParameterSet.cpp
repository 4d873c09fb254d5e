#include "core/ParameterSet.h"

#include "core/ParameterIds.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>

namespace tidewell
{

namespace
{
juce::String switchText (const parameterTable::Parameter& p, float value)
{
    return p.stateTexts[value < 0.5f ? 0 : 1];
}

float switchValue (const parameterTable::Parameter& p, const juce::String& text)
{
    return text == p.stateTexts[0] ? 0.0f : 1.0f;
}

// The knobs display their normalised value with two decimals (the behaviour
// hosts have always shown for these knobs). Written with the classic locale:
// a host that sets a global locale must not get "0,50".
juce::String normalisedText (const parameterTable::Parameter& p, float value)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.setf (std::ios_base::fixed, std::ios_base::floatfield);
    out.precision (2);
    out << (double) parameterTable::normalised (p, value);
    return juce::String (out.str());
}
} // namespace

juce::String valueText (const parameterTable::Parameter& p, float value)
{
    return p.texts == parameterTable::Texts::twoStates ? switchText (p, value) : normalisedText (p, value);
}

juce::String knobText (float value) { return valueText (parameterTable::row (ParameterIds::chorusDepth), value); }

float valueFromText (const parameterTable::Parameter& p, const juce::String& text)
{
    return p.texts == parameterTable::Texts::twoStates ? switchValue (p, text) : knobValue (text);
}

juce::String onOffText (float value) { return switchText (parameterTable::row (ParameterIds::chorusOn), value); }
float onOffValue (const juce::String& text) { return switchValue (parameterTable::row (ParameterIds::chorusOn), text); }

juce::String monoStereoText (float value) { return switchText (parameterTable::row (ParameterIds::stereoProc), value); }
float monoStereoValue (const juce::String& text) { return switchValue (parameterTable::row (ParameterIds::stereoProc), text); }

// The decimal number at the start of the text (leading white space skipped),
// 0 when there is none; the parameter clamps it to its range. "nan" and "inf"
// are not decimal numbers and read as 0, so no typed text can make a knob hold
// a non-finite value. Parsed with std::from_chars: JUCE's own reader
// overflows a signed integer on long exponents.
float knobValue (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    const char* p = utf8.data();
    const char* const end = p + utf8.size();

    while (p != end && std::isspace ((unsigned char) *p))
        ++p;
    if (p != end && *p == '+')
        ++p;
    if (p == end || ! (std::isdigit ((unsigned char) *p) || *p == '-' || *p == '.'))
        return 0.0f;

    double value = 0.0;
    const auto [next, error] = std::from_chars (p, end, value, std::chars_format::general);

    if (error == std::errc::invalid_argument)
        return 0.0f;

    if (error == std::errc::result_out_of_range)
    {
        // Too small to represent reads as 0, too large as the largest float
        // of its sign, which the range clamps.
        const std::string_view number (p, (size_t) (next - p));
        const auto exponent = number.find_first_of ("eE");
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size()
                          && number[exponent + 1] == '-';
        if (tiny)
            return 0.0f;
        return *p == '-' ? std::numeric_limits<float>::lowest() : std::numeric_limits<float>::max();
    }

    return std::isnan (value) ? 0.0f : (float) value;
}

void createParameters (juce::AudioProcessorValueTreeState& state)
{
    using Parameter = juce::AudioProcessorValueTreeState::Parameter;
    using Attributes = juce::AudioProcessorValueTreeStateParameterAttributes;

    for (const auto& definition : parameterTable::table)
    {
        std::function<juce::String (float, int)> toText = [&definition] (float v, int) { return valueText (definition, v); };
        std::function<float (const juce::String&)> fromText = [&definition] (const juce::String& text) { return valueFromText (definition, text); };

        const auto attributes = Attributes().withLabel ({}).withStringFromValueFunction (std::move (toText)).withValueFromStringFunction (std::move (fromText)).withMeta (false).withAutomatable (true).withDiscrete (false).withCategory (juce::AudioProcessorParameter::genericParameter).withBoolean (false);

        state.createAndAddParameter (std::make_unique<Parameter> (juce::ParameterID { definition.id, 1 },
                                                                  definition.name,
                                                                  juce::NormalisableRange<float> (definition.minimum, definition.maximum, definition.interval, 1.0f),
                                                                  definition.defaultValue,
                                                                  attributes));
    }
}

} // namespace tidewell
