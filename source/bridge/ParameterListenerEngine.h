#pragma once

#include "bridge/RoutineSelection.h"
#include "bridge/StateMachineBase.h"

#include <atomic>
#include <cstdint>
#include <map>

namespace tidewell
{

class ChorusEngine;

// Turns parameter changes into engine controls and routine selections.
// Numeric values reach the engine through its atomics at once; routine
// changes are posted to controlQueue and applied by the audio thread at the
// start of the next block.
//
// It is given exactly what it drives: the engine, the processor's routine
// selection and the processor's ready gate; of the processor itself it reads
// only the main input bus, through the AudioProcessor interface.
class ParameterListenerEngine : public StateMachineBase
{
public:
    ParameterListenerEngine (PreparedSettings settings,
                             juce::AudioProcessorValueTreeState& state,
                             const juce::AudioProcessor& processor,
                             ChorusEngine& chorusEngine,
                             RoutineSelection routineSelection,
                             std::atomic<bool>& readyGate);
    ~ParameterListenerEngine() override;

    // Any thread that changes a parameter (host automation, the audio thread
    // inside a process call, message thread), possibly two at once. Ignored
    // while the ready gate is closed. Takes no lock and never waits.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void onPrepare() override;    // processing suspended
    void onRefreshAll() override; // processing suspended
    void onAudioBlock() override; // audio thread: drains controlQueue

    // Closes the ready gate, returning once no notification is still acting
    // on the engine or the queue. Any non-audio thread (and the audio thread
    // inside a prepareToPlay); yields while a notification is in flight.
    void closeGate();

    // The only message: select the channel routine again.
    static constexpr int32_t reselectRoutine = 100;

    // Parameter value -> engine control.
    static float depthFor (float depthValue) noexcept; // %: value * 10, single precision
    static float rateFor (float speedValue) noexcept;  // Hz: value * 0.498 + 0.02, in double
    static float wetGainFor (float mixValue) noexcept; // value * 0.075, in double

    // Mode 0..3 for the clamped (processing channels, output channels) pair.
    static int32_t modeFor (int32_t processingChannels, int32_t outputChannels) noexcept;

private:
    struct ModeInputs
    {
        int32_t processingChannels;
        int32_t outputChannels;
    };

    ModeInputs readModeInputs() const noexcept;
    void selectRoutine() noexcept;
    void actOnRequests() noexcept;
    void applyRequests() noexcept;
    float valueOf (const std::atomic<float>* value) const noexcept;

    const juce::AudioProcessor* owner; // read for its main input bus only
    std::map<juce::String, int32_t> parameterCodes;

    // Current plain values, as getRawParameterValue gives them; looked up
    // once so the audio thread does no string search.
    const std::atomic<float>* chorusOnValue;
    const std::atomic<float>* depthValue;
    const std::atomic<float>* speedValue;
    const std::atomic<float>* mixValue;
    const std::atomic<float>* stereoProcValue;

    ChorusEngine& engine;
    RoutineSelection selection;
    std::atomic<bool>& ready; // the processor's gate: notifications act only while it is open

    // What notifications have asked for and not yet had applied: one bit per
    // numeric control, one count per message 100. Applied only by the thread
    // that holds `acting`, which is the one producer of controlQueue.
    enum : uint32_t
    {
        depthRequested = 1,
        speedRequested = 2,
        mixRequested = 4
    };
    std::atomic<uint32_t> requestedControls { 0 };
    std::atomic<uint32_t> requestedReselects { 0 };
    std::atomic<bool> acting { false };

    // Notifications (and refreshes) between their look at `ready` and the end
    // of their action; closeGate waits for it to reach 0. Never touched by
    // onAudioBlock.
    std::atomic<uint32_t> inFlight { 0 };
};

} // namespace tidewell
