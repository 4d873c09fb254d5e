/*
 * Runs the chorus engine on impulses, noise and empty blocks, and checks its output and internal
 * state with exact comparisons. Helpers turn plain sample vectors into JUCE buffers, pick the
 * processing routine for a mode number, and turn the result back into vectors. Controls reach the
 * voices through refresh or prepare, so a test sets the controls, hands them on and only then
 * processes audio. Engine state carries over from block to block, and several tests depend on
 * that. The last test plays the same steps through the engine and the reference model and compares
 * each sample.
 */
#include "ChorusModel.h"
#include "DspTestSupport.h"
#include "dsp/ChorusEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using tidewell::ChannelRoutine;
using tidewell::ChorusEngine;
using chorus_model::Block;

// The routine of each mode, called the way the processor calls it. (A switch,
// not an array indexed by the mode: GCC's bounds sanitizer misreads indexing
// into an array of member-function pointers.)
ChannelRoutine routineFor (int mode)
{
    switch (mode)
    {
        case 1: return &ChorusEngine::processMono;
        case 2: return &ChorusEngine::processMonoToStereo;
        case 3: return &ChorusEngine::processStereo;
        // Mode 0 lands here, and so does any number outside 1 to 3.
        default: return &ChorusEngine::copyFirstChannel;
    }
}

// The outer parentheses are required: a function call binds tighter than .*, so without them the
// compiler would try to call the pointer itself.
void run (ChorusEngine& engine, int mode, juce::AudioBuffer<float>& buffer) { (engine.*routineFor (mode)) (buffer); }

// Works on a converted copy, so the caller's input stays unchanged and can still be compared with
// the returned block.
Block run (ChorusEngine& engine, int mode, const Block& input)
{
    auto buffer = dsp_test::toBuffer (input);
    run (engine, mode, buffer);
    return dsp_test::toBlock (buffer);
}

// Puts the pulse at the same position on every channel. The index is unchecked, so at must lie in
// 0 to n - 1, which also rules out an empty block.
Block impulse (int channels, int n, int at = 0)
{
    Block b ((size_t) channels, std::vector<float> ((size_t) n, 0.0f));
    for (auto& ch : b)
        ch[(size_t) at] = 1.0f;
    return b;
}

// Storing the two controls does not reach the voices by itself; the refresh at the end hands them
// on. Feedback and wet gain keep whatever values the engine already had.
void setControls (ChorusEngine& e, float depth, float rate)
{
    e.depthControl = depth;
    e.rateControl = rate;
    e.refresh();
}

// Holds the state that makes two voices sound alike later: oscillator position, write position and
// delay memory. Pre-delay state is not included, so tests that care about it check its indices
// separately.
struct VoiceSnapshot
{
    float phase;
    int writeIndex;
    std::vector<float> line;
};

VoiceSnapshot snapshot (const tidewell::ModulatedDelayVoice& v)
{
    // Copies all lineLength samples out of the voice, so the snapshot keeps its values while the
    // engine goes on writing to its own line.
    return { v.phase, v.writeIndex, std::vector<float> (v.line.get(), v.line.get() + v.lineLength) };
}

// Exact float equality is intended: a voice that was left alone must match to the last bit, and a
// single differing sample in the line makes the snapshots unequal.
bool operator== (const VoiceSnapshot& a, const VoiceSnapshot& b)
{
    return a.phase == b.phase && a.writeIndex == b.writeIndex && a.line == b.line;
}

