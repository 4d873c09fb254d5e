#pragma once

#include "bridge/RoutineSelection.h"
#include "bridge/StateMachineBase.h"
#include "core/ParameterTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>

namespace tidewell
{

class ChorusEngine;

// Turns parameter changes into engine controls and routine selections, for
// every parameter of the table as its row says: its action code, the engine
// control it drives and the law to that control's units. Numeric values reach
// the engine through its atomics at once; routine changes are posted to
// controlQueue and applied by the audio thread at the start of the next block.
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
    void setControl (const parameterTable::Parameter& parameter, size_t index) noexcept;
    float valueOf (size_t index) const noexcept;

    const juce::AudioProcessor* owner; // read for its main input bus only
    std::map<juce::String, int32_t> parameterCodes;

    // Current plain values, as getRawParameterValue gives them, in table
    // order; looked up once so the audio thread does no string search.
    std::array<const std::atomic<float>*, parameterTable::count> values;

    ChorusEngine& engine;
    RoutineSelection selection;
    std::atomic<bool>& ready; // the processor's gate: notifications act only while it is open

    // What notifications have asked for and not yet had applied: one bit per
    // numeric control (bit i for row i of the table), one count per message
    // 100. Applied only by the thread that holds `acting`, which is the one
    // producer of controlQueue.
    static_assert (parameterTable::count <= 32, "one request bit per parameter");
    std::atomic<uint32_t> requestedControls { 0 };
    std::atomic<uint32_t> requestedReselects { 0 };
    std::atomic<bool> acting { false };

    // Notifications (and refreshes) between their look at `ready` and the end
    // of their action; closeGate waits for it to reach 0. Never touched by
    // onAudioBlock.
    std::atomic<uint32_t> inFlight { 0 };
};

} // namespace tidewell
