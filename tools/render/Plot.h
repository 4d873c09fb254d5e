#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tidewell::render
{

// Texts printed on the plot.
struct PlotInfo
{
    juce::String title;     // what went in and where it went
    juce::String settings;  // the parameter values in effect
    juce::String details;   // rate, layout, block size
    juce::String voiceNote; // shown instead of the delay curve when no voice ran
    float depth = 0.0f;     // the depth knob, which sets the delay's sweep
};

// Collects what the plot shows while a render runs (a min/max/RMS envelope
// per pixel column of every input and output channel, and the left voice's
// delay time per column, over the whole file), then draws it. Memory is fixed
// by the picture size, not by the length of the audio.
class PlotRecorder
{
public:
    static constexpr int width = 1600;
    static constexpr int height = 1000;

    PlotRecorder (int inputChannels, int outputChannels, juce::int64 totalSamples, double sampleRate);

    void addInput (const juce::AudioBuffer<float>& block, int numChannels, juce::int64 position, int numSamples);
    void addOutput (const juce::AudioBuffer<float>& block, int numChannels, juce::int64 position, int numSamples);

    // The voice's delay at `position`, the end of a block.
    void addDelay (juce::int64 position, float delayMs);

    juce::Image draw (const PlotInfo& info) const;

    // Encodes draw(info) as PNG.
    juce::MemoryBlock drawPng (const PlotInfo& info) const;

    // The delay panel's label: the range swept and the depth that sets it.
    juce::String delayLabel (const PlotInfo& info) const;

    // Fewer samples than columns: drawn as a line through the samples, not
    // as an envelope.
    bool drawsSamples() const noexcept { return totalSamples < columns * 2; }

private:
    struct Lane
    {
        std::vector<float> lows, highs;
        std::vector<double> squares;
        std::vector<int> counts;
        std::vector<float> samples; // every sample, when drawsSamples()
        float peak = 0.0f;
        bool clipped = false;
    };

    // The delay over one column: its range and the value last seen.
    struct DelayColumn
    {
        float low = 0.0f, high = 0.0f, last = 0.0f;
        bool seen = false;
    };

    void add (std::vector<Lane>& lanes, const juce::AudioBuffer<float>& block, int numChannels,
              juce::int64 position, int numSamples);
    int columnOf (juce::int64 position) const noexcept;

    void drawHeader (juce::Graphics& g, const PlotInfo& info) const;
    void drawWaveforms (juce::Graphics& g, const std::vector<Lane>& lanes, juce::Rectangle<int> area, bool isOutput) const;
    void drawLane (juce::Graphics& g, const Lane& lane, juce::Rectangle<int> laneArea, juce::Colour colour,
                   float halfHeight) const;
    void drawDelay (juce::Graphics& g, const PlotInfo& info, juce::Rectangle<int> area) const;

    int columns;
    juce::int64 totalSamples;
    double sampleRate;
    std::vector<Lane> inputLanes, outputLanes;
    std::vector<DelayColumn> delays;
};

} // namespace tidewell::render
