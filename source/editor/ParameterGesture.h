#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tidewell
{

// Sets a parameter as the host hears a drag: one gesture around the change,
// so the host records it as one automation edit and one undo step.
inline void setAsOneGesture (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}

} // namespace tidewell
