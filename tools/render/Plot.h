#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tidewell::render
{

// Texts printed on the plot.
struct PlotInfo
{
    juce::String title;       // what went in and where it went
    juce::String settings;    // the parameter values in effect
    juce::String details;     // rate, layout, block size
    juce::String voiceNote;   // shown instead of the delay curve when no voice ran
    float depth = 0.0f;       // the depth knob, which sets the delay's sweep
};

// Collects what the plot shows while a render runs (a min/max/RMS envelope
// per pixel column of every input and output channel, and the left voice's
// delay time after each block over the first seconds), then draws it.
// Memory is fixed by the picture size, not by the length of the audio.
class PlotRecorder
{
public:
    static constexpr int width = 1600;
    static constexpr int height = 1000;

    PlotRecorder (int inputChannels, int outputChannels, juce::int64 totalSamples, double sampleRate);

    void addInput (const juce::AudioBuffer<float>& block, int numChannels, juce::int64 position, int numSamples);
    void addOutput (const juce::AudioBuffer<float>& block, int numChannels, juce::int64 position, int numSamples);

    // The delay of the last tick, at the end of the block that ended at `position`.
    void addDelay (juce::int64 position, float delayMs);
    bool wantsDelayAt (juce::int64 position) const noexcept { return position <= delayWindowSamples; }

    juce::Image draw (const PlotInfo& info) const;

    // Encodes draw(info) as PNG.
    juce::MemoryBlock drawPng (const PlotInfo& info) const;

private:
    struct Lane
    {
        std::vector<float> lows, highs;
        std::vector<double> squares;
        std::vector<int> counts;
        float peak = 0.0f;
        bool clipped = false;
    };

    void add (std::vector<Lane>& lanes, const juce::AudioBuffer<float>& block, int numChannels,
              juce::int64 position, int numSamples);

    int columns;
    juce::int64 totalSamples;
    double sampleRate;
    juce::int64 delayWindowSamples;
    std::vector<Lane> inputLanes, outputLanes;
    std::vector<std::pair<double, float>> delayPoints;   // (seconds, ms)
    juce::int64 lastDelayPosition = 0;
};

} // namespace tidewell::render
