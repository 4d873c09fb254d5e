#pragma once

#include "HostDriving.h"
#include "ProcessorProbe.h"
#include "core/ParameterIds.h"
#include "core/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Shared pieces of the fuzz targets. A failed check prints what broke and
// aborts, which libFuzzer reports as a crash with the reproducing input.
namespace fuzzsupport
{

using tidewell::ProcessorProbe;

#define FUZZ_CHECK(condition, message)                                              \
    do {                                                                            \
        if (! (condition))                                                          \
        {                                                                           \
            std::fprintf (stderr, "fuzz check failed: %s (%s) at %s:%d\n", message, \
                          #condition, __FILE__, __LINE__);                          \
            std::abort();                                                           \
        }                                                                           \
    }                                                                               \
    while (false)

// One JUCE message manager for the whole run: parameters expect one.
inline void initialiseJuce()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

// JUCE pools the text of every identifier a tree is given and drops the
// unused ones only when its approximate clock, which nothing advances without
// a message loop, says 30 s have passed: in a fuzz run, never. The names of
// fuzz inputs then piled up in the pool's sorted array, and every new one
// moved more of it, until the state targets ran at half their speed within a
// minute. Worse, an input that pooled a new name ended with more allocations
// than frees, and libFuzzer ran it again to look for a leak. A target makes
// one of these at the start of each input, before any tree: when the input
// ends (its trees gone), the names only it used are dropped, as a host's
// running clock would drop them, and the pool stays a few dozen names long.
struct PooledNamesCollector
{
    PooledNamesCollector() = default;
    PooledNamesCollector (const PooledNamesCollector&) = delete;
    PooledNamesCollector& operator= (const PooledNamesCollector&) = delete;
    ~PooledNamesCollector() { juce::StringPool::getGlobalPool().garbageCollect(); }
};

// Every 1024 inputs: for a target whose inputs run too long for the above.
inline void collectPooledNames()
{
    static unsigned inputs = 0;
    if ((++inputs & 1023u) == 0)
        juce::StringPool::getGlobalPool().garbageCollect();
}

using testsupport::channelSet;
using testsupport::layout;

// Every parameter's normalised and plain value must be in range, and the
// engine's controls finite. JUCE's parameter keeps a NaN that a host sends
// (its clamp lets NaN through) and the bridge then reads it as 0: with
// `hostMaySendNaN` a NaN is allowed in the parameter, never in the engine.
inline void checkParameters (tidewell::Processor& p, bool hostMaySendNaN = false)
{
    for (auto* id : tidewell::ParameterIds::all)
    {
        auto* parameter = p.getParameterState().getParameter (id);
        FUZZ_CHECK (parameter != nullptr, id);
        const float normalised = parameter->getValue();
        FUZZ_CHECK ((hostMaySendNaN && std::isnan (normalised)) || (normalised >= 0.0f && normalised <= 1.0f), id);

        const float plain = p.getParameterState().getRawParameterValue (id)->load();
        const auto& range = p.getParameterState().getParameterRange (id);
        FUZZ_CHECK ((hostMaySendNaN && std::isnan (plain)) || (plain >= range.start && plain <= range.end), id);
    }

    FUZZ_CHECK (std::isfinite (ProcessorProbe::engine (p).wetGain), "wet gain not finite");
    FUZZ_CHECK (std::isfinite (ProcessorProbe::engine (p).depthControl), "depth not finite");
    FUZZ_CHECK (std::isfinite (ProcessorProbe::engine (p).rateControl), "rate not finite");
}

// Through the channel pointers: getSample, called for every sample of blocks
// up to 8 channels of 8192, was a good part of what a host-call input cost.
// Without coverage: the per-sample loop of a check tells the fuzzer nothing
// about the product, and its comparison hooks cost more than the check.
__attribute__ ((no_sanitize ("coverage"))) inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }
    return true;
}

} // namespace fuzzsupport
