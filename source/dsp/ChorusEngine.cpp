#include "dsp/ChorusEngine.h"

namespace tidewell
{

ChorusEngine::ChorusEngine (double currentSampleRate)
{
    const auto r0 = currentSampleRate > 0.0 ? (uint32_t) currentSampleRate : 44100u;
    prepare (r0);
}

void ChorusEngine::prepare (uint32_t newSampleRate)
{
    sampleRate = newSampleRate;
    refresh();
}

void ChorusEngine::refresh() {}

void ChorusEngine::copyFirstChannel (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || n <= 0)
        return;
    for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, buffer, 0, 0, n);
}

void ChorusEngine::processMono (juce::AudioBuffer<float>&) {}
void ChorusEngine::processMonoToStereo (juce::AudioBuffer<float>&) {}
void ChorusEngine::processStereo (juce::AudioBuffer<float>&) {}

} // namespace tidewell
