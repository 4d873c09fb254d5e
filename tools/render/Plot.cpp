/*
 * Condenses the input, output and delay readings of a render into one summary per pixel column,
 * then paints three stacked panels from those summaries as an image or PNG. Blocks arrive with
 * their sample position, which columnOf() turns into a column, so the memory for the envelopes
 * depends on the plot's width and not on the length of the audio. When drawsSamples() holds, the
 * raw samples are kept as well and drawn as a line instead of an envelope. Drawing is const and
 * reads what has been recorded so far, so the recording calls must come first. The panels share
 * one time axis, from zero to totalSamples, which keeps a moment at the same x in each of them.
 */
#include "render/Plot.h"

#include <algorithm>
#include <cmath>

namespace tidewell::render
{
namespace
{
namespace Colours
{
// Colours are 0xAARRGGBB and all fully opaque here; the drawing code calls withAlpha() where it
// wants something translucent.
const juce::Colour background { 0xff111318 };
const juce::Colour panel { 0xff1a1d24 };
const juce::Colour grid { 0xff2a2f3a };
const juce::Colour zeroLine { 0xff3a4150 };
const juce::Colour axisText { 0xff9aa3b2 };
const juce::Colour title { 0xffe6e9ef };
const juce::Colour subtitle { 0xffb8c0cc };
const juce::Colour input { 0xff5fb3f9 };
const juce::Colour outputLeft { 0xfff6a04d };
const juce::Colour outputRight { 0xfff25f8c };
const juce::Colour delay { 0xff7ee0a1 };
const juce::Colour clip { 0xffff4d4d };
}

// The left margin has to hold the axis labels, which are drawn from 52 to 12 pixels left of the
// panel.
constexpr int plotLeft = 96;
constexpr int plotRight = 40;
// Also the number of recorded columns: a column is painted one pixel wide at the panel's left edge
// plus its index, so the panels and the recorder must keep using the same width.
constexpr int plotWidth = PlotRecorder::width - plotLeft - plotRight;

juce::Font font (float size, bool bold = false)
{
    // Looked up once and kept, since listing the installed typefaces is slow and this runs for
    // nearly every label.
    static const juce::String family = [] {
        const auto names = juce::Font::findAllTypefaceNames();
        return names.contains ("DejaVu Sans") ? juce::String ("DejaVu Sans") : juce::Font::getDefaultSansSerifFontName();
    }();
    return juce::Font (family, size, bold ? juce::Font::bold : juce::Font::plain);
}

juce::String decibels (float peak)
{
    // Silence has no finite level: log10 (0) is minus infinity, so it gets a fixed text.
    if (peak <= 0.0f)
        return juce::String::fromUTF8 ("peak \xe2\x88\x92\xe2\x88\x9e dBFS");
    // A peak of 0.5 gives 20 * log10 (0.5) = -6.02, shown as 6.0 with the minus put in front by
    // hand. Levels between -0.05 and 0 round to 0.0 and go without the sign, so that no "minus
    // zero" appears.
    const auto db = 20.0 * std::log10 ((double) peak);
    auto text = juce::String (std::abs (db), 1);
    return "peak " + (db < -0.05 ? juce::String::fromUTF8 ("\xe2\x88\x92") : juce::String()) + text + " dBFS";
}

// A step of 1, 2 or 5 times a power of ten giving at most `maxTicks` ticks over `span`.
double niceStep (double span, int maxTicks)
{
    // Keeps log10 away from zero and negative spans; a step of 1 also lets a caller's loop
    // advance.
    if (span <= 0.0)
        return 1.0;
    // For a span of 10 and 12 ticks, raw is 0.833 and power is 0.1. The candidates 0.1, 0.2 and
    // 0.5 are too small, so the step becomes 1.
    const double raw = span / maxTicks;
    const double power = std::pow (10.0, std::floor (std::log10 (raw)));
    for (double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * power >= raw)
            return m * power;
    // Reached only if rounding in log10 or pow leaves even ten times the power just below raw.
    return 10.0 * power;
}

juce::String secondsLabel (double t, double step)
{
    // As many decimals as the step needs: 0.5 gives 1, 0.02 gives 2, and 1 or more gives 0. The
    // 1e-9 covers a step such as 0.1 whose logarithm comes out a hair below -1, which floor would
    // otherwise turn into -2 and a needless second decimal.
    const int decimals = std::max (0, (int) -std::floor (std::log10 (step) + 1e-9));
    return juce::String (t, decimals);
}

void drawPanelFrame (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (Colours::panel);
    g.fillRoundedRectangle (area.toFloat().expanded (6.0f, 4.0f), 6.0f);
}

// `seconds` must be above zero, as positions are divided by it. With `labels`, the 44 pixels below
// the area are used too: tick labels first, the unit beneath them.
void drawTimeGrid (juce::Graphics& g, juce::Rectangle<int> area, double seconds, bool labels)
{
    const double step = niceStep (seconds, 12);
    // The tolerance keeps the tick at the very end, which the error of repeated addition could
    // push just past `seconds`.
    for (double t = 0.0; t <= seconds + 1e-9; t += step)
    {
        const int x = area.getX() + (int) std::lround (t / seconds * area.getWidth());
        g.setColour (Colours::grid);
        g.fillRect (x, area.getY(), 1, area.getHeight());
        if (labels)
        {
            g.setColour (Colours::axisText);
            g.setFont (font (14.0f));
            g.drawText (secondsLabel (t, step), x - 40, area.getBottom() + 8, 80, 18, juce::Justification::centred);
        }
    }
    if (labels)
    {
        g.setColour (Colours::axisText);
        g.setFont (font (14.0f));
        g.drawText ("seconds", area.getRight() - 120, area.getBottom() + 26, 120, 18, juce::Justification::centredRight);
    }
}

// Uses the band from 34 to 12 pixels above the area, the left text in one half and the right text
// in the other.
void drawPanelTitle (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& left, const juce::String& right)
{
    g.setFont (font (17.0f, true));
    g.setColour (Colours::title);
    g.drawText (left, area.getX() - 4, area.getY() - 34, area.getWidth() / 2, 22, juce::Justification::centredLeft);
    g.setFont (font (15.0f));
    g.setColour (Colours::subtitle);
    g.drawText (right, area.getCentreX(), area.getY() - 34, area.getWidth() / 2 + 4, 22, juce::Justification::centredRight);
}
} // namespace

// An empty render counts as one sample, so that columnOf() and the sample spacing in drawLane()
// never divide by zero.
PlotRecorder::PlotRecorder (int inputChannels, int outputChannels, juce::int64 total, double rate)
    : columns (plotWidth),
      totalSamples (std::max<juce::int64> (total, 1)),
      sampleRate (rate),
      delays ((size_t) plotWidth)
{
    auto makeLanes = [this] (int n) {
        std::vector<Lane> lanes ((size_t) n);
        for (auto& lane : lanes)
        {
            lane.lows.assign ((size_t) columns, 0.0f);
            lane.highs.assign ((size_t) columns, 0.0f);
            lane.squares.assign ((size_t) columns, 0.0);
            lane.counts.assign ((size_t) columns, 0);
            // Room for the whole render at once, so appending in add() does not reallocate as long
            // as no more than totalSamples arrive.
            if (drawsSamples())
                lane.samples.reserve ((size_t) totalSamples);
        }
        return lanes;
    };
    inputLanes = makeLanes (inputChannels);
    outputLanes = makeLanes (outputChannels);
}

int PlotRecorder::columnOf (juce::int64 position) const noexcept
{
    // The product is 64-bit and the division rounds down. With 1000 columns and 48000 samples,
    // position 47 would fall in column 0 and 48 in column 1. Positions before the start or past
    // the end count towards the edge columns instead of indexing outside the lanes.
    return (int) std::clamp<juce::int64> (position * columns / totalSamples, 0, columns - 1);
}

void PlotRecorder::add (std::vector<Lane>& lanes, const juce::AudioBuffer<float>& block, int numChannels,
                        juce::int64 position, int numSamples)
{
    // Channels beyond the lanes made at construction are ignored; the block must hold at least as
    // many channels as are read here.
    for (int ch = 0; ch < std::min (numChannels, (int) lanes.size()); ++ch)
    {
        auto& lane = lanes[(size_t) ch];
        const float* data = block.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto column = (size_t) columnOf (position + i);
            const float s = data[i];
            // The first sample sets both bounds. Starting from the initial 0 would stretch a
            // column that holds just 0.3 to 0.5 down to the zero line.
            if (lane.counts[column] == 0)
                lane.lows[column] = lane.highs[column] = s;
            lane.lows[column] = std::min (lane.lows[column], s);
            lane.highs[column] = std::max (lane.highs[column], s);
            // Summed in double, because a long file puts very many small squares into one column;
            // drawLane() divides by the count to get the RMS.
            lane.squares[column] += (double) s * s;
            ++lane.counts[column];
            // Appends a sample only when it is the next one in order, so the index in `samples`
            // stays equal to the position. After a gap nothing more is stored until the missing
            // position arrives.
            if (drawsSamples() && position + i == (juce::int64) lane.samples.size())
                lane.samples.push_back (s);
            lane.peak = std::max (lane.peak, std::abs (s));
        }
        // Exactly 1.0 is still full scale and not over it. The peak never falls, so the flag
        // covers the whole lane.
        lane.clipped = lane.clipped || lane.peak > 1.0f;
    }
}

