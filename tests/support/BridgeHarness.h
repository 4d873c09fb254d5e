#pragma once

// Helpers for tests that drive the real Processor as a host would.

#include "HostDriving.h"
#include "ProcessorProbe.h"
#include "bridge/StateMachineBase.h"
#include "core/ParameterIds.h"
#include "core/Processor.h"
#include "dsp/ChorusEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>

namespace bridgetest
{
using tidewell::ChannelRoutine;
using tidewell::ChorusEngine;
using tidewell::Processor;
using tidewell::ProcessorProbe;
namespace Ids = tidewell::ParameterIds;

using testsupport::layout;
using testsupport::setPlain;

inline float plain (const Processor& p, const char* id)
{
    return p.getParameterState().getRawParameterValue (id)->load();
}

// One block through processBlock, with as many channels as the host would
// pass (the larger of the two channel counts).
inline void runBlock (Processor& p, int samples = 32)
{
    const auto channels = std::max ({ p.getTotalNumInputChannels(), p.getTotalNumOutputChannels(), 1 });
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Messages waiting in the bridge's control queue (only while no block runs).
inline int queuedMessages (const Processor& p)
{
    int count = 0;
    ProcessorProbe::bridge (p).getControlQueue().visitBlocks ([&] (const auto& block) {
        count += (int) ((block.tail.load() - block.front.load()) & block.sizeMask);
    });
    return count;
}

inline ChannelRoutine routineOfMode (int mode)
{
    static const std::array<ChannelRoutine, 4> routines { &ChorusEngine::copyFirstChannel,
                                                          &ChorusEngine::processMono,
                                                          &ChorusEngine::processMonoToStereo,
                                                          &ChorusEngine::processStereo };
    return routines.at ((size_t) mode);
}

// The mode a processor should be in, spelled out case by case.
inline int expectedMode (int inputs, int outputs, bool chorusOn, bool stereoProc)
{
    if (! chorusOn || inputs == 0)
        return 0;
    const bool bothInputs = stereoProc && inputs >= 2;
    if (outputs == 0)
        return bothInputs ? 2 : 0;
    if (outputs == 1)
        return 1;
    return bothInputs ? 3 : 2;
}

} // namespace bridgetest