TEST (ChorusEngine, ConstructionState)
{
    struct Case
    {
        double hostRate;
        uint32_t rate;
        int32_t preDelay;
    };
    // Pre-delay length is rate * 20 / 1000 in whole samples, so 48000 gives 960. A fractional host
    // rate is cut down, 96000.7 to 96000. Rates of 0 and 30 would give a length of 0 and are
    // expected to fall back to 44100, hence 882.
    for (const Case c : { Case { 0.0, 44100, 882 }, Case { 48000.0, 48000, 960 }, Case { 96000.7, 96000, 1920 },
                          Case { 30.0, 44100, 882 } })
    {
        auto e = std::make_unique<ChorusEngine> (c.hostRate);
        SCOPED_TRACE (c.hostRate);
        EXPECT_EQ (e->sampleRate, c.rate);
        EXPECT_EQ (e->preDelayLeft.length, c.preDelay);
        EXPECT_EQ (e->preDelayRight.length, c.preDelay);
        EXPECT_EQ (e->wetGain.load(), 0.75f);
        EXPECT_EQ (e->depthControl.load(), 50.0f);
        EXPECT_EQ (e->rateControl.load(), 0.0f);
        EXPECT_EQ (e->feedbackControl.load(), 0.0f);
        for (auto* v : { &e->voiceLeft, &e->voiceRight })
        {
            // The reference model sets its voices up with this same type, waveform and full mix,
            // so a change here has to be made there as well.
            EXPECT_EQ (v->modulationType.load(), 2);
            EXPECT_EQ (v->waveformSetting.load(), 2);
            EXPECT_EQ (v->waveform.load(), 2);
            EXPECT_FALSE (v->invert.load());
            EXPECT_EQ (v->mixSetting.load(), 100.0f);
            EXPECT_EQ (v->mixGain.load(), 1.0f);
            EXPECT_EQ (v->depthPercent.load(), 50.0f);
            EXPECT_EQ (v->rateSetting.load(), 0.0f);
            EXPECT_EQ (v->phaseIncrement.load(), 0.0f);
            EXPECT_EQ (v->lineLength, (int) (2 * c.rate));
            EXPECT_TRUE (v->lfoEnabled);
            EXPECT_EQ (v->unipolar, 1);
        }
    }
}

TEST (ChorusEngine, PrepareRebuildsPreDelaysForANewRate)
{
    auto e = std::make_unique<ChorusEngine>();
    struct Case
    {
        uint32_t rate;
        int32_t length;
    };
    // Each rate differs from the one before it, so each pass has to rebuild. The last one is the
    // smallest usable rate: 50 * 20 / 1000 is exactly 1 sample, and the read and write positions
    // then coincide at 0.
    for (const Case c : { Case { 48000, 960 }, Case { 96000, 1920 }, Case { 44100, 882 }, Case { 192000, 3840 }, Case { 50, 1 } })
    {
        e->prepare (c.rate);
        EXPECT_EQ (e->sampleRate, c.rate);
        for (auto* p : { &e->preDelayLeft, &e->preDelayRight })
        {
            EXPECT_EQ (p->length, c.length);
            EXPECT_EQ (p->readIndex, 0);
            EXPECT_EQ (p->writeIndex, c.length - 1);
        }
        EXPECT_EQ (e->voiceLeft.lineLength, (int) (2 * c.rate));
        EXPECT_EQ (e->voiceRight.lineLength, (int) (2 * c.rate));
    }
}

TEST (ChorusEngine, RatesWithoutAPreDelaySampleAreRefused)
{
    auto e = std::make_unique<ChorusEngine> (48000.0);
    e->depthControl = 70.0f;
    // All four rates give a pre-delay of 0 samples. For 49 the division yields 980 / 1000 = 0. For
    // 214748365 the 32-bit product wraps: times 20 is 4294967300, which leaves 4, and 4 / 1000 is
    // 0.
    for (uint32_t rate : { 0u, 1u, 49u, 214748365u })
    {
        e->prepare (rate);
        EXPECT_EQ (e->sampleRate, 48000u) << rate;
        EXPECT_EQ (e->preDelayLeft.length, 960) << rate;
        // A refused rate keeps the old configuration, yet the depth stored before the loop must
        // still arrive in the voice.
        EXPECT_EQ (e->voiceLeft.depthPercent.load(), 70.0f) << "still refreshes";
    }
}

TEST (ChorusEngine, RefreshHandsTheControlsToBothVoices)
{
    auto e = std::make_unique<ChorusEngine> (48000.0);
    e->depthControl = 80.0f;
    e->rateControl = 2.5f;
    e->feedbackControl = 10.0f;
    e->refresh();
    for (auto* v : { &e->voiceLeft, &e->voiceRight })
    {
        EXPECT_EQ (v->depthPercent.load(), 80.0f);
        EXPECT_EQ (v->rateSetting.load(), 2.5f);
        EXPECT_EQ (v->rate.load(), 2.5f);
        // The increment is in table entries per sample: 2.5 Hz over 1024 entries at 48000 Hz is
        // about 0.0533. The sum is done in double and rounded to float once, and the exact
        // comparison depends on that order.
        EXPECT_EQ (v->phaseIncrement.load(), (float) (2.5 * 1024.0 / 48000.0));
        EXPECT_EQ (v->feedbackSetting.load(), 10.0f);
        EXPECT_EQ (v->feedbackPercent.load(), 10.0f);
        EXPECT_EQ (v->feedbackGain.load(), (float) (10.0 * 0.01));
        EXPECT_EQ (v->mixPercent.load(), 100.0f);
    }
}

