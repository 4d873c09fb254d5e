/*
 * Turns a parameter value into text by running it through the parameter's law and formatting the
 * result as its readout asks.
 */
#include "editor/KnobUnits.h"

#include <cmath>

namespace tidewell
{

juce::String knobUnitsText (const parameterTable::Parameter& parameter, double value)
{
    using parameterTable::Readout;
    const auto units = parameter.law ((float) value);
    switch (parameter.editor.readout)
    {
        case Readout::percentOfSweep: return juce::String (juce::roundToInt (units)) + " % of sweep";
        case Readout::hertz: return juce::String (units, 2) + " Hz";
        case Readout::wetGainDb:
            // Zero has no finite logarithm, so it gets words instead; a gain of 0.5 reads "wet
            // 0.50, -6.0 dB".
            if (units <= 0.0f)
                return "wet off";
            return "wet " + juce::String (units, 2) + ", " + juce::String (20.0 * std::log10 ((double) units), 1) + " dB";
        case Readout::none: break;
    }
    // Readout::none ends here, with an empty string.
    return {};
}

juce::String knobSpokenValue (const parameterTable::Parameter& parameter, const juce::String& hostText, double value)
{
    return hostText + ", " + knobUnitsText (parameter, value);
}

juce::String switchStateText (const parameterTable::Parameter& parameter, bool on)
{
    // The texts are stored off first, then on.
    return parameter.editor.stateTexts[on ? 1 : 0];
}

} // namespace tidewell
