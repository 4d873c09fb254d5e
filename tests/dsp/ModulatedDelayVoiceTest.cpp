/*
 * Drives single delay voices sample by sample and checks output, delay, phase and line position
 * against hand-worked values and against chorus_model::Voice. A test describes a voice in a
 * VoiceConfig; makeVoice stores the settings, calls prepare and returns a voice ready for tick.
 * Rate, mix and feedback settings become working values through prepare or applySettings, and the
 * difference matters throughout: prepare also clears the line and restarts the phase, while
 * applySettings leaves both alone. The later tests push the voice to the ends of its line, to
 * settings outside their contract and to input that is not finite.
 */
#include "ChorusModel.h"
#include "DspTestSupport.h"
#include "dsp/ModulatedDelayVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using tidewell::ModulatedDelayVoice;
// One thread both stores and reads the settings here, so no ordering is needed.
constexpr auto relaxed = std::memory_order_relaxed;

// Settings written before prepare, plus working values a test may force after it.
struct VoiceConfig
{
    // The order of the members matters: the model comparison fills them by position, and a row
    // that ends early takes the remaining defaults.
    const char* name;
    uint32_t sampleRate = 44100;
    int type = 2;
    int waveform = 2;
    bool invert = false;
    float depth = 100.0f, rate = 0.5f, feedback = 0.0f, mix = 100.0f, offsetMs = 0.0f;
    int zeroMinimum = 0;
    int unipolar = 1;    // forced after prepare
    int bandLimited = 0; // forced after prepare
};

// Settings go in before prepare, which derives the delay range, feedback and phase increment from
// them and sizes the line by the sample rate.
void configure (ModulatedDelayVoice& v, const VoiceConfig& c)
{
    v.modulationType.store (c.type, relaxed);
    v.waveformSetting.store (c.waveform, relaxed);
    v.invert.store (c.invert, relaxed);
    v.depthPercent.store (c.depth, relaxed);
    v.rateSetting.store (c.rate, relaxed);
    v.feedbackSetting.store (c.feedback, relaxed);
    v.mixSetting.store (c.mix, relaxed);
    v.minDelayOffsetMs.store (c.offsetMs, relaxed);
    v.zeroMinimumDelay.store (c.zeroMinimum, relaxed);
    v.prepare (c.sampleRate);
    // Written last, so that these values stand whatever prepare leaves in the two fields.
    v.unipolar = c.unipolar;
    v.bandLimited = c.bandLimited;
}

// Mirrors the overload above setting for setting and in the same order; a value stored on one side
// only would make the comparison fail for a reason outside the voice.
void configure (chorus_model::Voice& m, const VoiceConfig& c)
{
    m.type = c.type;
    m.waveformSetting = c.waveform;
    m.invert = c.invert;
    m.depth = c.depth;
    m.rateSetting = c.rate;
    m.feedbackSetting = c.feedback;
    m.mixSetting = c.mix;
    m.offsetMs = c.offsetMs;
    m.zeroMinimum = c.zeroMinimum;
    m.prepare ((int) c.sampleRate);
    m.unipolar = c.unipolar;
    m.bandLimited = c.bandLimited;
}

std::unique_ptr<ModulatedDelayVoice> makeVoice (const VoiceConfig& c)
{
    auto v = std::make_unique<ModulatedDelayVoice>();
    configure (*v, c);
    return v;
}

TEST (ModulatedDelayVoice, ConstructionValues)
{
    auto v = std::make_unique<ModulatedDelayVoice>();
    EXPECT_FALSE (v->lfoEnabled);
    EXPECT_EQ (v->phase, 0.0f);
    // Two seconds at 44100 Hz are allocated from the start, while lineLength stays 0 until prepare
    // sets the part in use.
    EXPECT_EQ (v->lineCapacity, 88200u);
    EXPECT_EQ (v->lineLength, 0);
    EXPECT_EQ (v->writeIndex, 0);
    EXPECT_EQ (v->readIndex, 0);
    EXPECT_EQ (v->bandLimited, 0);
    EXPECT_EQ (v->unipolar, 0);
    EXPECT_EQ (v->depthPercent.load(), 50.0f);
    EXPECT_EQ (v->rateSetting.load(), 0.18f);
    EXPECT_EQ (v->feedbackSetting.load(), 0.0f);
    EXPECT_EQ (v->minDelayOffsetMs.load(), 0.0f);
    EXPECT_EQ (v->modulationType.load(), 0);
    EXPECT_EQ (v->waveformSetting.load(), 0);
    EXPECT_EQ (v->zeroMinimumDelay.load(), 0);
    EXPECT_FALSE (v->invert.load());
    for (size_t i = 0; i < v->lineCapacity; i += 997)
        ASSERT_EQ (v->line[i], 0.0f);
    // The table is filled by the constructor.
    EXPECT_EQ (v->table.at (0, 256), 1.0f);
    EXPECT_EQ (v->table.at (2, 768), -1.0f);
}

