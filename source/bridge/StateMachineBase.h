#pragma once

#include "bridge/ControlQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace tidewell
{

// What the bridge reads of the processor's last preparation: a read-only view
// of the processor's own two fields, and the bridge's only way to them.
struct PreparedSettings
{
    const double* sampleRate = nullptr;
    const int32_t* numChannels = nullptr;
};

// Generic parameter-listener base: the message queues and a row of hooks for
// the processor to call. Every hook does nothing here.
class StateMachineBase : public juce::AudioProcessorValueTreeState::Listener,
                         public juce::ValueTree::Listener
{
public:
    // Throws std::bad_alloc when a queue's first block cannot be allocated.
    StateMachineBase (PreparedSettings settings, juce::AudioProcessorValueTreeState& state);
    ~StateMachineBase() override;

    // Any thread that changes a parameter.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Host thread, processing suspended: routine and engine for a new preparation.
    virtual void onPrepare() {}
    // Host thread, processing suspended: re-apply every parameter.
    virtual void onRefreshAll() {}
    // Audio thread, first thing in every block.
    virtual void onAudioBlock() {}

    // Further hooks; nothing calls or overrides them.
    virtual void onRelease() {}
    virtual void onReset() {}
    virtual void onBypassChanged() {}
    virtual void onLayoutChanged() {}
    virtual void onIdle() {}

    // The bridge is never registered with a tree.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    // Read-only view of the control queue, for tests and diagnostics (only
    // while neither side of the queue is running).
    const ControlQueue<int32_t>& getControlQueue() const noexcept { return controlQueue; }

    StateMachineBase (const StateMachineBase&) = delete;
    StateMachineBase& operator= (const StateMachineBase&) = delete;

protected:
    static constexpr std::size_t queueSizeHint = 15;

    PreparedSettings preparedSettings;
    juce::AudioProcessorValueTreeState* parameters;
    ControlQueue<int32_t> spareQueue;   // created and destroyed with the bridge; unused
    ControlQueue<int32_t> controlQueue; // parameter notifications -> audio thread
};

} // namespace tidewell
