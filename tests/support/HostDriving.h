#pragma once

// Driving a Processor the way a host does: bus layouts and parameter writes.

#include "core/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport
{

// Disabled for 0 channels, else the usual set for that count (mono, stereo, ...).
inline juce::AudioChannelSet channelSet (int channels)
{
    return channels == 0 ? juce::AudioChannelSet::disabled()
                         : juce::AudioChannelSet::canonicalChannelSet (channels);
}

// A main input and a main output bus with the given channel counts.
inline juce::AudioProcessor::BusesLayout layout (int inputs, int outputs)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (channelSet (inputs));
    l.outputBuses.add (channelSet (outputs));
    return l;
}

// Writes a parameter in its own units (0/1 switches, 0..10 knobs) through the
// normalised host path, as automation or an attachment does.
inline void setPlain (tidewell::Processor& p, const char* id, float plainValue)
{
    auto* parameter = p.getParameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

} // namespace testsupport
