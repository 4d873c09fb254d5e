#pragma once

#include "core/SavedState.h"
#include "dsp/ChannelRoutine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tidewell
{

class ChorusEngine;
class ParameterListenerEngine;

// The plug-in instance: owns the parameters, the chorus engine and the
// parameter bridge, and hands each audio block to the selected routine.
// Its fields are its own: the bridge is handed what it drives, the editor and
// the tools use the AudioProcessor interface and the accessors below.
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

    // The parameters by ID: the editor's attachments, tools that set values.
    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    const juce::AudioProcessorValueTreeState& getParameterState() const noexcept { return parameters; }

    // For a display of the running effect, read between blocks on the audio
    // thread (or while none runs): the mode 0..3 of the routine the next block
    // runs, and the left voice's current delay in milliseconds.
    int32_t getProcessingMode() const noexcept { return currentMode; }
    float getLeftVoiceDelayMs() const noexcept;

private:
    friend class ProcessorProbe; // the tests' one look inside (tests/support)

    // Clears `ready` once no parameter notification is still acting.
    void closeNotificationGate();

    double sampleRate = 0.0;
    int32_t numChannels = 0;
    std::unique_ptr<ChorusEngine> engine;    // never null; a pointer so this header needs no DSP
    ChannelRoutine currentRoutine = nullptr; // copyFirstChannel from construction on
    int32_t currentMode = 0;
    std::unique_ptr<ParameterListenerEngine> stateMachine;
    juce::AudioProcessorValueTreeState parameters;
    std::atomic<bool> ready { false };

    SavedState savedState; // what a restored block holds beyond the parameter state

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace tidewell