TEST (ModulatedDelayVoice, PrepareDerivesRangeAndFeedbackFromTheType)
{
    struct Case
    {
        int type, zeroMinimum;
        float feedbackSetting, minMs, maxMs, feedbackPercent;
    };
    // Type 2 spans 5 to 30 ms whatever zeroMinimum says. Types 0, 9 and -3 span 0.1 to 7 ms, or 0
    // to 7 with zeroMinimum set. Type 1 starts at 0 either way and drops the feedback setting.
    const Case cases[] = {
        { 2, 0, 40.0f, 5.0f, 30.0f, 40.0f },
        { 2, 1, 40.0f, 5.0f, 30.0f, 40.0f },
        { 1, 0, 40.0f, 0.0f, 7.0f, 0.0f },
        { 1, 1, 40.0f, 0.0f, 7.0f, 0.0f },
        { 0, 0, 40.0f, 0.1f, 7.0f, 40.0f },
        { 0, 1, 40.0f, 0.0f, 7.0f, 40.0f },
        { 9, 0, 25.0f, 0.1f, 7.0f, 25.0f },
        { -3, 1, 25.0f, 0.0f, 7.0f, 25.0f },
    };
    for (const auto& c : cases)
    {
        VoiceConfig cfg { "range" };
        cfg.type = c.type;
        cfg.zeroMinimum = c.zeroMinimum;
        cfg.feedback = c.feedbackSetting;
        cfg.sampleRate = 48000;
        auto v = makeVoice (cfg);
        SCOPED_TRACE (c.type);
        EXPECT_EQ (v->minDelayMs, c.minMs);
        EXPECT_EQ (v->maxDelayMs, c.maxMs);
        EXPECT_EQ (v->feedbackPercent.load(), c.feedbackPercent);
        // The product is formed in double and rounded once to float; a product formed in float
        // could miss the expected bits.
        EXPECT_EQ (v->feedbackGain.load(), (float) ((double) c.feedbackPercent * 0.01));
        EXPECT_EQ (v->lineLength, 96000);
        EXPECT_EQ (v->lineCapacity, 96000u);
        EXPECT_EQ (v->sampleRate, 48000);
        EXPECT_EQ (v->unipolar, 1);
        EXPECT_EQ (v->bandLimited, 0);
        EXPECT_TRUE (v->lfoEnabled);
        EXPECT_EQ (v->phaseIncrement.load(), (float) (0.5 * 1024.0 / 48000.0));
        EXPECT_EQ (v->mixGain.load(), 1.0f);

        // Type 1 ignores the feedback setting in applySettings too.
        v->feedbackSetting.store (70.0f);
        v->applySettings();
        EXPECT_EQ (v->feedbackPercent.load(), c.type == 1 ? 0.0f : 70.0f);
        // The percentage must be current as soon as applySettings returns; the gain is looked at
        // only after a tick, so nothing here relies on applySettings updating it.
        v->tick (0.25f);
        EXPECT_EQ (v->feedbackGain.load(), c.type == 1 ? 0.0f : (float) (70.0 * 0.01));
    }
}

