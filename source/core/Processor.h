#pragma once

#include "bridge/StateMachineBase.h"
#include "core/SavedState.h"
#include "dsp/ChorusEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tidewell
{

// The plug-in instance: owns the parameters, the chorus engine and the
// parameter bridge, and hands each audio block to the selected routine.
class Processor : public juce::AudioProcessor
{
public:
    Processor();
    ~Processor() override;

    const juce::String getName() const override;

    // Host thread, inside no block; also the audio thread before a block
    // longer than any prepared for.
    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    // Audio thread.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    double sampleRate = 0.0;
    int32_t numChannels = 0;
    ChorusEngine engine;
    ChannelRoutine currentRoutine = &ChorusEngine::copyFirstChannel;
    int32_t currentMode = 0;
    std::unique_ptr<StateMachineBase> stateMachine;
    juce::AudioProcessorValueTreeState parameters;
    std::atomic<bool> ready { false };

private:
    // Clears `ready` once no parameter notification is still acting.
    void closeNotificationGate();

    SavedState savedState;   // what a restored block holds beyond the parameter state

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace tidewell