// Impulse at sample 0 on every channel, LFO stopped: the wet copy arrives after
// the pre-delay (length - 1) plus the voice's delay, split over two samples when
// that delay has a fraction.
TEST (ChorusEngine, ImpulseLandsWhereTheDelaysPutIt)
{
    struct Landing
    {
        int index;
        float wet;
    };
    struct Case
    {
        uint32_t rate;
        float depth;
        std::vector<Landing> landings;
    };
    // The wet level 0.75 is divided by the fraction of the delay. For 771.75 samples, index 771
    // gets 0.25 * 0.75 = 0.1875 and index 772 gets 0.75 * 0.75 = 0.5625. At phase 0 the triangle
    // sits mid-sweep, so depth 100 means 5 + 12.5 = 17.5 ms.
    const Case cases[] = {
        { 48000, 0.0f, { { 959 + 240, 0.75f } } },                              // 5 ms = 240 samples
        { 44100, 0.0f, { { 881 + 220, 0.375f }, { 881 + 221, 0.375f } } },      // 220.5 samples
        { 48000, 100.0f, { { 959 + 840, 0.75f } } },                            // 17.5 ms at phase 0
        { 44100, 100.0f, { { 881 + 771, 0.1875f }, { 881 + 772, 0.5625f } } },  // 771.75 samples
        { 44100, 50.0f, { { 881 + 496, 0.65625f }, { 881 + 497, 0.09375f } } }, // 11.25 ms = 496.125
    };
    for (const auto& c : cases)
        for (int mode = 1; mode <= 3; ++mode)
        {
            SCOPED_TRACE (testing::Message() << c.rate << " Hz, depth " << c.depth << ", mode " << mode);
            auto e = std::make_unique<ChorusEngine> ((double) c.rate);
            setControls (*e, c.depth, 0.0f);
            // Long enough for the latest landing in the table, 959 + 840 = 1799.
            const int n = 2048;
            auto out = run (*e, mode, impulse (2, n));

            std::vector<float> wet0 ((size_t) n, 0.0f);
            for (const auto& l : c.landings)
                wet0[(size_t) l.index] = l.wet;
            for (int i = 0; i < n; ++i)
            {
                const float dry = i == 0 ? 1.0f : 0.0f;
                ASSERT_EQ (out[0][(size_t) i], dry + wet0[(size_t) i]) << "channel 0 sample " << i;
                // Mode 1 leaves channel 1 as it came in, while modes 2 and 3 subtract the wet
                // signal there. Since both channels carry the same impulse, modes 2 and 3 share
                // one expectation.
                const float expected1 = mode == 1 ? dry : dry - wet0[(size_t) i];
                ASSERT_EQ (out[1][(size_t) i], expected1) << "channel 1 sample " << i;
            }
        }
}

TEST (ChorusEngine, MonoToStereoIgnoresChannelOneAndOpposesTheWet)
{
    auto e = std::make_unique<ChorusEngine> (44100.0);
    setControls (*e, 60.0f, 1.3f);
    // The twin gets identical settings and the same channel 0, so any difference in output could
    // only come from the noise put on channel 1.
    auto twin = std::make_unique<ChorusEngine> (44100.0);
    setControls (*twin, 60.0f, 1.3f);

    for (int block = 0; block < 6; ++block)
    {
        auto in = impulse (2, 1024, 17 * block);
        auto other = in;
        other[1] = dsp_test::noise (1024, 100u + (uint32_t) block);
        const auto out = run (*e, 2, in);
        const auto outOther = run (*twin, 2, other);
        EXPECT_EQ (out, outOther) << "channel 1's input must not matter";
        int nonZeroWet = 0;
        for (size_t i = 0; i < 1024; ++i)
        {
            const float dry = in[0][i];
            // Impulses leave the dry signal at 0 wherever the wet copy arrives, so the subtraction
            // recovers the wet part without rounding and the two sides can be compared exactly.
            ASSERT_EQ (out[0][i] - dry, -(out[1][i] - dry)) << block << ":" << i;
            nonZeroWet += (out[0][i] != dry);
        }
        // Block 0 is too early for any wet signal: the pre-delay of 881 samples plus at least 220
        // from the voice exceeds its 1024 samples. From then on each block receives the echo of
        // the one before.
        if (block >= 1)
        {
            EXPECT_GT (nonZeroWet, 0);
        }
    }
}

