/*
 * Converts between a knob's value and the text typed or shown for it. Parsing reads a number and
 * takes the rest as its unit: a bare number is the knob's own value, while one with a unit is
 * inverted through the knob's law. The result is then range-checked and snapped to a step.
 * Formatting and the hint apply the law forwards, choosing units by the same readout kind.
 */
#include "editor/KnobEntry.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tidewell
{

namespace
{
using parameterTable::Readout;

// Null means the knob has no unit, and parseKnobEntry then refuses all text.
const char* unitOf (Readout readout)
{
    switch (readout)
    {
        case Readout::percentOfSweep: return "%";
        case Readout::hertz: return "Hz";
        case Readout::wetGainDb: return "dB";
        case Readout::none: break;
    }
    return nullptr;
}

// A gain of 0.5 gives about -6.02; zero gives minus infinity, so knobEntryText tests for it first.
double decibels (double gain) { return 20.0 * std::log10 (gain); }

// The knob value whose law gives `units` (for the mix, the wet gain). Every
// knob's law is affine in its value (core/ControlLaws.h), so it inverts from
// its two ends.
double valueForUnits (const parameterTable::Parameter& knob, double units)
{
    // For a law running from 0 to 100 on a 0 to 10 knob, 43 units give 0 + 43 / 100 * 10 = 4.3. If
    // both ends were equal the division would give a non-finite value, which parseKnobEntry
    // refuses.
    const auto atMinimum = (double) knob.law (knob.minimum);
    const auto atMaximum = (double) knob.law (knob.maximum);
    return (double) knob.minimum + (units - atMinimum) / (atMaximum - atMinimum) * (double) (knob.maximum - knob.minimum);
}

// At most that many decimals, without trailing zeros: "0.02", "5", "100".
juce::String trimmedNumber (double number, int decimals)
{
    auto text = juce::String (number, juce::jmax (1, decimals));
    // Zeros are trimmed only after a point, so "100" keeps its own. They go before the point does:
    // "5.00" becomes "5." and then "5".
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

// A plain decimal number at the start of [p, end): digits with an optional
// sign, point and exponent, never "inf" or "nan". Moves p past it.
std::optional<double> readNumber (const char*& p, const char* end)
{
    // std::from_chars does not accept a leading plus, so it is skipped here.
    if (p != end && *p == '+')
        ++p;
    const auto digitOrPoint = [end] (const char* c) {
        return c != end && (std::isdigit ((unsigned char) *c) || *c == '.');
    };
    // std::from_chars would read "inf" and "nan" as numbers, so the text must start like a decimal
    // first.
    if (! (digitOrPoint (p) || (p != end && *p == '-' && digitOrPoint (p + 1))))
        return std::nullopt;

    double number = 0.0;
    // Always uses a point, whatever the locale: "1,5" reads as 1 and leaves ",5", which then fails
    // as a unit. A number too large for a double, such as "1e999", is an error.
    const auto [next, error] = std::from_chars (p, end, number, std::chars_format::general);
    if (error != std::errc())
        return std::nullopt;
    p = next;
    return number;
}
} // namespace

std::optional<float> parseKnobEntry (const parameterTable::Parameter& knob, const juce::String& text)
{
    const auto* unit = unitOf (knob.editor.readout);
    if (unit == nullptr)
        return std::nullopt;

    // p and end point into this string, so it has to live as long as they are used.
    const auto utf8 = text.trim().toStdString();
    const char* p = utf8.data();
    const char* const end = p + utf8.size();

    // No wet signal at all: the mix's bottom step.
    const auto silent = knob.editor.readout == Readout::wetGainDb && juce::String (p).startsWithIgnoreCase ("-inf");
    std::optional<double> number;
    if (silent)
    {
        p += 4;
        // Minus infinity dB becomes a gain of exactly 0 in the power below.
        number = -std::numeric_limits<double>::infinity();
    }
    else
        number = readNumber (p, end);
    if (! number)
        return std::nullopt;

    const auto typedUnit = juce::String (juce::CharPointer_UTF8 (p), juce::CharPointer_UTF8 (end)).trim();
    double value = 0.0;
    // A bare "-inf" is refused, since it is no knob value and needs its "dB".
    if (typedUnit.isEmpty() && ! silent)
        value = *number;
    else if (typedUnit.equalsIgnoreCase (unit))
        value = valueForUnits (knob, knob.editor.readout == Readout::wetGainDb ? std::pow (10.0, *number / 20.0) : *number);
    else
        return std::nullopt;

    // On a 0 to 10 knob with steps of 0.1, 10.04 is accepted and clamped to 10, while 10.06 is
    // refused. NaN would pass both comparisons, hence the finite test.
    const auto halfStep = (double) knob.interval / 2.0;
    if (! std::isfinite (value) || value < (double) knob.minimum - halfStep || value > (double) knob.maximum + halfStep)
        return std::nullopt;
    const juce::NormalisableRange<float> range (knob.minimum, knob.maximum, knob.interval);
    return range.snapToLegalValue ((float) juce::jlimit ((double) knob.minimum, (double) knob.maximum, value));
}

juce::String knobEntryText (const parameterTable::Parameter& knob, float value)
{
    const auto units = knob.law (value);
    switch (knob.editor.readout)
    {
        case Readout::percentOfSweep: return juce::String (juce::roundToInt (units)) + " %";
        case Readout::hertz: return juce::String (units, 2) + " Hz";
        // Silence is written as "-inf dB", a form the parser takes back.
        case Readout::wetGainDb: return (units > 0.0f ? trimmedNumber (decibels ((double) units), 2) : juce::String ("-inf")) + " dB";
        case Readout::none: break;
    }
    return trimmedNumber ((double) value, 1);
}

juce::String knobEntryHint (const parameterTable::Parameter& knob)
{
    auto number = trimmedNumber ((double) knob.minimum, 2) + " to " + trimmedNumber ((double) knob.maximum, 2);
    const auto low = (double) knob.law (knob.minimum), high = (double) knob.law (knob.maximum);
    switch (knob.editor.readout)
    {
        case Readout::percentOfSweep: return number + ", or " + trimmedNumber (low, 0) + " to " + trimmedNumber (high, 0) + " %";
        case Readout::hertz: return number + ", or " + trimmedNumber (low, 2) + " to " + trimmedNumber (high, 2) + " Hz";
        // Only the upper end is given in dB, as the mix's bottom step is silence and has no finite
        // level.
        case Readout::wetGainDb: return number + ", or up to " + juce::String (decibels (high), 1) + " dB";
        case Readout::none: break;
    }
    return number;
}

} // namespace tidewell
