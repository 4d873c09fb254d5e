// What hosts do around the audio: rate changes across the whole range with
// audio in between, odd block sizes, layouts changed between preparations.

#include "ReliabilitySupport.h"

#include <gtest/gtest.h>

using namespace reliability;

namespace
{
struct HostBehaviour : ::testing::Test
{
    // Processes `signal` in place in blocks whose sizes cycle through `sizes`.
    void processInBlocks (tidewell::Processor& p, juce::AudioBuffer<float>& signal, const std::vector<int>& sizes)
    {
        int start = 0;
        for (size_t k = 0; start < signal.getNumSamples(); ++k)
        {
            const int n = juce::jmin (sizes[k % sizes.size()], signal.getNumSamples() - start);
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
            p.processBlock (view, midi);
            start += n;
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (HostBehaviour, SampleRateChangesAcrossTheRangeWithAudioBetween)
{
    auto p = makePrepared (2, 2, 44100.0, 512);
    setBusySettings (*p);

    const double rates[] = { 8000, 384000, 44100, 192000, 11025, 96000, 22050, 48000, 384000, 8000, 176400, 88200, 32000 };
    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        p->prepareToPlay (rate, 512);
        ASSERT_EQ (ProcessorProbe::engine (*p).sampleRate, (uint32_t) rate);
        ASSERT_EQ (ProcessorProbe::engine (*p).preDelayLength, (int32_t) ((uint32_t) rate * 20u / 1000u));

        // 100 ms of noise: finite, and the chorus is audible once its delay has passed.
        const int total = (int) (rate / 10);
        juce::AudioBuffer<float> signal (2, total), dry;
        fillNoise (signal, (uint32_t) rate);
        dry.makeCopyOf (signal);
        processInBlocks (*p, signal, { 512, 100, 7 });
        ASSERT_TRUE (allFinite (signal));

        const int wetFrom = (int) (0.0255 * rate) + 2; // pre-delay plus the shortest voice delay
        float difference = 0.0f;
        for (int i = wetFrom; i < total; ++i)
            difference = juce::jmax (difference, std::abs (signal.getSample (0, i) - dry.getSample (0, i)));
        EXPECT_GT (difference, 0.01f);
    }
}

// The chorus works sample by sample, so with no parameter change the output
// cannot depend on how the host cuts the audio into blocks, whether the blocks
// are larger than prepared, and whether empty blocks come between.
TEST_F (HostBehaviour, OutputDoesNotDependOnBlockSizes)
{
    const std::vector<std::vector<int>> cuts = {
        { 512 },
        { 1 },
        { 0, 1, 0, 2, 3, 5, 7, 11, 13 },
        { 127, 509, 1021, 2039, 4093 },
        { 8191, 8192, 20000 }, // larger than the 512 prepared
        { 64, 0, 0, 64, 1 },
    };
    for (int mode = 0; mode < 2; ++mode)
    {
        SCOPED_TRACE (mode == 0 ? "mono to stereo" : "stereo");
        juce::AudioBuffer<float> source (2, 48000);
        fillNoise (source, 11);

        juce::AudioBuffer<float> reference;
        for (size_t k = 0; k < cuts.size(); ++k)
        {
            SCOPED_TRACE (k);
            auto p = makePrepared (mode == 0 ? 1 : 2, 2, 48000.0, 512);
            setBusySettings (*p, 1.0f);
            juce::AudioBuffer<float> signal;
            signal.makeCopyOf (source);
            processInBlocks (*p, signal, cuts[k]);
            if (k == 0)
                reference.makeCopyOf (signal);
            else
                EXPECT_TRUE (sameSamples (reference, signal));
        }
    }
}

TEST_F (HostBehaviour, LayoutsSwitchedBetweenPreparations)
{
    struct Step
    {
        int inputs, outputs;
        float stereo;
        int mode;
    };
    const Step steps[] = {
        { 2, 2, 1, 3 },
        { 1, 1, 1, 1 },
        { 1, 2, 1, 2 },
        { 2, 1, 1, 1 },
        { 2, 2, 0, 2 },
        { 0, 2, 1, 0 },
        { 2, 0, 1, 2 },
        { 2, 2, 1, 3 },
        { 1, 2, 0, 2 },
        { 1, 1, 0, 1 },
    };
    tidewell::Processor p;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.inputs) + " in " + juce::String (s.outputs) + " out");
        ASSERT_TRUE (p.setBusesLayout (layout (s.inputs, s.outputs)));
        setBusySettings (p, s.stereo);
        p.prepareToPlay (48000.0, 256);
        EXPECT_EQ (p.getProcessingMode(), s.mode);

        // The wrapper's buffer has as many channels as the larger bus, at least one.
        juce::AudioBuffer<float> buffer (juce::jmax (1, s.inputs, s.outputs), 1024);
        fillNoise (buffer, 5);
        p.processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer));
    }
}
