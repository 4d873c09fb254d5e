/*
 * Checks how parameter changes reach the chorus engine. Mix, depth and speed are converted and
 * written to the engine during the notification, while the two switches are only posted to a queue
 * and take effect with the next block, where the processing mode and its routine are chosen.
 * ProcessorProbe gives the tests the engine's control fields and the current routine, and the
 * harness helpers set parameters and run blocks. Notifications have no effect until the first
 * prepareToPlay, which then applies the current values itself.
 */
#include "BridgeHarness.h"

#include "core/ControlLaws.h"
#include "bridge/ParameterListenerEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace bridgetest;
using tidewell::ParameterListenerEngine;

namespace
{
// Compares the bytes, not the values: 0.0f and -0.0f count as different, and a NaN equals a NaN
// with the same bits, where == gives the opposite in both cases.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

struct EngineControls
{
    float wet, depth, rate, feedback;

    static EngineControls of (const Processor& p)
    {
        return { ProcessorProbe::engine (p).wetGain, ProcessorProbe::engine (p).depthControl,
                 ProcessorProbe::engine (p).rateControl, ProcessorProbe::engine (p).feedbackControl };
    }

    bool operator== (const EngineControls& o) const
    {
        return sameBits (wet, o.wet) && sameBits (depth, o.depth)
               && sameBits (rate, o.rate) && sameBits (feedback, o.feedback);
    }
};

struct BridgeTest : ::testing::Test
{
    // Declared before processor, so JUCE is initialised before the processor is built and shut
    // down only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    Processor processor;

    void configure (int inputs, int outputs)
    {
        // The layout must be set first, because prepareToPlay chooses the mode from the channel
        // counts. With the switches at their defaults, 2 in and 2 out gives mode 3.
        ASSERT_TRUE (processor.setBusesLayout (layout (inputs, outputs)));
        processor.prepareToPlay (48000.0, 256);
        ASSERT_TRUE (ProcessorProbe::ready (processor));
    }

    // Checks both the reported number and the routine that is selected, so the two cannot drift
    // apart unnoticed.
    void expectMode (int mode)
    {
        EXPECT_EQ (processor.getProcessingMode(), mode);
        EXPECT_TRUE (ProcessorProbe::routine (processor) == routineOfMode (mode)) << "routine does not match mode " << mode;
    }
};
} // namespace