TEST (ChorusEngine, StereoVoicesAreIdenticalStraightAfterARateChange)
{
    auto e = std::make_unique<ChorusEngine>();
    setControls (*e, 80.0f, 3.7f);
    run (*e, 1, impulse (2, 3000, 5)); // left voice moves ahead of the right one
    e->prepare (48000);                // ...until a new rate restarts both

    // Both channels get the same noise, so any difference between the voices afterwards must come
    // from their starting state.
    const auto in = Block (2, dsp_test::noise (4096, 77));
    const auto out = run (*e, 3, in);
    EXPECT_TRUE (snapshot (e->voiceLeft) == snapshot (e->voiceRight));
    EXPECT_EQ (e->voiceLeft.delaySamples, e->voiceRight.delaySamples);

    // With an impulse the wet parts are exact negatives of each other.
    auto e2 = std::make_unique<ChorusEngine>();
    setControls (*e2, 80.0f, 3.7f);
    e2->prepare (48000);
    const auto pulses = run (*e2, 3, impulse (2, 4096, 3));
    for (size_t i = 0; i < 4096; ++i)
    {
        const float dry = i == 3 ? 1.0f : 0.0f;
        ASSERT_EQ (pulses[0][i] - dry, -(pulses[1][i] - dry)) << i;
    }
}

TEST (ChorusEngine, StereoVoicesDriftApartAfterModesThatRunOnlyTheLeftVoice)
{
    for (int driftMode : { 1, 2 })
    {
        SCOPED_TRACE (driftMode);
        auto e = std::make_unique<ChorusEngine> (48000.0);
        setControls (*e, 100.0f, 2.0f);
        run (*e, driftMode, Block (2, dsp_test::noise (777, 1)));
        // At 2 Hz the 777 samples move the left phase on by about 33 table entries, while the
        // right voice has not run at all.
        EXPECT_NE (e->voiceLeft.phase, e->voiceRight.phase);
        EXPECT_EQ (e->voiceRight.phase, 0.0f);
        EXPECT_EQ (e->voiceRight.writeIndex, 0);

        // Flush both lines' memory of the noise, then send identical impulses.
        run (*e, 3, Block (2, std::vector<float> (96000, 0.0f)));
        // The noise can no longer be heard here: the sweep reaches back at most 30 ms, 1440
        // samples at 48 kHz, and far more silence than that has passed. Differences now come from
        // the phase offset alone.
        const auto out = run (*e, 3, impulse (2, 2400, 0));
        int differing = 0;
        // Starts at 1 because sample 0 holds the dry pulse, which has the same sign on both
        // channels and would always count as a difference.
        for (size_t i = 1; i < 2400; ++i)
            differing += (out[0][i] != -out[1][i]);
        EXPECT_GT (differing, 0);
        EXPECT_NE (e->voiceLeft.phase, e->voiceRight.phase);
    }
}

TEST (ChorusEngine, ZeroWetGainLeavesTheDryPathButTheVoicesRun)
{
    for (int mode = 1; mode <= 3; ++mode)
    {
        SCOPED_TRACE (mode);
        auto e = std::make_unique<ChorusEngine> (48000.0);
        setControls (*e, 50.0f, 1.0f);
        e->wetGain = 0.0f;
        const auto in = dsp_test::noiseBlock (2, 3000, 21);
        const auto out = run (*e, mode, in);
        // With a gain of 0 the sum is the dry sample itself, so exact equality holds. Mode 2
        // writes channel 0's dry signal to both outputs.
        EXPECT_EQ (out[0], in[0]);
        EXPECT_EQ (out[1], mode == 2 ? in[0] : in[1]);

        EXPECT_EQ (e->voiceLeft.writeIndex, 3000);
        EXPECT_EQ (e->voiceRight.writeIndex, mode == 3 ? 3000 : 0);
        // The line holds the pre-delayed input: line[959] is input sample 0.
        EXPECT_EQ (e->voiceLeft.line[959], in[0][0]);
        // Feedback is 0, so the line stores the pre-delayed input unaltered, and the 96000-sample
        // line has not wrapped after 3000 writes. Entry 2999 therefore holds input sample 2040.
        EXPECT_EQ (e->voiceLeft.line[2999], in[0][2999 - 959]);
        EXPECT_EQ (e->voiceRight.line[959], mode == 3 ? in[1][0] : 0.0f);
    }
}

