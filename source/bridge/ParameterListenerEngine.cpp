#include "bridge/ParameterListenerEngine.h"

#include "core/ParameterIds.h"
#include "dsp/ChorusEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

namespace tidewell
{

namespace
{
namespace table = parameterTable;

constexpr size_t chorusOn = table::indexOf (ParameterIds::chorusOn);
constexpr size_t stereoProc = table::indexOf (ParameterIds::stereoProc);

// The row whose action code this is; table::count for none.
size_t rowOfCode (int32_t code) noexcept
{
    for (size_t i = 0; i < table::count; ++i)
        if (table::table[i].code == code)
            return i;
    return table::count;
}

// Stands in for a parameter the state does not have; reads as 0.
const std::atomic<float> absentValue { 0.0f };

const std::atomic<float>* rawValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* value = state.getRawParameterValue (id);
    jassert (value != nullptr);
    return value != nullptr ? value : &absentValue;
}

// Index 2 * p + o with p and o clamped to 0..2.
constexpr std::array<int32_t, 7> modeTable { 0, 0, 0, 1, 2, 1, 3 };
}

ParameterListenerEngine::ParameterListenerEngine (PreparedSettings settings,
                                                  juce::AudioProcessorValueTreeState& state,
                                                  const juce::AudioProcessor& processor,
                                                  ChorusEngine& chorusEngine,
                                                  RoutineSelection routineSelection,
                                                  std::atomic<bool>& readyGate)
    : StateMachineBase (settings, state),
      owner (&processor),
      values(),
      engine (chorusEngine),
      selection (routineSelection),
      ready (readyGate)
{
    for (size_t i = 0; i < table::count; ++i)
    {
        values[i] = rawValue (state, table::table[i].id);
        parameterCodes.emplace (table::table[i].id, table::table[i].code);
    }
}

ParameterListenerEngine::~ParameterListenerEngine() = default;

int32_t ParameterListenerEngine::modeFor (int32_t p, int32_t o) noexcept
{
    p = std::clamp (p, 0, 2);
    o = std::clamp (o, 0, 2);
    return modeTable[2 * (size_t) p + (size_t) o]; // both clamped to 0..2 above
}

// A host can hand a parameter a NaN or infinite normalised value, which the
// parameter stores unclamped. Such a value reads as 0, the minimum of every
// range, as a non-numeric value in a saved state does; the engine and the mode
// selection never see it.
float ParameterListenerEngine::valueOf (size_t index) const noexcept
{
    const auto v = values[index]->load();
    return std::isfinite (v) ? v : 0.0f;
}

// Notifications take no lock and never wait for one another. Each records
// what it asks for (a bit per numeric control, a count of messages 100) and
// then tries to take `acting`. The thread that holds it applies every request
// recorded so far, reading the values at that moment, and after letting go
// looks once more: a request recorded while it acted, by a notification that
// found `acting` taken and left, is applied by it or by the thread that took
// `acting` next. So controlQueue has one producer at a time, each message 100
// is posted once, and a value is always read after the change that asked for
// it, never overwritten by an older one (onRefreshAll takes `acting` too).
//
// `inFlight` counts a notification from before its look at `ready` to the
// end of its action. All of these operations are sequentially consistent:
// closeGate stores `ready` and then reads `inFlight`, a notification raises
// `inFlight` and then reads `ready`, so either the notification sees the gate
// closed or closeGate waits for it. Likewise a notification records and then
// tries `acting`, while the acting thread lets go and then looks at the
// requests, so no request is left behind. Every request is recorded by a
// thread in flight and handed only to threads in flight: once `inFlight` is 0
// after the gate closed, nothing is pending and nothing acts.
void ParameterListenerEngine::parameterChanged (const juce::String& parameterID, float)
{
    const auto found = parameterCodes.find (parameterID);
    if (found == parameterCodes.end())
        return;

    inFlight.fetch_add (1);

    if (ready.load())
    {
        // A code of no row does nothing. A switch asks for a routine
        // selection, any other parameter for its control.
        const auto row = rowOfCode (found->second);
        if (row < table::count)
        {
            if (table::table[row].drives == EngineControl::none)
                requestedReselects.fetch_add (1);
            else
                requestedControls.fetch_or (1u << row);
        }

        actOnRequests();
    }

    inFlight.fetch_sub (1);
}

void ParameterListenerEngine::actOnRequests() noexcept
{
    while (! acting.exchange (true))
    {
        applyRequests();
        acting.store (false);

        if (requestedReselects.load() == 0 && requestedControls.load() == 0)
            return;
    }
}

// Only while holding `acting`.
void ParameterListenerEngine::applyRequests() noexcept
{
    // Dropped when the queue would have to grow and cannot: the routine then
    // stays until the next selection.
    for (auto n = requestedReselects.exchange (0); n > 0; --n)
        controlQueue.enqueue (reselectRoutine);

    const auto controls = requestedControls.exchange (0);

    // The routines read the wet gain themselves: a refresh only for the
    // controls the voices take over on one.
    bool refresh = false;
    for (size_t i = 0; i < table::count; ++i)
        if ((controls & (1u << i)) != 0)
        {
            setControl (table::table[i], i);
            refresh = refresh || takenOverOnRefresh (table::table[i].drives);
        }

    if (refresh)
        engine.refresh();
}

void ParameterListenerEngine::setControl (const parameterTable::Parameter& parameter, size_t index) noexcept
{
    engine.control (parameter.drives).store (parameter.law (valueOf (index)));
}

void ParameterListenerEngine::closeGate()
{
    ready.store (false);

    while (inFlight.load() != 0)
        std::this_thread::yield();
}

ParameterListenerEngine::ModeInputs ParameterListenerEngine::readModeInputs() const noexcept
{
    // The switches only ever hold 0 or 1 (their range is snapped and clamped).
    const auto stereo = (int32_t) valueOf (stereoProc);
    const auto inputs = (int32_t) owner->getMainBusNumInputChannels();
    const auto processing = std::min (stereo + 1, inputs);
    const auto outputs = *preparedSettings.numChannels;

    if (valueOf (chorusOn) == 0.0f)
        return { 0, 0 };

    return { processing, outputs };
}

void ParameterListenerEngine::selectRoutine() noexcept
{
    const auto inputs = readModeInputs();
    selection.publish (modeFor (inputs.processingChannels, inputs.outputChannels));
}

void ParameterListenerEngine::onPrepare()
{
    selectRoutine();
    engine.prepare ((uint32_t) *preparedSettings.sampleRate);
}

void ParameterListenerEngine::onRefreshAll()
{
    // Holding `acting`: a notification for a newer value can then only act
    // after this refresh, never be overwritten by an older value read here.
    // Requests recorded meanwhile are applied on the way out. Counted in
    // flight, so that closeGate waits for it as for a notification.
    inFlight.fetch_add (1);
    while (acting.exchange (true))
        std::this_thread::yield();

    selectRoutine();
    for (size_t i = 0; i < table::count; ++i)
        if (table::table[i].drives != EngineControl::none)
            setControl (table::table[i], i);
    engine.refresh();

    applyRequests();
    acting.store (false);
    if (requestedReselects.load() != 0 || requestedControls.load() != 0)
        actOnRequests();

    inFlight.fetch_sub (1);
}

void ParameterListenerEngine::onAudioBlock()
{
    // One selection per message: a burst is not merged.
    int32_t message = 0;
    while (controlQueue.tryDequeue (message))
        if (message == reselectRoutine)
            selectRoutine();
}

} // namespace tidewell
