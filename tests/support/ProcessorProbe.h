#pragma once

// The tests' one look inside a Processor, beyond what the AudioProcessor
// interface shows: what its bridge has selected and prepared, and the engine
// controls the bridge writes. Read while no block and no parameter change
// runs, unless the test is about exactly that.

#include "dsp/ChannelRoutine.h"

#include <cstdint>

namespace tidewell
{

class Processor;
class StateMachineBase;

class ProcessorProbe
{
public:
    // The engine as the bridge has left it.
    struct Engine
    {
        float wetGain, depthControl, rateControl, feedbackControl;
        uint32_t sampleRate;    // the rate the buffers are prepared for
        int32_t preDelayLength; // samples in each pre-delay ring
    };

    static Engine engine (const Processor&);
    static ChannelRoutine routine (const Processor&);
    static bool ready (const Processor&);
    static double sampleRate (const Processor&);
    static int32_t numChannels (const Processor&);
    static StateMachineBase& bridge (Processor&);
    static const StateMachineBase& bridge (const Processor&);

    // Marks what a refresh rewrites: wet gain, depth and rate at -1, mode 1
    // and its routine selected, so that a test sees the refresh put them back.
    static void scribbleOverEngine (Processor&);
};

} // namespace tidewell
