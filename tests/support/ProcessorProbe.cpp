/*
 * Copies engine and routine values straight out of a Processor's members without taking a lock,
 * hands out its bridge by reference, and can overwrite part of that state for tests.
 */
#include "ProcessorProbe.h"

#include "bridge/ParameterListenerEngine.h"
#include "bridge/RoutineSelection.h"
#include "core/Processor.h"
#include "dsp/ChorusEngine.h"

namespace tidewell
{

ProcessorProbe::Engine ProcessorProbe::engine (const Processor& p)
{
    const auto& e = *p.engine;
    // The four controls are loaded one after another, so a parameter change in between can mix old
    // and new values.
    return { e.wetGain.load(), e.depthControl.load(), e.rateControl.load(), e.feedbackControl.load(),
             e.sampleRate, e.preDelayLeft.length };
}

ChannelRoutine ProcessorProbe::routine (const Processor& p) { return p.currentRoutine; }
bool ProcessorProbe::ready (const Processor& p) { return p.ready.load(); }
double ProcessorProbe::sampleRate (const Processor& p) { return p.sampleRate; }
int32_t ProcessorProbe::numChannels (const Processor& p) { return p.numChannels; }
StateMachineBase& ProcessorProbe::bridge (Processor& p) { return *p.stateMachine; }
const StateMachineBase& ProcessorProbe::bridge (const Processor& p) { return *p.stateMachine; }

void ProcessorProbe::scribbleOverEngine (Processor& p)
{
    // The feedback control keeps its value, so a later check of it shows nothing about the
    // refresh.
    p.engine->wetGain = -1.0f;
    p.engine->depthControl = -1.0f;
    p.engine->rateControl = -1.0f;
    RoutineSelection { p.currentRoutine, p.currentMode }.publish (1);
}

} // namespace tidewell
