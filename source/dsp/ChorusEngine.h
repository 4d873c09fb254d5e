#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace tidewell
{

// Two-voice chorus with its four channel routines. Placeholder: only the
// routine interface and the controls; the signal path follows.
class ChorusEngine
{
public:
    explicit ChorusEngine (double currentSampleRate = 0.0);

    void prepare (uint32_t newSampleRate);
    void refresh();

    void copyFirstChannel (juce::AudioBuffer<float>& buffer);
    void processMono (juce::AudioBuffer<float>& buffer);
    void processMonoToStereo (juce::AudioBuffer<float>& buffer);
    void processStereo (juce::AudioBuffer<float>& buffer);

    std::atomic<float> wetGain { 0.75f };
    std::atomic<float> depthControl { 50.0f };
    std::atomic<float> rateControl { 0.0f };
    std::atomic<float> feedbackControl { 0.0f };
    uint32_t sampleRate = 0;
};

// One of the engine's four routines; the processor runs the selected one per block.
using ChannelRoutine = void (ChorusEngine::*) (juce::AudioBuffer<float>&);

} // namespace tidewell
