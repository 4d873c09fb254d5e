#include "bridge/ParameterListenerEngine.h"

#include "core/ControlLaws.h"
#include "core/ParameterIds.h"
#include "dsp/ChorusEngine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tidewell
{

namespace
{
    constexpr int32_t stereoProcCode  = 0;
    constexpr int32_t chorusOnCode    = 300;
    constexpr int32_t chorusDepthCode = 301;
    constexpr int32_t chorusSpeedCode = 302;
    constexpr int32_t chorusMixCode   = 303;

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
      chorusOnValue (rawValue (state, ParameterIds::chorusOn)),
      depthValue (rawValue (state, ParameterIds::chorusDepth)),
      speedValue (rawValue (state, ParameterIds::chorusSpeed)),
      mixValue (rawValue (state, ParameterIds::chorusMix)),
      stereoProcValue (rawValue (state, ParameterIds::stereoProc)),
      engine (chorusEngine),
      selection (routineSelection),
      ready (readyGate)
{
    parameterCodes.emplace (ParameterIds::stereoProc, stereoProcCode);
    parameterCodes.emplace (ParameterIds::chorusOn, chorusOnCode);
    parameterCodes.emplace (ParameterIds::chorusDepth, chorusDepthCode);
    parameterCodes.emplace (ParameterIds::chorusSpeed, chorusSpeedCode);
    parameterCodes.emplace (ParameterIds::chorusMix, chorusMixCode);
}

ParameterListenerEngine::~ParameterListenerEngine() = default;

float ParameterListenerEngine::depthFor (float depth) noexcept  { return controlLaws::depthPercent (depth); }
float ParameterListenerEngine::rateFor (float speed) noexcept   { return controlLaws::lfoRateHz (speed); }
float ParameterListenerEngine::wetGainFor (float mix) noexcept  { return controlLaws::wetGain (mix); }

int32_t ParameterListenerEngine::modeFor (int32_t p, int32_t o) noexcept
{
    p = std::clamp (p, 0, 2);
    o = std::clamp (o, 0, 2);
    return modeTable[(size_t) (2 * p + o)];
}

// A host can hand a parameter a NaN or infinite normalised value, which the
// parameter stores unclamped. Such a value reads as 0, the minimum of every
// range, as a non-numeric value in a saved state does; the engine and the mode
// selection never see it.
float ParameterListenerEngine::valueOf (const std::atomic<float>* value) const noexcept
{
    const auto v = value->load();
    return std::isfinite (v) ? v : 0.0f;
}

void ParameterListenerEngine::parameterChanged (const juce::String& parameterID, float)
{
    const auto found = parameterCodes.find (parameterID);
    if (found == parameterCodes.end())
        return;

    const std::lock_guard<std::mutex> lock (notifyLock);

    if (! ready.load())
        return;

    switch (found->second)
    {
        case stereoProcCode:
        case chorusOnCode:
            // Dropped when the queue would have to grow and cannot: the routine
            // then stays until the next selection.
            controlQueue.enqueue (reselectRoutine);
            break;

        case chorusDepthCode:
            engine.depthControl.store (depthFor (valueOf (depthValue)));
            engine.refresh();
            break;

        case chorusSpeedCode:
            engine.rateControl.store (rateFor (valueOf (speedValue)));
            engine.refresh();
            break;

        case chorusMixCode:
            // The routines read wetGain per sample: no refresh.
            engine.wetGain.store (wetGainFor (valueOf (mixValue)));
            break;

        default:
            break;
    }
}

void ParameterListenerEngine::closeGate()
{
    const std::lock_guard<std::mutex> lock (notifyLock);
    ready.store (false);
}

ParameterListenerEngine::ModeInputs ParameterListenerEngine::readModeInputs() const noexcept
{
    // The switches only ever hold 0 or 1 (their range is snapped and clamped).
    const auto stereoProc = (int32_t) valueOf (stereoProcValue);
    const auto inputs = (int32_t) owner->getMainBusNumInputChannels();
    const auto processing = std::min (stereoProc + 1, inputs);
    const auto outputs = *preparedSettings.numChannels;

    if (valueOf (chorusOnValue) == 0.0f)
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
    // Under the notification lock: a notification for a newer value can then
    // only act after this refresh, never be overwritten by an older value read
    // here.
    const std::lock_guard<std::mutex> lock (notifyLock);

    selectRoutine();
    engine.wetGain.store (wetGainFor (valueOf (mixValue)));
    engine.rateControl.store (rateFor (valueOf (speedValue)));
    engine.refresh();
    engine.depthControl.store (depthFor (valueOf (depthValue)));
    engine.refresh();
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