//==============================================================================
// Selection for every layout of interest, reached both ways: values set before
// prepareToPlay (selected there), and values changed afterwards (selected at
// the next block).
TEST_F (BridgeTest, ModeFollowsLayoutAndSwitches)
{
    struct Case
    {
        int inputs, outputs;
        float on, stereo;
        int mode;
        const char* what;
    };
    // The modes fit two numbers: p is 0 with the chorus off, else the smaller of the input count
    // and 1 (Mono) or 2 (Stereo); o is the output count. The index is 2 * p + o. Stereo in, mono
    // out, Stereo gives 2 * 2 + 1 = 5, mode 1. Mono in, stereo out gives 2 * 1 + 2 = 4, mode 2,
    // the same index as stereo in without outputs.
    const Case cases[] {
        { 1, 2, 1, 0, 2, "mono in, stereo out, Mono" },
        { 1, 2, 1, 1, 2, "mono in, stereo out, Stereo" },
        { 2, 2, 1, 0, 2, "stereo in and out, Mono" },
        { 2, 2, 1, 1, 3, "stereo in and out, Stereo" },
        { 1, 1, 1, 0, 1, "mono in and out, Mono" },
        { 1, 1, 1, 1, 1, "mono in and out, Stereo" },
        { 2, 1, 1, 1, 1, "stereo in, mono out, Stereo (index 5)" },
        { 2, 1, 1, 0, 1, "stereo in, mono out, Mono" },
        { 0, 2, 1, 1, 0, "input bus without channels" },
        { 0, 1, 1, 0, 0, "input bus without channels, mono out" },
        { 2, 0, 1, 1, 2, "no output channels, Stereo (index 4)" },
        { 1, 0, 1, 1, 0, "no output channels, mono in" },
        { 1, 1, 0, 1, 0, "chorus off, mono" },
        { 1, 2, 0, 1, 0, "chorus off, mono to stereo" },
        { 2, 2, 0, 1, 0, "chorus off, stereo" },
        { 2, 2, 0, 0, 0, "chorus off, stereo, Mono" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Holds the harness's own rule against the table first, so a wrong expectedMode is not
        // mistaken for an error in the processor.
        ASSERT_EQ (expectedMode (c.inputs, c.outputs, c.on != 0, c.stereo != 0), c.mode);

        {
            // Each half uses a new processor, so no mode carries over from the other half or the
            // case before. Here the switches change while notifications are still ignored, so
            // prepareToPlay itself must read them.
            Processor p;
            ASSERT_TRUE (p.setBusesLayout (layout (c.inputs, c.outputs)));
            setPlain (p, Ids::chorusOn, c.on);
            setPlain (p, Ids::stereoProc, c.stereo);
            p.prepareToPlay (44100.0, 128);
            EXPECT_EQ (p.getProcessingMode(), c.mode) << "selected by prepareToPlay";
            EXPECT_TRUE (ProcessorProbe::routine (p) == routineOfMode (c.mode));
        }
        {
            // Here the processor is already prepared with the default switches, so a change has to
            // travel through the queue and waits for runBlock.
            Processor p;
            ASSERT_TRUE (p.setBusesLayout (layout (c.inputs, c.outputs)));
            p.prepareToPlay (44100.0, 128);
            setPlain (p, Ids::chorusOn, c.on);
            setPlain (p, Ids::stereoProc, c.stereo);
            runBlock (p);
            EXPECT_EQ (p.getProcessingMode(), c.mode) << "selected at the next block";
            EXPECT_TRUE (ProcessorProbe::routine (p) == routineOfMode (c.mode));
        }
    }
}

TEST_F (BridgeTest, ChorusOffSelectsModeZeroAndOnAgainFollowsTheTableAtTheNextBlock)
{
    configure (2, 2);
    expectMode (3);

    setPlain (processor, Ids::chorusOn, 0.0f);
    expectMode (3);
    runBlock (processor);
    expectMode (0);

    setPlain (processor, Ids::stereoProc, 0.0f); // while off: still mode 0
    runBlock (processor);
    expectMode (0);

    setPlain (processor, Ids::chorusOn, 1.0f);
    expectMode (0);
    runBlock (processor);
    // Mode 2 and not 3: the change to Mono made while the chorus was off was kept.
    expectMode (2);
}

// The notification only posts; the routine of the block in progress (whose
// onAudioBlock has already run) stays, the next block switches.
TEST_F (BridgeTest, StereoProcChangeAppliesFromTheNextBlock)
{
    configure (2, 2);
    expectMode (3);

    setPlain (processor, Ids::stereoProc, 0.0f);
    EXPECT_EQ (queuedMessages (processor), 1);
    expectMode (3);

    runBlock (processor);
    EXPECT_EQ (queuedMessages (processor), 0);
    expectMode (2);

    setPlain (processor, Ids::stereoProc, 1.0f);
    expectMode (2);
    runBlock (processor);
    expectMode (3);
}

TEST_F (BridgeTest, EachSwitchNotificationIsItsOwnMessage)
{
    configure (1, 2);
    // Off and on again ends where it began, yet two messages must be waiting: changes are not
    // merged.
    setPlain (processor, Ids::chorusOn, 0.0f);
    setPlain (processor, Ids::chorusOn, 1.0f);
    EXPECT_EQ (queuedMessages (processor), 2);
    expectMode (2);
    runBlock (processor);
    EXPECT_EQ (queuedMessages (processor), 0);
    expectMode (2);

    // A burst larger than the first queue block is delivered whole.
    for (int i = 0; i < 40; ++i)
        setPlain (processor, Ids::stereoProc, (float) (i % 2));
    // Stereo is the starting value, so the alternation beginning with 0 makes each of the 40 calls
    // a real change. The last one (39 % 2 = 1) is Stereo, which with a mono input still gives mode
    // 2.
    EXPECT_EQ (queuedMessages (processor), 40);
    runBlock (processor);
    EXPECT_EQ (queuedMessages (processor), 0);
    expectMode (2);
}

TEST_F (BridgeTest, MixChangesOnlyTheWetGainAndAtOnce)
{
    configure (2, 2);
    const auto before = EngineControls::of (processor);

    setPlain (processor, Ids::chorusMix, 4.0f);

    // No block has run: the routines read wetGain per sample, so the block in
    // progress already uses this value.
    auto after = EngineControls::of (processor);
    EXPECT_TRUE (sameBits (after.wet, (float) (4.0 * tidewell::controlLaws::wetGainPerStep)));
    // With wet put back to its old value, the one comparison below covers exactly the other three
    // controls.
    after.wet = before.wet;
    EXPECT_TRUE (after == before) << "only the wet gain may change";
    EXPECT_EQ (queuedMessages (processor), 0);
    expectMode (3);
}

TEST_F (BridgeTest, ControlsAreConvertedBitExactly)
{
    configure (2, 2);

    // The end points of each control range.
    setPlain (processor, Ids::chorusSpeed, 0.0f);
    EXPECT_TRUE (sameBits (ProcessorProbe::engine (processor).rateControl, 0.02f));
    setPlain (processor, Ids::chorusSpeed, 10.0f);
    EXPECT_TRUE (sameBits (ProcessorProbe::engine (processor).rateControl, 5.0f));
    setPlain (processor, Ids::chorusDepth, 10.0f);
    EXPECT_TRUE (sameBits (ProcessorProbe::engine (processor).depthControl, 100.0f));
    setPlain (processor, Ids::chorusMix, 10.0f);
    EXPECT_TRUE (sameBits (ProcessorProbe::engine (processor).wetGain, 0.75f));

    // Every knob position: speed and mix are computed in double and rounded
    // once, depth in single precision (a float times 10 rounds the same either
    // way). Count the positions where single precision would give a different
    // speed or mix, so the table is known to tell the two apart.
    int rateDiscriminating = 0, wetDiscriminating = 0;
    for (int step = 0; step <= 100; ++step)
    {
        const float target = (float) step / 10.0f;
        setPlain (processor, Ids::chorusSpeed, target);
        setPlain (processor, Ids::chorusMix, target);
        setPlain (processor, Ids::chorusDepth, target);
        // The expected results start from the value the parameter stored, not from target: the
        // trip through the normalised range may change the last bits, and a bit comparison would
        // notice.
        const float v = plain (processor, Ids::chorusSpeed);
        ASSERT_EQ (v, plain (processor, Ids::chorusMix));
        ASSERT_EQ (v, plain (processor, Ids::chorusDepth));

        const float rate = (float) ((double) v * tidewell::controlLaws::lfoRateHzPerStep + tidewell::controlLaws::lfoRateHzAtZero);
        const float wet = (float) ((double) v * tidewell::controlLaws::wetGainPerStep);
        const float depth = v * tidewell::controlLaws::depthPercentPerStep;
        ASSERT_TRUE (sameBits (ProcessorProbe::engine (processor).rateControl, rate)) << v;
        ASSERT_TRUE (sameBits (ProcessorProbe::engine (processor).wetGain, wet)) << v;
        ASSERT_TRUE (sameBits (ProcessorProbe::engine (processor).depthControl, depth)) << v;

        rateDiscriminating += ! sameBits (rate, v * (float) tidewell::controlLaws::lfoRateHzPerStep + (float) tidewell::controlLaws::lfoRateHzAtZero);
        wetDiscriminating += ! sameBits (wet, v * (float) tidewell::controlLaws::wetGainPerStep);
    }
    EXPECT_GT (rateDiscriminating, 0);
    EXPECT_GT (wetDiscriminating, 0);
    EXPECT_TRUE (sameBits (ProcessorProbe::engine (processor).feedbackControl, 0.0f));
}

TEST_F (BridgeTest, NotificationsBeforeTheFirstPrepareAreIgnored)
{
    ASSERT_TRUE (processor.setBusesLayout (layout (2, 2)));
    const auto before = EngineControls::of (processor);

    setPlain (processor, Ids::chorusDepth, 7.0f);
    setPlain (processor, Ids::chorusSpeed, 3.0f);
    setPlain (processor, Ids::chorusMix, 2.0f);
    setPlain (processor, Ids::chorusOn, 0.0f);
    setPlain (processor, Ids::stereoProc, 0.0f);

    EXPECT_TRUE (EngineControls::of (processor) == before);
    EXPECT_EQ (before.depth, 50.0f);
    EXPECT_EQ (queuedMessages (processor), 0);
    runBlock (processor);
    expectMode (0);

    // The first prepareToPlay brings everything up to date.
    processor.prepareToPlay (48000.0, 256);
    EXPECT_TRUE (sameBits (ProcessorProbe::engine (processor).depthControl, 70.0f));
    EXPECT_TRUE (sameBits (ProcessorProbe::engine (processor).rateControl, (float) (3.0 * tidewell::controlLaws::lfoRateHzPerStep + tidewell::controlLaws::lfoRateHzAtZero)));
    EXPECT_TRUE (sameBits (ProcessorProbe::engine (processor).wetGain, (float) (2.0 * tidewell::controlLaws::wetGainPerStep)));
    expectMode (0);
    setPlain (processor, Ids::chorusOn, 1.0f);
    runBlock (processor);
    // The Mono set before the preparation was picked up as well: with 2 in and 2 out it gives mode
    // 2, where the default would give 3.
    expectMode (2);
}

TEST_F (BridgeTest, UnknownParameterIdsAreIgnored)
{
    configure (2, 2);
    const auto before = EngineControls::of (processor);
    // Calls the bridge directly instead of going through a parameter. An id taken for one of the
    // switches would show up as a queued message, one taken for a control as a changed field.
    for (auto* id : { "chorus", "CHORUS_ON", "chorus_on ", "", "MasterBypassID" })
        ProcessorProbe::bridge (processor).parameterChanged (id, 0.0f);
    EXPECT_TRUE (EngineControls::of (processor) == before);
    EXPECT_EQ (queuedMessages (processor), 0);
    expectMode (3);
}

TEST_F (BridgeTest, ProgramRefreshReappliesEverything)
{
    configure (2, 2);
    setPlain (processor, Ids::chorusDepth, 2.0f);
    // This change is still waiting in the queue when the program is set. Mode 2 below is therefore
    // the work of the refresh, as the test runs no block.
    setPlain (processor, Ids::stereoProc, 0.0f);

    // Overwrite what the bridge set; the refresh must put it back.
    ProcessorProbe::scribbleOverEngine (processor);

    processor.setCurrentProgram (5);
    // Depth 2 gives 20; the 0.75 and 0.02 below belong to mix 10 and speed 0, which this test does
    // not set.
    EXPECT_TRUE (sameBits (ProcessorProbe::engine (processor).depthControl, 20.0f));
    EXPECT_TRUE (sameBits (ProcessorProbe::engine (processor).wetGain, 0.75f));
    EXPECT_TRUE (sameBits (ProcessorProbe::engine (processor).rateControl, 0.02f));
    expectMode (2);
    EXPECT_FALSE (processor.isSuspended());
}

TEST (BridgeModeTable, IndexMapsToTheRoutineModes)
{
    // (p, o) after clamping -> mode; out-of-range inputs clamp to 0..2.
    struct Case
    {
        int32_t p, o, mode;
    };
    // Clamping comes first: (5, 8) becomes (2, 2) with index 2 * 2 + 2 = 6 and mode 3, and (9, -1)
    // becomes (2, 0) with index 4 and mode 2.
    for (auto c : { Case { 0, 0, 0 }, Case { 0, 1, 0 }, Case { 0, 2, 0 }, Case { 1, 0, 0 }, Case { 1, 1, 1 },
                    Case { 1, 2, 2 }, Case { 2, 0, 2 }, Case { 2, 1, 1 }, Case { 2, 2, 3 },
                    Case { -3, 2, 0 }, Case { 5, 8, 3 }, Case { 1, 7, 2 }, Case { 9, -1, 2 } })
        EXPECT_EQ (ParameterListenerEngine::modeFor (c.p, c.o), c.mode) << c.p << ", " << c.o;
}

// A host that sends NaN or an infinity as a normalised value: the parameter
// stores it unclamped, but the engine and the mode selection read it as 0.
TEST_F (BridgeTest, NonFiniteHostValuesReadAsZero)
{
    configure (2, 2);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (auto value : bad)
    {
        SCOPED_TRACE (value);
        // Each round starts from ordinary values, so a zero depth or wet gain read later comes
        // from the bad value and not from the round before.
        setPlain (processor, Ids::chorusDepth, 5.0f);
        setPlain (processor, Ids::chorusMix, 5.0f);
        // chorusOn is left out, so the chorus stays on and the audio check below runs through a
        // processing routine.
        for (auto* id : { Ids::chorusDepth, Ids::chorusSpeed, Ids::chorusMix, Ids::stereoProc })
            processor.getParameterState().getParameter (id)->setValueNotifyingHost (value);
        runBlock (processor);

        const auto controls = EngineControls::of (processor);
        EXPECT_TRUE (std::isfinite (controls.wet) && std::isfinite (controls.depth) && std::isfinite (controls.rate));
        // Exact results are asked for only where the parameter really holds NaN; otherwise the
        // finite check above has to do.
        if (std::isnan (plain (processor, Ids::chorusMix)))
        {
            EXPECT_TRUE (sameBits (controls.wet, 0.0f));
            EXPECT_TRUE (sameBits (controls.depth, 0.0f));
            EXPECT_TRUE (sameBits (controls.rate, 0.02f));
            expectMode (2); // stereo_proc reads as Mono
        }

        juce::AudioBuffer<float> buffer (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, std::sin ((float) i * 0.1f));
        juce::MidiBuffer midi;
        // The same buffer goes through 8 times, so each block's output is the next one's input and
        // the check also covers what the engine carries from block to block.
        for (int b = 0; b < 8; ++b)
            processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}
