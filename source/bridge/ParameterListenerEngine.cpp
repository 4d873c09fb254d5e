#include "bridge/ParameterListenerEngine.h"

#include "core/Processor.h"

namespace tidewell
{

ParameterListenerEngine::ParameterListenerEngine (PreparedSettings settings,
                                                  juce::AudioProcessorValueTreeState& state,
                                                  Processor& processor)
    : StateMachineBase (settings, state), owner (&processor)
{
}

ParameterListenerEngine::~ParameterListenerEngine() = default;

void ParameterListenerEngine::parameterChanged (const juce::String&, float) {}

void ParameterListenerEngine::onPrepare()
{
    selectRoutine();
    owner->engine.prepare ((uint32_t) *preparedSettings.sampleRate);
}

void ParameterListenerEngine::onRefreshAll() { selectRoutine(); }

void ParameterListenerEngine::onAudioBlock() {}

void ParameterListenerEngine::selectRoutine()
{
    owner->currentMode = 0;
    owner->currentRoutine = &ChorusEngine::copyFirstChannel;
}

} // namespace tidewell