void PlotRecorder::addInput (const juce::AudioBuffer<float>& block, int numChannels, juce::int64 position, int numSamples)
{
    add (inputLanes, block, numChannels, position, numSamples);
}

void PlotRecorder::addOutput (const juce::AudioBuffer<float>& block, int numChannels, juce::int64 position, int numSamples)
{
    add (outputLanes, block, numChannels, position, numSamples);
}

// Readings should come in time order, since `last` is what the curve passes through. Columns that
// get no reading stay unseen, and drawDelay() bridges them.
void PlotRecorder::addDelay (juce::int64 position, float delayMs)
{
    auto& column = delays[(size_t) columnOf (position)];
    if (! column.seen)
        column.low = column.high = delayMs;
    column.low = std::min (column.low, delayMs);
    column.high = std::max (column.high, delayMs);
    column.last = delayMs;
    column.seen = true;
}

juce::String PlotRecorder::delayLabel (const PlotInfo& info) const
{
    if (info.voiceNote.isNotEmpty())
        return {};
    float lo = 0.0f, hi = 0.0f;
    bool any = false;
    for (const auto& column : delays)
        if (column.seen)
        {
            // The first column seen sets both ends, so the initial zeros never enter the range.
            // Columns spanning 7.2 to 9.0 and 8.0 to 21.4 give 7.2 to 21.4.
            lo = any ? std::min (lo, column.low) : column.low;
            hi = any ? std::max (hi, column.high) : column.high;
            any = true;
        }
    if (! any)
        return {};
    return "swept " + juce::String (lo, 1) + juce::String::fromUTF8 (" \xe2\x80\x93 ") + juce::String (hi, 1)
           + " ms at Depth " + juce::String (info.depth, 1) + ", whole file";
}

