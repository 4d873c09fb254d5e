#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace tidewell
{

// What the bridge reads of the processor's last preparation.
struct PreparedSettings
{
    const double* sampleRate = nullptr;
    const int32_t* numChannels = nullptr;
};

// Generic parameter-listener base with a row of hooks for the processor to call.
// Placeholder: the control queues follow.
class StateMachineBase : public juce::AudioProcessorValueTreeState::Listener,
                         public juce::ValueTree::Listener
{
public:
    StateMachineBase (PreparedSettings settings, juce::AudioProcessorValueTreeState& state)
        : preparedSettings (settings), parameters (&state) {}

    ~StateMachineBase() override = default;

    void parameterChanged (const juce::String&, float) override {}

    virtual void onPrepare() {}
    virtual void onRefreshAll() {}
    virtual void onAudioBlock() {}
    virtual void onHook4() {}
    virtual void onHook5() {}
    virtual void onHook6() {}
    virtual void onHook7() {}
    virtual void onHook8() {}

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

protected:
    PreparedSettings preparedSettings;
    juce::AudioProcessorValueTreeState* parameters;
};

} // namespace tidewell