TEST (ModulatedDelayVoice, EngineConfigurationDelayTrajectory)
{
    struct Case
    {
        float depth, phase, delayMs;
    };
    // The delay is 5 + 25 * depth / 100 * v ms, with v = (triangle + 1) / 2. Phase 128 at full
    // depth has triangle 0.5 and v 0.75, so 23.75 ms; phase 0 at half depth has v 0.5, so 11.25
    // ms.
    const Case cases[] = {
        { 100, 0, 17.5f },
        { 100, 256, 30.0f },
        { 100, 512, 17.5f },
        { 100, 768, 5.0f },
        { 100, 128, 23.75f },
        { 100, 896, 11.25f },
        { 100, 640, 11.25f },
        { 50, 0, 11.25f },
        { 50, 256, 17.5f },
        { 50, 512, 11.25f },
        { 50, 768, 5.0f },
        { 0, 0, 5.0f },
        { 0, 256, 5.0f },
        { 0, 512, 5.0f },
        { 0, 768, 5.0f },
        { 0, 333.3f, 5.0f },
    };
    VoiceConfig cfg { "engine" };
    // Rate 0 keeps a phase set by hand where it is, so one voice can serve all the cases.
    cfg.rate = 0.0f;
    auto v = makeVoice (cfg);
    for (const auto& c : cases)
    {
        // Stored without applySettings: tick itself must pick up the new depth.
        v->depthPercent.store (c.depth);
        v->phase = c.phase;
        v->tick (0.0f);
        EXPECT_EQ (v->delayMs, c.delayMs) << c.depth << "% at " << c.phase;
        EXPECT_EQ (v->delaySamples, (float) ((double) c.delayMs * 0.001 * 44100.0));
        EXPECT_EQ (v->phase, c.phase) << "rate 0 keeps the phase";
    }
}

TEST (ModulatedDelayVoice, DelaySweepsBetweenItsLimitsOverOneCycle)
{
    struct Case
    {
        float depth, lo, hi;
    };
    for (const Case c : { Case { 100, 5, 30 }, Case { 50, 5, 17.5f }, Case { 0, 5, 5 } })
    {
        VoiceConfig cfg { "sweep" };
        cfg.depth = c.depth;
        cfg.rate = 2.0f;
        auto v = makeVoice (cfg);
        float lo = 1e9f, hi = -1e9f;
        // One second at 2 Hz is two full cycles, so both ends of the sweep are passed twice.
        for (int i = 0; i < 44100; ++i)
        {
            v->tick (0.0f);
            lo = std::min (lo, v->delayMs);
            hi = std::max (hi, v->delayMs);
        }
        // A tick moves the phase by 2 * 1024 / 44100, about 0.046 entries, or 0.0023 ms at full
        // depth. The sweep may miss an end by that little, but the checks after these do not let
        // it go past.
        EXPECT_NEAR (lo, c.lo, 0.01) << c.depth;
        EXPECT_NEAR (hi, c.hi, 0.01) << c.depth;
        EXPECT_GE (lo, c.lo) << c.depth;
        EXPECT_LE (hi, c.hi) << c.depth;
    }
}