void PlotRecorder::drawHeader (juce::Graphics& g, const PlotInfo& info) const
{
    g.setColour (Colours::title);
    g.setFont (font (28.0f, true));
    g.drawText (JucePlugin_Name, plotLeft - 4, 18, 200, 34, juce::Justification::centredLeft);
    g.setColour (Colours::subtitle);
    g.setFont (font (20.0f));
    g.drawText (info.title, plotLeft + 150, 18, plotWidth - 150, 34, juce::Justification::centredLeft);
    g.setFont (font (16.0f));
    g.setColour (Colours::axisText);
    g.drawText (info.settings, plotLeft - 4, 56, plotWidth, 22, juce::Justification::centredLeft);
    g.drawText (info.details, plotLeft, 56, plotWidth, 22, juce::Justification::centredRight);
}

void PlotRecorder::drawLane (juce::Graphics& g, const Lane& lane, juce::Rectangle<int> laneArea, juce::Colour colour,
                             float halfHeight) const
{
    const float centre = (float) laneArea.getCentreY();
    // Pixels count downwards, hence the minus. The limit of 1.05 lets an overshoot show without
    // leaving the lane: at a lane height of 200, halfHeight is 90 and the furthest point is 94.5
    // pixels from the centre, of 100 available.
    auto yFor = [&] (float value) { return centre - juce::jlimit (-1.05f, 1.05f, value) * halfHeight; };

    if (drawsSamples())
    {
        // Few samples: a line through them, as a waveform editor shows it
        // zoomed in (an envelope of single samples would mirror each one).
        juce::Path line;
        // Pixels per sample, measured on the announced total: a lane that received fewer samples
        // ends early instead of being stretched. The 0.5 below puts each point in the middle of
        // its sample's slot.
        const double step = (double) laneArea.getWidth() / (double) totalSamples;
        for (size_t i = 0; i < lane.samples.size(); ++i)
        {
            const float x = (float) laneArea.getX() + (float) (((double) i + 0.5) * step);
            if (i == 0)
                line.startNewSubPath (x, yFor (lane.samples[i]));
            else
                line.lineTo (x, yFor (lane.samples[i]));
        }
        g.setColour (colour);
        g.strokePath (line, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    for (int x = 0; x < columns; ++x)
    {
        const auto column = (size_t) x;
        // No sample fell into this column, so there is nothing to draw and no count to divide the
        // squares by.
        if (lane.counts[column] == 0)
            continue;
        const float hi = juce::jlimit (-1.05f, 1.05f, lane.highs[column]);
        const float lo = juce::jlimit (-1.05f, 1.05f, lane.lows[column]);
        const float rms = (float) std::sqrt (lane.squares[column] / lane.counts[column]);
        const float px = (float) (laneArea.getX() + x);

        g.setColour (colour.withAlpha (0.45f));
        // At least one pixel high, so silence or a constant level still shows as a line.
        g.fillRect (px, centre - hi * halfHeight, 1.0f, std::max (1.0f, (hi - lo) * halfHeight));
        // The RMS band, kept inside the column's own range.
        const float r = std::min (rms, std::max (std::abs (hi), std::abs (lo)));
        // Example: a column from -0.2 to 0.8 with an RMS of 0.3 gets a band from -0.2 to 0.3.
        // Without the limits the band would stick out below the envelope.
        const float top = std::min (hi, r), bottom = std::max (lo, -r);
        g.setColour (colour);
        g.fillRect (px, centre - top * halfHeight, 1.0f, std::max (1.0f, (top - bottom) * halfHeight));

        // Tests the recorded extremes. The mark sits at the top of the lane for overshoots in
        // either direction.
        if (lane.highs[column] > 1.0f || lane.lows[column] < -1.0f)
        {
            g.setColour (Colours::clip);
            g.fillRect (px, (float) laneArea.getY() + 1.0f, 1.0f, 3.0f);
        }
    }
}

void PlotRecorder::drawWaveforms (juce::Graphics& g, const std::vector<Lane>& lanes, juce::Rectangle<int> area,
                                  bool isOutput) const
{
    // A total of 1 may stand for an empty render, and one sample is too short for a useful axis,
    // so both get a scale of one second.
    const double seconds = totalSamples > 1 ? (double) totalSamples / sampleRate : 1.0;
    drawPanelFrame (g, area);
    drawTimeGrid (g, area, seconds, true);

    const int n = (int) lanes.size();
    // Without lanes the empty frame and time grid remain, and the height is not divided by zero.
    if (n == 0)
        return;
    const int laneHeight = area.getHeight() / n;

    for (int ch = 0; ch < n; ++ch)
    {
        const auto& lane = lanes[(size_t) ch];
        const auto laneArea = juce::Rectangle<int> (area.getX(), area.getY() + ch * laneHeight, area.getWidth(), laneHeight);
        const float centre = (float) laneArea.getCentreY();
        // Room between stacked lanes, so their +1 and -1 labels do not meet.
        const float halfHeight = (float) laneHeight * (n > 1 ? 0.40f : 0.45f);

        // Amplitude grid: 0 and +-0.5 inside, +-1 at the edges.
        g.setColour (Colours::grid);
        for (float level : { -0.5f, 0.5f })
            g.fillRect ((float) area.getX(), centre - level * halfHeight, (float) area.getWidth(), 1.0f);
        g.setColour (Colours::zeroLine);
        g.fillRect ((float) area.getX(), centre, (float) area.getWidth(), 1.0f);
        // Cuts the time grid between two lanes; painted before this lane's waveform, so it does
        // not cover it.
        if (ch > 0)
        {
            g.setColour (Colours::background);
            g.fillRect (area.getX(), laneArea.getY() - 1, area.getWidth(), 2);
        }

        g.setColour (Colours::axisText);
        g.setFont (font (13.0f));
        for (auto [level, text] : { std::pair<float, const char*> { 1.0f, "+1" }, { 0.0f, "0" }, { -1.0f, "-1" } })
            g.drawText (text, area.getX() - 52, (int) (centre - level * halfHeight) - 8, 40, 16,
                        juce::Justification::centredRight);

        // Every output lane after the first takes the right channel's colour, as it takes the "R"
        // label below.
        const juce::Colour colour = ! isOutput ? Colours::input : (ch == 0 ? Colours::outputLeft : Colours::outputRight);
        drawLane (g, lane, laneArea, colour, halfHeight);

        const char* name = n == 1 ? "mono" : (ch == 0 ? "L" : "R");
        g.setColour (colour);
        g.setFont (font (14.0f, true));
        g.drawText (name, area.getX() + 8, laneArea.getY() + 6, 60, 18, juce::Justification::centredLeft);
        g.setColour (Colours::subtitle);
        g.setFont (font (13.0f));
        g.drawText (decibels (lane.peak) + (lane.clipped ? "  (over full scale)" : ""),
                    area.getRight() - 260, laneArea.getY() + 6, 252, 18, juce::Justification::centredRight);
    }
}

namespace
{
// Top of the delay scale; longer delays are drawn at the upper edge. As a multiple of 5 it puts
// the last grid line exactly on that edge.
constexpr float maxDelayMs = 35.0f;

// Where `ms` sits in the delay panel `area`.
float delayY (juce::Rectangle<int> area, float ms)
{
    // In a panel 210 pixels high one millisecond is 6 pixels, so 20 ms lies 120 pixels above the
    // bottom. The scale and the curve both go through here and so cannot drift apart.
    return (float) area.getBottom() - juce::jlimit (0.0f, maxDelayMs, ms) / maxDelayMs * (float) area.getHeight();
}

// The voice's sweep range (5 to 30 ms) shaded, and a line and label every 5 ms.
void drawDelayScale (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (Colours::delay.withAlpha (0.06f));
    // 30 ms lies above 5 ms and has the smaller y, so the height is the y of 5 ms minus that of 30
    // ms.
    g.fillRect (juce::Rectangle<float> ((float) area.getX(), delayY (area, 30.0f), (float) area.getWidth(),
                                        delayY (area, 5.0f) - delayY (area, 30.0f)));
    for (int ms = 0; ms <= (int) maxDelayMs; ms += 5)
    {
        const float y = delayY (area, (float) ms);
        g.setColour (Colours::grid);
        if (ms > 0)
            g.fillRect ((float) area.getX(), y, (float) area.getWidth(), 1.0f);
        g.setColour (Colours::axisText);
        g.setFont (font (13.0f));
        g.drawText (juce::String (ms), area.getX() - 52, (int) y - 8, 40, 16, juce::Justification::centredRight);
    }
}
} // namespace

void PlotRecorder::drawDelay (juce::Graphics& g, const PlotInfo& info, juce::Rectangle<int> area) const
{
    const double seconds = totalSamples > 1 ? (double) totalSamples / sampleRate : 1.0;
    drawPanelTitle (g, area, "Chorus delay time, left voice (ms)", delayLabel (info));
    drawPanelFrame (g, area);
    drawTimeGrid (g, area, seconds, true);

    auto yFor = [area] (float ms) { return delayY (area, ms); };
    drawDelayScale (g, area);

    const bool any = std::any_of (delays.begin(), delays.end(), [] (const DelayColumn& c) { return c.seen; });
    // The scale is already drawn at this point, so the message appears on an otherwise complete
    // panel. A voice note wins even when readings exist.
    if (info.voiceNote.isNotEmpty() || ! any)
    {
        g.setColour (Colours::subtitle);
        g.setFont (font (18.0f));
        g.drawText (info.voiceNote.isNotEmpty() ? info.voiceNote : "no audio rendered", area, juce::Justification::centred);
        return;
    }

    // Where a column holds several readings (a long file, a fast sweep) its
    // range is a band; the line joins the readings column by column.
    // The first reading comes at the end of the first block; the line starts
    // with it at time 0, so even a file of one block gets its line.
    // A file so long that most columns hold a sweep of their own is drawn as
    // the band of those sweeps alone: a line through them would only alias.
    const auto banded = std::count_if (delays.begin(), delays.end(),
                                       [] (const DelayColumn& c) { return c.seen && c.high - c.low > 0.05f; });
    // Measured against all columns, including those without a reading; exactly half still gets the
    // line.
    const bool onlyBands = banded * 2 > columns;
    juce::Path curve;
    bool started = false;
    for (int x = 0; x < columns; ++x)
    {
        const auto& column = delays[(size_t) x];
        if (! column.seen)
            continue;
        const float px = (float) (area.getX() + x);
        // 0.05 ms is about a third of a pixel at the panel height draw() uses, too little to show
        // beside the 2.2 pixel line.
        if (column.high - column.low > 0.05f)
        {
            g.setColour (Colours::delay.withAlpha (onlyBands ? 0.8f : 0.35f));
            g.fillRect (px, yFor (column.high), 1.0f, yFor (column.low) - yFor (column.high));
        }
        if (onlyBands)
            continue;
        if (! started)
            curve.startNewSubPath ((float) area.getX(), yFor (column.last));
        curve.lineTo (px, yFor (column.last));
        started = true;
    }
    // A wide faint stroke beneath the thin one gives the line a glow. Both come after the loop, so
    // they lie over the bands; with onlyBands the path is empty and neither draws anything.
    g.setColour (Colours::delay.withAlpha (0.25f));
    g.strokePath (curve, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (Colours::delay);
    g.strokePath (curve, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Image PlotRecorder::draw (const PlotInfo& info) const
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (Colours::background);
    drawHeader (g, info);

    auto layoutName = [] (size_t n) { return juce::String (n == 1 ? "mono" : "stereo"); };
    // The gaps between panels leave room for the axis text below one and the title above the next.
    // The input ends at 330 and its "seconds" label at 374, while the output's title starts at
    // 378. Moving or resizing a panel means checking these again, and the delay panel's axis text
    // reaches down to 972.
    const juce::Rectangle<int> inputArea (plotLeft, 130, plotWidth, 200);
    const juce::Rectangle<int> outputArea (plotLeft, 412, plotWidth, 220);
    const juce::Rectangle<int> delayArea (plotLeft, 718, plotWidth, 210);

    drawPanelTitle (g, inputArea, "Input", layoutName (inputLanes.size()));
    drawWaveforms (g, inputLanes, inputArea, false);
    drawPanelTitle (g, outputArea, "Output", layoutName (outputLanes.size()));
    drawWaveforms (g, outputLanes, outputArea, true);
    drawDelay (g, info, delayArea);
    return image;
}

juce::MemoryBlock PlotRecorder::drawPng (const PlotInfo& info) const
{
    juce::MemoryBlock png;
    juce::MemoryOutputStream stream (png, false);
    juce::PNGImageFormat().writeImageToStream (draw (info), stream);
    // Trims the block to the bytes actually written; the stream grows it in larger steps and is
    // still alive when the return value is formed.
    stream.flush();
    return png;
}

} // namespace tidewell::render