TEST (ChorusEngine, OneChannelBlocksAreProcessedAsMono)
{
    for (int mode : { 2, 3 })
    {
        SCOPED_TRACE (mode);
        auto e = std::make_unique<ChorusEngine> (44100.0);
        auto mono = std::make_unique<ChorusEngine> (44100.0);
        setControls (*e, 90.0f, 2.2f);
        setControls (*mono, 90.0f, 2.2f);
        // Four blocks make 2800 samples, enough for the delayed signal to appear, so the
        // comparison covers wet output and state carried between blocks as well as the dry path.
        for (int block = 0; block < 4; ++block)
        {
            const auto in = dsp_test::noiseBlock (1, 700, 40u + (uint32_t) block);
            EXPECT_EQ (run (*e, mode, in), run (*mono, 1, in));
        }
        // Untouched right-hand state shows that the stereo modes did not run the second voice or
        // its pre-delay for a block with a single channel.
        EXPECT_EQ (e->voiceRight.writeIndex, 0);
        EXPECT_EQ (e->preDelayRight.readIndex, 0);
    }
}

TEST (ChorusEngine, CopyFirstChannel)
{
    auto e = std::make_unique<ChorusEngine>();
    const auto before = snapshot (e->voiceLeft);
    for (int channels : { 1, 2, 3, 5 })
    {
        const auto in = dsp_test::noiseBlock (channels, 300, 8);
        const auto out = run (*e, 0, in);
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ (out[(size_t) c], in[0]) << channels << " channels, channel " << c;
    }
    // Copying must bypass the delays completely: neither the voice nor the pre-delay may advance.
    EXPECT_TRUE (snapshot (e->voiceLeft) == before);
    EXPECT_EQ (e->preDelayLeft.readIndex, 0);
}

TEST (ChorusEngine, ZeroSampleBlocksChangeNothing)
{
    auto e = std::make_unique<ChorusEngine>();
    setControls (*e, 50.0f, 4.0f);
    // Moves all positions away from their starting values first, so that an unwanted reset would
    // show up as well as an unwanted advance.
    run (*e, 3, dsp_test::noiseBlock (2, 500, 2));
    const auto left = snapshot (e->voiceLeft), right = snapshot (e->voiceRight);
    const int preL = e->preDelayLeft.readIndex, preR = e->preDelayRight.readIndex;

    for (int mode = 0; mode <= 3; ++mode)
        for (int channels : { 1, 2 })
        {
            juce::AudioBuffer<float> empty (channels, 0);
            empty.clear();
            run (*e, mode, empty);
            // JUCE drops the cleared flag when a write pointer is requested, so a flag that
            // survives means the routine returned before opening a channel for writing.
            EXPECT_TRUE (empty.hasBeenCleared()) << mode;
        }
    EXPECT_TRUE (snapshot (e->voiceLeft) == left);
    EXPECT_TRUE (snapshot (e->voiceRight) == right);
    EXPECT_EQ (e->preDelayLeft.readIndex, preL);
    EXPECT_EQ (e->preDelayRight.readIndex, preR);
}

TEST (ChorusEngine, ProcessingMarksTheBlockAsHoldingSignal)
{
    for (int mode = 1; mode <= 3; ++mode)
    {
        auto e = std::make_unique<ChorusEngine>();
        juce::AudioBuffer<float> b (2, 64);
        b.clear();
        run (*e, mode, b);
        // JUCE skips some operations on buffers still flagged as cleared, so a routine that writes
        // samples must leave the flag off even when silence went in.
        EXPECT_FALSE (b.hasBeenCleared()) << mode;
    }
}

TEST (ChorusEngine, PrepareWithTheSameRateKeepsPhasesAndLines)
{
    auto e = std::make_unique<ChorusEngine> (48000.0);
    setControls (*e, 70.0f, 1.5f);
    run (*e, 3, dsp_test::noiseBlock (2, 5000, 6));
    const auto left = snapshot (e->voiceLeft), right = snapshot (e->voiceRight);
    const auto preWrite = e->preDelayLeft.writeIndex;
    const float preSample = e->preDelayLeft.buffer[10];

    // Changes a control before the repeated prepare, to separate handing on settings, which must
    // happen, from resetting audio state, which must not.
    e->rateControl = 3.0f;
    e->prepare (48000);
    EXPECT_TRUE (snapshot (e->voiceLeft) == left);
    EXPECT_TRUE (snapshot (e->voiceRight) == right);
    EXPECT_EQ (e->preDelayLeft.writeIndex, preWrite);
    EXPECT_EQ (e->preDelayLeft.buffer[10], preSample);
    EXPECT_EQ (e->voiceLeft.rate.load(), 3.0f) << "the controls are still handed on";

    // A different rate is the opposite case: phases, lines and pre-delays all restart. The write
    // position becomes 882 - 1 = 881.
    e->prepare (44100);
    EXPECT_EQ (e->voiceLeft.phase, 0.0f);
    EXPECT_EQ (e->voiceLeft.writeIndex, 0);
    EXPECT_EQ (e->preDelayLeft.writeIndex, 881);
    for (int i = 0; i < e->voiceLeft.lineLength; ++i)
        ASSERT_EQ (e->voiceLeft.line[(size_t) i], 0.0f);
    for (int i = 0; i < e->preDelayRight.length; ++i)
        ASSERT_EQ (e->preDelayRight.buffer[(size_t) i], 0.0f);
}