// Output, delay and line position, sample for sample, against the model.
TEST (ModulatedDelayVoice, MatchesTheModelForEveryConfiguration)
{
    std::vector<VoiceConfig> cases;
    auto add = [&cases] (VoiceConfig c) { cases.push_back (c); };
    add ({ "engine setting 44.1k", 44100, 2, 2, false, 50, 0.8f });
    add ({ "engine setting 48k fast", 48000, 2, 2, false, 100, 5.0f });
    add ({ "engine setting 96k", 96000, 2, 2, false, 73, 1.3f });
    add ({ "type 2 offset", 44100, 2, 2, false, 40, 0.37f, 0, 100, 3.25f });
    add ({ "type 2 bipolar sine", 48000, 2, 0, false, 20, 1.1f, 0, 100, 0, 0, 0 });
    add ({ "type 2 inverted ramp", 44100, 2, 1, true, 80, 0.9f });
    add ({ "type 2 square", 44100, 2, 3, false, 60, 3.0f });
    add ({ "band-limited ramp", 44100, 2, 1, false, 90, 1.7f, 0, 100, 0, 0, 1, 1 });
    add ({ "band-limited triangle", 48000, 2, 2, true, 90, 0.6f, 0, 100, 0, 0, 1, 1 });
    add ({ "band-limited square", 44100, 2, 3, false, 90, 2.2f, 0, 100, 0, 0, 1, 1 });
    add ({ "type 0 feedback and mix", 44100, 0, 0, false, 100, 0.7f, 60, 50 });
    add ({ "type 0 zero minimum", 48000, 0, 2, false, 100, 1.9f, 30, 35, 0, 1 });
    add ({ "type 1 feedback forced off", 44100, 1, 2, false, 100, 2.5f, 80, 70 });
    add ({ "type 1 tiny depth", 44100, 1, 2, false, 0.3f, 4.0f });
    add ({ "unknown waveform", 44100, 2, 11, false, 100, 1.0f });
    add ({ "unknown type", 44100, 7, 2, false, 100, 1.0f, 40, 60 });
    add ({ "negative feedback", 48000, 2, 0, false, 100, 0.2f, -45, 100 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto v = makeVoice (c);
        chorus_model::Voice m;
        configure (m, c);
        // 40000 samples are fewer than the two seconds the line holds at each of these rates, so
        // the write index does not wrap here; VoiceLineEnds covers that.
        const auto input = dsp_test::noise (40000, 11);
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float got = v->tick (input[i]);
            const float want = m.tick (input[i]);
            ASSERT_EQ (got, want) << "sample " << i;
            // Delay and phase are compared too, so that a drift in the LFO is caught at its first
            // sample even where the output still agrees.
            ASSERT_EQ (v->delayMs, m.lastDelayMs) << "sample " << i;
            ASSERT_EQ (v->delaySamples, m.lastDelaySamples) << "sample " << i;
            ASSERT_EQ (v->phase, m.phase) << "sample " << i;
            ASSERT_EQ (v->writeIndex, m.write) << "sample " << i;

            // The switch comes after sample 20000 has been compared, so both sides use the new
            // settings from sample 20001.
            if (i == 20000)
            {
                // Settings change while running: no restart of phase or line.
                v->rateSetting.store (c.rate * 1.7f + 0.05f);
                v->depthPercent.store (c.depth * 0.5f);
                v->waveformSetting.store ((c.waveform + 1) % 4);
                v->mixSetting.store (c.mix * 0.5f);
                const float phaseBefore = v->phase;
                v->applySettings();
                EXPECT_EQ (v->phase, phaseBefore);
                m.rateSetting = c.rate * 1.7f + 0.05f;
                m.depth = c.depth * 0.5f;
                m.waveformSetting = (c.waveform + 1) % 4;
                m.mixSetting = c.mix * 0.5f;
                m.takeSettings();
            }
        }
    }
}

TEST (ModulatedDelayVoice, UnknownTypeGivesZeroDelayAndTheInputBack)
{
    VoiceConfig cfg { "type 3" };
    cfg.type = 3;
    auto v = makeVoice (cfg);
    const auto input = dsp_test::noise (2000, 5);
    for (float x : input)
    {
        // prepare gives types it does not know a range of up to 7 ms, but tick must not use it:
        // even at a mix of 100 the output equals the input.
        ASSERT_EQ (v->tick (x), x);
        ASSERT_EQ (v->delaySamples, 0.0f);
    }
}

// Type 1 at a constant sub-sample delay interpolates between the current input
// and the previous one; at exactly zero delay it returns the input itself.
TEST (ModulatedDelayVoice, Type1SubSampleDelay)
{
    struct Case
    {
        float phase; // triangle, unipolar: 0 -> v 0.5, 768 -> v 0
        float depth;
    };
    // Depth 0.6% at phase 0 gives 0.006 * 7 ms * 0.5 = 0.021 ms, about 0.93 samples, just under
    // the one sample this test allows. At phase 768 v is 0, so even full depth gives no delay.
    for (const Case c : { Case { 0, 0.2f }, Case { 0, 0.6f }, Case { 128, 0.4f }, Case { 768, 100.0f } })
    {
        VoiceConfig cfg { "type 1" };
        cfg.type = 1;
        cfg.rate = 0.0f;
        cfg.depth = c.depth;
        auto v = makeVoice (cfg);
        v->phase = c.phase;
        const auto input = dsp_test::noise (500, 3);
        float previous = 0.0f;
        for (float x : input)
        {
            const float y = v->tick (x);
            ASSERT_LT (v->delaySamples, 1.0f);
            const float f = v->delaySamples;
            ASSERT_EQ (y, (1.0f - f) * x + f * previous);
            if (c.phase == 768)
                ASSERT_EQ (y, x);
            else
                ASSERT_GT (f, 0.0f);
            previous = x;
        }
    }
}

