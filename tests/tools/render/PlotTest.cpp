// The plot's drawing for files far shorter and far longer than its width.

#include "render/Plot.h"

#include <gtest/gtest.h>

#include <functional>

using tidewell::render::PlotInfo;
using tidewell::render::PlotRecorder;

namespace
{
// Panels as the plot lays them out: the input's lane centre and the delay panel.
constexpr int left = 96, right = 1600 - 40, inputCentre = 230, delayTop = 718, delayBottom = 928;

bool bluish (juce::Colour c) { return c.getBlue() - c.getRed() > 80; }                                       // the input's colour
bool greenish (juce::Colour c) { return c.getGreen() - c.getRed() > 50 && c.getGreen() - c.getBlue() > 25; } // the delay's

int count (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += matches (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

PlotInfo info()
{
    PlotInfo i;
    i.title = "test";
    i.depth = 4.0f;
    return i;
}
} // namespace

TEST (Plot, AShortFileIsAWaveformWithItsDelayLine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr int samples = 441; // 10 ms: one block, fewer samples than columns
    PlotRecorder plot (1, 1, samples, 44100.0);
    juce::AudioBuffer<float> block (1, samples);
    for (int i = 0; i < samples; ++i)
        block.setSample (0, i, 0.5f); // all above zero
    plot.addInput (block, 1, 0, samples);
    plot.addOutput (block, 1, 0, samples);
    plot.addDelay (samples, 12.0f);
    ASSERT_TRUE (plot.drawsSamples());

    const auto image = plot.draw (info());
    // A positive signal leaves nothing below the zero line (an envelope of
    // single samples drew each one mirrored).
    EXPECT_GT (count (image, { left + 10, inputCentre - 60, right - left - 20, 40 }, bluish), 1000);
    EXPECT_EQ (count (image, { left + 10, inputCentre + 6, right - left - 20, 90 }, bluish), 0);
    // One reading of the delay still makes a line across the panel.
    EXPECT_GT (count (image, { left, delayTop, 100, delayBottom - delayTop }, greenish), 50);
    EXPECT_GT (count (image, { right - 100, delayTop, 100, delayBottom - delayTop }, greenish), 50);
    EXPECT_TRUE (plot.delayLabel (info()).contains ("12.0"));
}

TEST (Plot, ALongFileShowsTheDelayOverAllOfItAndSaysSo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr double rate = 8000.0;
    constexpr juce::int64 samples = 8000 * 600; // ten minutes
    PlotRecorder plot (1, 1, samples, rate);
    EXPECT_FALSE (plot.drawsSamples());

    // A slow triangle from 5 to 15 ms, read at the end of every 512-sample block.
    for (juce::int64 end = 512; end <= samples; end += 512)
    {
        const double phase = std::fmod ((double) end / rate / 7.0, 1.0);
        plot.addDelay (end, (float) (5.0 + 20.0 * std::min (phase, 1.0 - phase)));
    }
    const auto image = plot.draw (info());
    const int panelHeight = delayBottom - delayTop;
    EXPECT_GT (count (image, { left, delayTop, 100, panelHeight }, greenish), 500);
    EXPECT_GT (count (image, { right - 100, delayTop, 100, panelHeight }, greenish), 500) << "the end of the file is drawn";

    const auto label = plot.delayLabel (info());
    EXPECT_TRUE (label.contains (juce::String::fromUTF8 ("swept 5.0 \xe2\x80\x93 15.0 ms"))) << label;
    EXPECT_TRUE (label.contains ("Depth 4.0")) << label;
    EXPECT_TRUE (label.contains ("whole file")) << label;

    PlotInfo off = info();
    off.voiceNote = "Chorus off: the voices do not run";
    EXPECT_EQ (plot.delayLabel (off), "");
}
