/*
 * Sets up the listener base's two queues and ignores parameter changes by default.
 */
#include "bridge/StateMachineBase.h"

namespace tidewell
{

// Keeps only the address of state, which must outlive its use here.
StateMachineBase::StateMachineBase (PreparedSettings settings, juce::AudioProcessorValueTreeState& state)
    : preparedSettings (settings),
      parameters (&state),
      spareQueue (queueSizeHint),
      controlQueue (queueSizeHint)
{
}

StateMachineBase::~StateMachineBase() = default;

void StateMachineBase::parameterChanged (const juce::String&, float) {}

} // namespace tidewell