// 1000 Hz line of 2000 samples, constant delay of 5.5 samples.
class VoiceLineEnds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VoiceConfig cfg { "line ends" };
        cfg.sampleRate = 1000;
        // Depth 0 takes the LFO out and leaves the 5 ms minimum plus the 0.5 ms offset, which at
        // 1000 Hz is 5.5 samples.
        cfg.depth = 0.0f;
        cfg.rate = 0.0f;
        cfg.offsetMs = 0.5f;
        voice = makeVoice (cfg);
        // Each element holds its own number, so the output tells which two elements were blended.
        for (int i = 0; i < voice->lineLength; ++i)
            voice->line[(size_t) i] = (float) i;
    }
    std::unique_ptr<ModulatedDelayVoice> voice;
};

TEST_F (VoiceLineEnds, ReadAndWriteWrap)
{
    struct Case
    {
        int writeIndex, y0Index, y1Index, writeAfter;
    };
    const int last = 1999;
    // For write index 5, y0 is element 5 - 5 = 0 and y1 the one before it, 1999, so the blend is
    // 999.5. Write index 2 gives 2 - 5 = -3, which wraps to 1997.
    const Case cases[] = {
        { 5, 0, last, 6 }, // read index 0: y1 from the last element
        { 6, 1, 0, 7 },
        { 2, last - 2, last - 3, 3 },    // negative read index wraps once
        { last, last - 5, last - 6, 0 }, // write index wraps to 0
        { 0, 1995, 1994, 1 },
    };
    for (const auto& c : cases)
    {
        // The tick of the case before overwrote an element with -7, so each case starts from a new
        // voice and line.
        SetUp();
        voice->writeIndex = c.writeIndex;
        const float y = voice->tick (-7.0f);
        SCOPED_TRACE (c.writeIndex);
        EXPECT_EQ (voice->delaySamples, 5.5f);
        EXPECT_EQ (y, 0.5f * (float) c.y0Index + 0.5f * (float) c.y1Index);
        EXPECT_EQ (voice->line[(size_t) c.writeIndex], -7.0f);
        EXPECT_EQ (voice->writeIndex, c.writeAfter);
        EXPECT_EQ (voice->readIndex, c.y0Index == last ? 0 : c.y0Index + 1);
    }
}

TEST (ModulatedDelayVoice, RateZeroHoldsTheDelay)
{
    VoiceConfig cfg { "rate 0" };
    cfg.rate = 0.0f;
    auto v = makeVoice (cfg);
    EXPECT_EQ (v->phaseIncrement.load(), 0.0f);
    for (int i = 0; i < 10000; ++i)
    {
        v->tick (1.0f);
        // Phase 0 gives v = 0.5, so 5 + 25 * 0.5 ms; exact equality shows that nothing drifts over
        // the run.
        ASSERT_EQ (v->delayMs, 17.5f);
        ASSERT_EQ (v->phase, 0.0f);
    }
}

TEST (ModulatedDelayVoice, PrepareWithTheSameRateClearsAndRestarts)
{
    VoiceConfig cfg { "same rate" };
    auto v = makeVoice (cfg);
    for (int i = 0; i < 5000; ++i)
        v->tick (0.5f);
    // The phase must have moved, to about 58 here, or the restart checked below would prove
    // nothing.
    ASSERT_GT (v->phase, 0.0f);
    const float* before = v->line.get();
    v->prepare (44100);
    EXPECT_EQ (v->phase, 0.0f);
    EXPECT_EQ (v->writeIndex, 0);
    EXPECT_EQ (v->line.get(), before) << "same size reuses the line";
    for (int i = 0; i < v->lineLength; ++i)
        ASSERT_EQ (v->line[(size_t) i], 0.0f) << i;
}

