/*
 * Checks the processor's basic contract with a host: what it reports before use, how its buses are
 * laid out, what a preparation records, and what it does with audio while unprepared or bypassed.
 * Tests work on a default-constructed processor from the fixture, set a layout where they need
 * one, and read internal state through ProcessorProbe. Audio checks feed a ramp whose channels
 * differ, so a copied channel can be told from an untouched one.
 */
#include "HostDriving.h"
#include "ProcessorProbe.h"
#include "core/Processor.h"

#include <gtest/gtest.h>

using tidewell::Processor;
using tidewell::ProcessorProbe;

namespace
{
using testsupport::layout;

// A block whose channel c holds c + 1 + i / 1000 at sample i.
juce::AudioBuffer<float> rampBlock (int channels, int samples)
{
    // For example, sample 10 holds 1.01 in channel 0 and 2.01 in channel 1, so no two channels
    // agree at the same index in the blocks used here.
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (float) (c + 1) + (float) i / 1000.0f);
    return buffer;
}

struct ProcessorTest : ::testing::Test
{
    // Declared before the processor, so JUCE is initialised when the processor is built and still
    // is when it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    Processor processor;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (ProcessorTest, FreshInstanceAnswers)
{
    EXPECT_EQ (processor.getName(), "Tidewell1");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (7), "");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    // Rate 0, no channels and not ready together mark a processor that has not been prepared.
    EXPECT_EQ (ProcessorProbe::sampleRate (processor), 0.0);
    EXPECT_EQ (ProcessorProbe::numChannels (processor), 0);
    EXPECT_EQ (processor.getProcessingMode(), 0);
    EXPECT_FALSE (ProcessorProbe::ready (processor));
    EXPECT_EQ (processor.getParameterState().state.getType().toString(), "ChorusID");
}

TEST_F (ProcessorTest, BusesExistDisabledWithStereoDefault)
{
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    // The buses exist but start disabled, so the totals are 0 in spite of the stereo default
    // layout.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 0);

    ASSERT_TRUE (processor.setBusesLayout (layout (1, 2)));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST_F (ProcessorTest, PrepareRecordsRateAndOutputChannels)
{
    struct Case
    {
        int inputs, outputs;
        int32_t expected;
    };
    // The expected count follows the outputs, not the inputs: 1 in and 2 out gives 2. With no
    // outputs it is 0, and the processor must be ready all the same. One processor takes all four
    // layouts, so this also covers preparing again.
    for (auto c : { Case { 2, 2, 2 }, Case { 1, 1, 1 }, Case { 1, 2, 2 }, Case { 2, 0, 0 } })
    {
        SCOPED_TRACE (juce::String (c.inputs) + " in, " + juce::String (c.outputs) + " out");
        ASSERT_TRUE (processor.setBusesLayout (layout (c.inputs, c.outputs)));
        processor.prepareToPlay (48000.0, 256);
        EXPECT_EQ (ProcessorProbe::sampleRate (processor), 48000.0);
        EXPECT_EQ (ProcessorProbe::numChannels (processor), c.expected);
        EXPECT_TRUE (ProcessorProbe::ready (processor));
        EXPECT_FALSE (processor.isSuspended());
    }
}

TEST_F (ProcessorTest, ProcessBeforePrepareCopiesChannelZero)
{
    auto buffer = rampBlock (2, 64);
    processor.processBlock (buffer, midi);
    // No bus is enabled yet, so channel 1 is filled from channel 0 without help from the layout.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
    // Channel 0 itself keeps its input, 1.01 at sample 10.
    EXPECT_EQ (buffer.getSample (0, 10), 1.0f + 10.0f / 1000.0f);
}

TEST_F (ProcessorTest, BypassFillsOnlyMissingOutputs)
{
    // One input and two outputs: channel 1 has no input of its own, so the bypass must overwrite
    // its ramp with channel 0.
    ASSERT_TRUE (processor.setBusesLayout (layout (1, 2)));
    auto buffer = rampBlock (2, 32);
    processor.processBlockBypassed (buffer, midi);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));

    ASSERT_TRUE (processor.setBusesLayout (layout (2, 2)));
    auto stereo = rampBlock (2, 32);
    // A deep copy of the samples; AudioBuffer does not share them, so it keeps the input while the
    // bypass works in place.
    const auto before = stereo;
    processor.processBlockBypassed (stereo, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (stereo.getSample (c, i), before.getSample (c, i));

    ASSERT_TRUE (processor.setBusesLayout (layout (1, 2)));
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlockBypassed (empty, midi); // zero samples: left alone
}

TEST_F (ProcessorTest, ProgramChangeBeforePrepareDoesNothing)
{
    // An index beyond the single program must be ignored and must not trigger a preparation.
    processor.setCurrentProgram (5);
    EXPECT_EQ (ProcessorProbe::sampleRate (processor), 0.0);
    EXPECT_FALSE (ProcessorProbe::ready (processor));
    EXPECT_FALSE (processor.isSuspended());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}
