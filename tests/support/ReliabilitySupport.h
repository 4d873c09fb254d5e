#pragma once

#include "HostDriving.h"
#include "ProcessorProbe.h"
#include "core/ParameterIds.h"
#include "core/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

// Small helpers shared by the reliability tests: layouts, parameter writes in
// plain units, deterministic test signals and finiteness checks.
namespace reliability
{

using tidewell::ProcessorProbe;
using testsupport::channelSet;
using testsupport::layout;
using testsupport::setPlain;

// Chorus on with every knob at a value that keeps the voices audibly busy.
inline void setBusySettings (tidewell::Processor& p, float stereo = 1.0f)
{
    setPlain (p, tidewell::ParameterIds::chorusOn, 1.0f);
    setPlain (p, tidewell::ParameterIds::chorusDepth, 10.0f);
    setPlain (p, tidewell::ParameterIds::chorusSpeed, 10.0f);
    setPlain (p, tidewell::ParameterIds::chorusMix, 10.0f);
    setPlain (p, tidewell::ParameterIds::stereoProc, stereo);
}

inline std::unique_ptr<tidewell::Processor> makePrepared (int inputs, int outputs, double rate, int block)
{
    auto p = std::make_unique<tidewell::Processor>();
    p->setBusesLayout (layout (inputs, outputs));
    p->prepareToPlay (rate, block);
    return p;
}

// Deterministic pseudo-random samples in [-amplitude, amplitude].
inline void fillNoise (juce::AudioBuffer<float>& buffer, uint32_t seed, float amplitude = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, dist (rng));
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer, int channels = -1)
{
    const int n = channels < 0 ? buffer.getNumChannels() : juce::jmin (channels, buffer.getNumChannels());
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Index of the last non-finite sample over the given channels, -1 when all are finite.
inline int lastNonFinite (const juce::AudioBuffer<float>& buffer, int channels)
{
    int last = -1;
    for (int c = 0; c < juce::jmin (channels, buffer.getNumChannels()); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                last = juce::jmax (last, i);
    return last;
}

inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

} // namespace reliability