TEST (ModulatedDelayVoice, ApplySettingsKeepsPhaseLineAndIndices)
{
    VoiceConfig cfg { "apply" };
    auto v = makeVoice (cfg);
    for (int i = 0; i < 3000; ++i)
        v->tick ((float) i);
    const float phase = v->phase;
    const int write = v->writeIndex;
    const float stored = v->line[2999];
    v->rateSetting.store (3.0f);
    v->mixSetting.store (40.0f);
    v->applySettings();
    EXPECT_EQ (v->phase, phase);
    EXPECT_EQ (v->writeIndex, write);
    EXPECT_EQ (v->line[2999], stored);
    EXPECT_EQ (v->rate.load(), 3.0f);
    EXPECT_EQ (v->phaseIncrement.load(), (float) (3.0 * 1024.0 / 44100.0));
    EXPECT_EQ (v->mixGain.load(), (float) (40.0 * 0.01));
}

// Settings outside their contract must not take the voice outside its memory
// (run under the address sanitizer to see a stray index).
TEST (ModulatedDelayVoice, OutOfContractSettingsStayInsideTheLine)
{
    struct Case
    {
        const char* name;
        int type, unipolar;
        float depth, rate;
    };
    // Without a limit, a depth of 1.0e7 percent would ask for about 10 million samples at phase 0,
    // against a line of 16000.
    const Case cases[] = {
        { "negative depth", 2, 1, -400.0f, 1.0f },
        { "bipolar below zero", 0, 0, 100.0f, 3.0f },
        { "delay beyond two seconds", 2, 1, 1.0e7f, 1.0f },
        { "NaN depth", 2, 1, std::nanf (""), 1.0f },
        { "negative rate", 2, 1, 100.0f, -3.0f },
        { "rate above the sample rate", 2, 1, 100.0f, 1.0e6f },
        { "infinite rate", 2, 1, 100.0f, INFINITY },
    };
    for (const auto& c : cases)
    {
        VoiceConfig cfg { c.name };
        cfg.type = c.type;
        cfg.unipolar = c.unipolar;
        cfg.depth = c.depth;
        cfg.rate = c.rate;
        cfg.sampleRate = 8000;
        auto v = makeVoice (cfg);
        for (int i = 0; i < 20000; ++i)
        {
            v->tick (0.25f);
            // Comparisons with NaN are false, so these checks also fail if a NaN reaches the delay
            // or the phase.
            ASSERT_GE (v->delaySamples, 0.0f) << c.name;
            ASSERT_LT (v->delaySamples, (float) v->lineLength) << c.name;
            ASSERT_GE (v->readIndex, 0) << c.name;
            ASSERT_LT (v->readIndex, v->lineLength) << c.name;
            ASSERT_TRUE (v->phase >= 0.0f && v->phase < 1024.0f) << c.name;
        }
    }
}

} // namespace

namespace
{

// NaN or infinite input must leave the voice once it is older than the delay:
// the feedback product (0 * NaN with no feedback) must not carry it back into the line.
TEST (ModulatedDelayVoice, NonFiniteInputPassesThrough)
{
    struct Case
    {
        float poison, feedback;
    };
    // The same bound holds with feedback 50 or -30: a poisoned sample sent back into the line
    // would come out again one delay later and push lastBad past about 1373.
    for (const Case c : { Case { NAN, 0.0f }, Case { INFINITY, 0.0f }, Case { -INFINITY, 0.0f },
                          Case { NAN, 50.0f }, Case { INFINITY, -30.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.poison << " with feedback " << c.feedback);
        VoiceConfig cfg { "poison" };
        cfg.depth = 100.0f;
        cfg.rate = 3.0f;
        cfg.feedback = c.feedback;
        auto v = makeVoice (cfg);
        const auto input = dsp_test::noise (44100, 8);
        int lastBad = -1;
        // The first 50 samples are poison, and lastBad ends as the index of the last output that
        // was not finite.
        for (int i = 0; i < 44100; ++i)
            if (! std::isfinite (v->tick (i < 50 ? c.poison : input[(size_t) i])))
                lastBad = i;
        // Shows that the poison does come out of the line; otherwise the upper bound would hold
        // trivially.
        EXPECT_GE (lastBad, 49);
        // Out once it is older than the longest delay (30 ms) plus the interpolation's extra sample.
        EXPECT_LE (lastBad, 49 + (int) std::ceil (0.030 * 44100) + 1);
    }
}

} // namespace
