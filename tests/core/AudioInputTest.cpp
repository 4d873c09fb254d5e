// What the audio itself can carry: NaN, infinities, denormals, full-scale
// noise and silence, in every processing mode.

#include "ReliabilitySupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace reliability;

namespace
{
struct ModeCase
{
    const char* name;
    int inputs, outputs;
    float stereo;
    int expectedMode;
};

const ModeCase modeCases[] = {
    { "mono", 1, 1, 1.0f, 1 },
    { "mono to stereo", 1, 2, 1.0f, 2 },
    { "stereo, mono processing", 2, 2, 0.0f, 2 },
    { "stereo", 2, 2, 1.0f, 3 },
};

struct AudioInput : ::testing::Test
{
    // Prepared, chorus on at full depth and speed, and one block run so the
    // queued routine selection has been applied.
    std::unique_ptr<tidewell::Processor> busyProcessor (const ModeCase& c, double rate)
    {
        auto p = makePrepared (c.inputs, c.outputs, rate, blockSize);
        setBusySettings (*p, c.stereo);
        juce::AudioBuffer<float> warmUp (juce::jmax (c.inputs, c.outputs), blockSize);
        fillNoise (warmUp, 1);
        p->processBlock (warmUp, midi);
        EXPECT_EQ (p->getProcessingMode(), c.expectedMode) << c.name;
        return p;
    }

    static constexpr int blockSize = 512;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::MidiBuffer midi;
};
} // namespace

// A burst of non-finite input may spoil the output only while it is inside
// the chorus: the 20 ms pre-delay plus the longest voice delay of 30 ms, plus
// the one further sample the voice's interpolation reads.
TEST_F (AudioInput, OutputIsFiniteAgainOnceNonFiniteInputHasPassedThrough)
{
    const float poisons[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    for (const auto& c : modeCases)
        for (double rate : { 44100.0, 96000.0 })
            for (float poison : poisons)
            {
                SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate) + " Hz, input " + juce::String (poison));
                auto p = busyProcessor (c, rate);
                const int channels = juce::jmax (c.inputs, c.outputs);

                // 100 poisoned samples on every channel, then one second of noise.
                const int total = (int) rate;
                juce::AudioBuffer<float> signal (channels, total);
                fillNoise (signal, 2);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 100; ++i)
                        signal.setSample (ch, i, poison);

                for (int start = 0; start < total; start += blockSize)
                {
                    const int n = juce::jmin (blockSize, total - start);
                    juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), channels, start, n);
                    p->processBlock (view, midi);
                }

                const int lastPoisonedInput = 99;
                const int bound = (int) std::ceil (0.050 * rate) + 1;
                const int lastBad = lastNonFinite (signal, c.outputs);
                EXPECT_GE (lastBad, lastPoisonedInput); // the burst itself is not hidden
                EXPECT_LE (lastBad - lastPoisonedInput, bound)
                    << "output still non-finite " << (lastBad - lastPoisonedInput) << " samples after the input";
            }
}

TEST_F (AudioInput, SilenceGivesExactSilence)
{
    for (const auto& c : modeCases)
    {
        SCOPED_TRACE (c.name);
        auto p = makePrepared (c.inputs, c.outputs, 48000.0, blockSize);
        setBusySettings (*p, c.stereo);
        const int channels = juce::jmax (c.inputs, c.outputs);

        // From a fresh instance: silence all along.
        for (int b = 0; b < 100; ++b)
        {
            juce::AudioBuffer<float> buffer (channels, blockSize);
            buffer.clear();
            p->processBlock (buffer, midi);
            for (int ch = 0; ch < c.outputs; ++ch)
                ASSERT_EQ (buffer.findMinMax (ch, 0, blockSize), juce::Range<float>()) << "block " << b;
        }

        // After noise: silence again once the chorus has emptied (50 ms, no feedback).
        juce::AudioBuffer<float> noise (channels, 48000);
        fillNoise (noise, 3, 1.0f);
        p->processBlock (noise, midi);

        juce::AudioBuffer<float> tail (channels, 4800);
        tail.clear();
        for (int ch = 0; ch < channels; ++ch)
            std::fill_n (tail.getWritePointer (ch), tail.getNumSamples(), 0.0f); // flagged as signal, zeros inside
        p->processBlock (tail, midi);
        for (int ch = 0; ch < c.outputs; ++ch)
            EXPECT_EQ (tail.findMinMax (ch, 2402, 4800 - 2402), juce::Range<float>());
    }
}

TEST_F (AudioInput, DenormalsFullScaleAndExtremeInputStayFinite)
{
    struct Signal
    {
        const char* name;
        float amplitude;
        bool denormal;
    };
    const Signal signals[] = {
        { "denormal noise", 0.0f, true },
        { "full-scale noise", 1.0f, false },
        { "loud noise", 1.0e6f, false },
    };
    for (const auto& c : modeCases)
        for (const auto& s : signals)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + s.name);
            auto p = busyProcessor (c, 44100.0);
            const int channels = juce::jmax (c.inputs, c.outputs);
            for (int b = 0; b < 200; ++b)
            {
                juce::AudioBuffer<float> buffer (channels, blockSize);
                fillNoise (buffer, (uint32_t) b + 10, s.denormal ? 1.0f : s.amplitude);
                if (s.denormal)
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample (ch, i, buffer.getSample (ch, i) * std::numeric_limits<float>::denorm_min() * 64.0f);
                p->processBlock (buffer, midi);
                ASSERT_TRUE (allFinite (buffer, c.outputs)) << "block " << b;
            }
        }
}
