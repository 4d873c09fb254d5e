// jalv, a host that knows the plug-in only by its control ports, with every
// value given on its command line (-c symbol=value): the stereo LV2's outputs,
// recorded under a dummy JACK server together with the clicks going in
// (tests/host/real_hosts.sh jalv-record), must equal the renderer's at those
// values on the same clicks, at any speed. jack_rec writes 32-bit integer
// samples, so "equal" is within that rounding: 1e-6, where a value or a
// lead-in one cycle off is thousands of times further away.
//
// The plug-in runs in jalv for a whole number of JACK cycles before the
// recording starts, on silence, and its LFO moves all the while. So the
// renderer is given the recorded clicks with silence in front, and the test
// finds how many cycles of it make the two equal.

#include "RenderTestSupport.h"
#include "render/Renderer.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>

namespace
{
using rendertest::TempDir;

constexpr double sampleRate = 48000.0;
constexpr int jackPeriod = 256; // real_hosts.sh starts JACK with it
constexpr float rounding = 1.0e-6f;

struct Case
{
    const char* label;
    const char* controls; // jalv -c arguments, space-separated
    float on, depth, speed, mix, stereo;
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.label; }

const Case cases[] {
    { "Moving", "chorus_on=1 chorus_depth=4 chorus_speed=1.2 chorus_mix=6 stereo_proc=1", 1, 4, 1.2f, 6, 1 },
    { "FastMono", "chorus_on=1 chorus_depth=8.5 chorus_speed=7 chorus_mix=3 stereo_proc=0", 1, 8.5f, 7, 3, 0 },
    { "Still", "chorus_on=1 chorus_depth=9 chorus_speed=0 chorus_mix=10 stereo_proc=1", 1, 9, 0, 10, 1 },
};

juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const Case& c)
{
    tidewell::render::ParameterChoice values;
    values[tidewell::ParameterIds::chorusOn] = c.on;
    values[tidewell::ParameterIds::chorusDepth] = c.depth;
    values[tidewell::ParameterIds::chorusSpeed] = c.speed;
    values[tidewell::ParameterIds::chorusMix] = c.mix;
    values[tidewell::ParameterIds::stereoProc] = c.stereo;
    auto processor = tidewell::render::createConfiguredProcessor ({ 2, 2 }, nullptr, values);
    auto source = tidewell::render::makeBufferSource (input, sampleRate, "jalv clicks");
    return tidewell::render::renderToBuffer (*processor, *source, 512, false);
}

// The recorded clicks (left) and silence (right), with `leadIn` samples of
// silence in front, and only the first `length` samples of the recording.
juce::AudioBuffer<float> clicksWithLeadIn (const juce::AudioBuffer<float>& recording, int leadIn, int length)
{
    juce::AudioBuffer<float> input (2, leadIn + length);
    input.clear();
    input.copyFrom (0, leadIn, recording, 0, 0, length);
    return input;
}

// The largest difference between the recorded outputs (channels 1 and 2 of
// the recording) and `rendered` from `leadIn` on, over `length` samples.
float largestDifference (const juce::AudioBuffer<float>& recording, const juce::AudioBuffer<float>& rendered, int leadIn, int length)
{
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            largest = std::max (largest, std::abs (recording.getSample (ch + 1, i) - rendered.getSample (ch, leadIn + i)));
    return largest;
}

class JalvValues : public ::testing::TestWithParam<Case>
{
protected:
    static void SetUpTestSuite() { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { gui.reset(); }
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

TEST_P (JalvValues, OutputsEqualTheRendererAtTheValuesGivenWithDashC)
{
    const auto& c = GetParam();
    TempDir work;
    const auto file = work / "recording.wav";

    std::string command = std::string (TIDEWELL_REAL_HOSTS) + " jalv-record '" + TIDEWELL_LV2_PATH + "' '"
                          + TIDEWELL_LV2_URI + "' '" + file.getFullPathName().toStdString() + "' " + c.controls + " 2>&1";
    ASSERT_EQ (std::system (command.c_str()), 0) << command;

    const auto recording = rendertest::readAudio (file);
    ASSERT_EQ (recording.buffer.getNumChannels(), 3);
    const int length = recording.buffer.getNumSamples();

    // The first click, and enough after it for the longest chorus delay.
    int firstClick = 0;
    while (firstClick < length && recording.buffer.getSample (0, firstClick) == 0.0f)
        ++firstClick;
    ASSERT_GT (firstClick, 0) << "the recording does not start before the first click";
    const int probe = firstClick + 4096;
    ASSERT_LT (probe, length) << "no click in the recording";

    // Cycles in jalv before the recording: a second or so; up to twenty.
    int leadIn = -1;
    float closest = std::numeric_limits<float>::max();
    constexpr int mostCycles = 20 * (int) sampleRate / jackPeriod;
    for (int cycles = 0; cycles <= mostCycles && leadIn < 0; ++cycles)
    {
        const auto rendered = render (clicksWithLeadIn (recording.buffer, cycles * jackPeriod, probe), c);
        const auto difference = largestDifference (recording.buffer, rendered, cycles * jackPeriod, probe);
        closest = std::min (closest, difference);
        if (difference <= rounding)
            leadIn = cycles * jackPeriod;
    }
    ASSERT_GE (leadIn, 0) << "no whole number of JACK cycles before the recording makes the renderer match; closest "
                          << closest;

    // The whole recording at that lead-in.
    const auto rendered = render (clicksWithLeadIn (recording.buffer, leadIn, length), c);
    const auto difference = largestDifference (recording.buffer, rendered, leadIn, length);
    std::cout << "[ jalv     ] " << c.label << ": " << leadIn / jackPeriod << " cycles before the recording, largest difference "
              << difference << std::endl;
    EXPECT_LE (difference, rounding);

    // The comparison is sharp: a lead-in one cycle shorter is far off (the
    // search would have stopped there otherwise), and so is one cycle longer.
    {
        const auto later = render (clicksWithLeadIn (recording.buffer, leadIn + jackPeriod, probe), c);
        EXPECT_GT (largestDifference (recording.buffer, later, leadIn + jackPeriod, probe), 100.0f * rounding);
    }

    // An output equal to the clicks would show nothing about the values.
    float changed = 0.0f;
    for (int i = 0; i < length; ++i)
        changed = std::max (changed, std::abs (recording.buffer.getSample (1, i) - recording.buffer.getSample (0, i)));
    EXPECT_GT (changed, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Values, JalvValues, ::testing::ValuesIn (cases),
                          [] (const auto& test) { return std::string (test.param.label); });
} // namespace
