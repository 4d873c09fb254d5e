#pragma once

#include "bridge/StateMachineBase.h"

namespace tidewell
{

class Processor;

// Turns parameter changes into engine controls and routine selections.
// Placeholder: selection only; the queue and the conversions follow.
class ParameterListenerEngine : public StateMachineBase
{
public:
    ParameterListenerEngine (PreparedSettings settings,
                             juce::AudioProcessorValueTreeState& state,
                             Processor& processor);
    ~ParameterListenerEngine() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void onPrepare() override;
    void onRefreshAll() override;
    void onAudioBlock() override;

private:
    void selectRoutine();

    Processor* owner;
};

} // namespace tidewell