// Whole-engine comparison with the model: block sizes, modes, control changes
// and rate changes mixed.
TEST (ChorusEngine, MatchesTheModelSampleForSample)
{
    struct Step
    {
        int mode, channels, samples;
        float depth, rate, wet;
        uint32_t prepareRate; // 0: no prepare before this block
    };
    struct Scenario
    {
        const char* name;
        uint32_t initialRate;
        std::vector<Step> steps;
    };
    // The steps include blocks of one and zero samples, one and three channels, and a prepare
    // repeated at an unchanged rate. At 50 Hz the pre-delay adds no delay and the voice's 5 to 30
    // ms is only 0.25 to 1.5 samples, which reaches the sub-sample path.
    const Scenario scenarios[] = {
        { "44.1 kHz all modes", 44100, { { 1, 2, 4096, 50, 0.5f, 0.75f, 0 }, { 2, 2, 256, 100, 5.0f, 0.3f, 0 }, { 3, 2, 4096, 30, 1.0f, 0.75f, 0 }, { 0, 2, 64, 30, 1.0f, 0.75f, 0 }, { 3, 2, 1, 0, 0.1f, 0.9f, 0 }, { 2, 1, 333, 77, 2.7f, 0.5f, 0 }, { 3, 2, 0, 77, 2.7f, 0.5f, 0 }, { 3, 2, 8000, 77, 2.7f, 0.5f, 0 } } },
        { "48 kHz with a rate change", 48000, { { 3, 2, 2000, 100, 4.9f, 0.75f, 0 }, { 3, 2, 3000, 100, 4.9f, 0.75f, 96000 }, { 1, 1, 1500, 20, 0.02f, 0.1f, 0 }, { 2, 3, 4096, 60, 3.3f, 0.75f, 48000 }, { 3, 2, 4096, 60, 3.3f, 0.75f, 48000 }, { 3, 2, 9000, 10, 0.9f, 0.0f, 0 } } },
        { "low rate", 50, { { 3, 2, 500, 100, 5.0f, 0.75f, 0 }, { 2, 2, 500, 40, 1.0f, 0.75f, 0 } } },
    };

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        auto e = std::make_unique<ChorusEngine> ((double) s.initialRate);
        chorus_model::Engine m (s.initialRate);
        uint32_t seed = 1;
        for (const auto& step : s.steps)
        {
            e->depthControl = step.depth;
            e->rateControl = step.rate;
            e->wetGain = step.wet;
            m.depth = step.depth;
            m.rate = step.rate;
            m.wet = step.wet;
            // Engine and model must take the same branch. Prepare hands the controls on itself, so
            // refresh is needed only when no prepare happens.
            if (step.prepareRate != 0)
            {
                e->prepare (step.prepareRate);
                m.prepare (step.prepareRate);
            }
            else
            {
                e->refresh();
                m.refresh();
            }
            // A new seed for every block keeps the noise from repeating. The engine works on a
            // copy, so the model can then process this block in place.
            auto block = dsp_test::noiseBlock (step.channels, step.samples, seed++);
            const auto got = run (*e, step.mode, block);
            m.mode (step.mode, block);
            for (size_t c = 0; c < block.size(); ++c)
                for (size_t i = 0; i < block[c].size(); ++i)
                    ASSERT_EQ (got[c][i], block[c][i]) << "mode " << step.mode << " channel " << c << " sample " << i;
            // Comparing phases after each step catches a drift in the oscillators even where the
            // wet gain is 0 and the output could not show it.
            ASSERT_EQ (e->voiceLeft.phase, m.left.phase);
            ASSERT_EQ (e->voiceRight.phase, m.right.phase);
        }
    }
}

} // namespace
