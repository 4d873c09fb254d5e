#include "editor/KnobUnits.h"

#include "core/ControlLaws.h"

#include <cmath>

namespace tidewell
{

juce::String knobLabel (KnobKind kind)
{
    switch (kind)
    {
        case KnobKind::depth: return "DEPTH";
        case KnobKind::speed: return "SPEED";
        case KnobKind::mix: return "MIX";
    }
    return {};
}

juce::String knobUnitsText (KnobKind kind, double value)
{
    const auto v = (float) value;
    switch (kind)
    {
        case KnobKind::depth:
            return juce::String (juce::roundToInt (controlLaws::depthPercent (v))) + " % of sweep";
        case KnobKind::speed:
            return juce::String (controlLaws::lfoRateHz (v), 2) + " Hz";
        case KnobKind::mix:
        {
            const auto gain = controlLaws::wetGain (v);
            if (gain <= 0.0f)
                return "wet off";
            return "wet " + juce::String (gain, 2) + ", " + juce::String (20.0 * std::log10 ((double) gain), 1) + " dB";
        }
    }
    return {};
}

juce::String inputModeText (bool stereo)
{
    return stereo ? "Stereo: both channels through the chorus" : "Mono: left channel only";
}

juce::String chorusStateText (bool on)
{
    return on ? "Chorus on" : "Chorus off";
}

juce::String knobSpokenValue (KnobKind kind, const juce::String& hostText, double value)
{
    return hostText + ", " + knobUnitsText (kind, value);
}

} // namespace tidewell
