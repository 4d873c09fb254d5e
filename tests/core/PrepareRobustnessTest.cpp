// prepareToPlay with rates the engine cannot run at, allocation failure while
// preparing, and blocks that do not match the preparation.

#include "ReliabilitySupport.h"

#include "dsp/SampleAllocator.h"

#include <gtest/gtest.h>

#include <limits>

using namespace reliability;
using tidewell::Processor;

namespace
{
// Also the size passed to makePrepared and prepareToPlay wherever outputs are compared, so those
// blocks fit the preparation. The two tests of mismatched blocks prepare for 64 samples instead.
constexpr int blockSize = 256;

struct PrepareRobustness : ::testing::Test
{
    // The failure countdown is static and outlives a test. Passing -1 switches it off, so a test
    // that ends early cannot make an allocation of the next one fail.
    void TearDown() override { tidewell::SampleAllocator::failAllocationAfter (-1); }

    // Sets up JUCE's message thread support before the test body runs and takes it down after the
    // body's own processors are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::MidiBuffer midi;
};

// Runs `blocks` noise blocks through a reference processor and through one that
// gets `disturb` called before every block; returns whether every output block
// matched bit for bit and was finite.
template <typename Disturb>
void expectSameAudioAsUndisturbed (Processor& reference, Processor& disturbed, int blocks, Disturb&& disturb)
{
    // Stays empty; processBlock merely requires a MIDI buffer argument.
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> a (2, blockSize), d (2, blockSize);
        // The second argument runs 1, 2, 3 and so on with the block number. The other buffer is
        // then copied from this one, so both processors get identical input whatever the noise is.
        fillNoise (a, (uint32_t) b + 1);
        d.makeCopyOf (a);

        // Runs before either processor handles the block, and touches just the one under test.
        // State carried from block to block, such as delayed samples, must survive it, or this
        // block or a later one differs.
        disturb (disturbed);
        reference.processBlock (a, midi);
        disturbed.processBlock (d, midi);

        // A failed ASSERT returns from this helper alone, which has to be void for that, and the
        // calling test carries on. Finiteness is checked first because two outputs with the same
        // NaN bits could otherwise pass as equal.
        ASSERT_TRUE (allFinite (d)) << "block " << b;
        ASSERT_TRUE (sameSamples (a, d)) << "block " << b;
    }
}
} // namespace

TEST_F (PrepareRobustness, UnusableRatesKeepTheLastPreparation)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        double rate;
    };
    // Several values sit at an edge. At 96000 Hz the expected pre-delay is 1920 samples, a
    // fiftieth of the rate, so by that ratio 50 Hz gives one sample and 49.999 Hz less than one.
    // 4294967296 + 48000 cut to 32 bits is 48000 again, so a check made after such a conversion
    // would take it for an ordinary rate.
    const Case cases[] = {
        { "zero", 0.0 },
        { "negative zero", -0.0 },
        { "negative", -48000.0 },
        { "NaN", nan },
        { "infinite", inf },
        { "minus infinite", -inf },
        { "just below 50 Hz", 49.999 },
        { "1 Hz", 1.0 },
        { "pre-delay length overflows", 214748365.0 },
        { "beyond 32 bits", 4294967296.0 + 48000.0 },
        { "huge", 1.0e300 },
        { "denormal", 4.9e-324 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new pair per case, so a state spoiled by one rate cannot hide or cause a failure under
        // the next.
        auto reference = makePrepared (2, 2, 48000.0, blockSize);
        auto disturbed = makePrepared (2, 2, 48000.0, blockSize);
        setBusySettings (*reference);
        setBusySettings (*disturbed);

        expectSameAudioAsUndisturbed (*reference, *disturbed, 4, [&] (Processor& p) {
            // Called before all four blocks, so the refusal has to hold repeatedly and between
            // blocks of running audio, not just once on a fresh processor.
            EXPECT_NO_THROW (p.prepareToPlay (c.rate, blockSize));
            EXPECT_EQ (ProcessorProbe::sampleRate (p), 48000.0);
            EXPECT_EQ (ProcessorProbe::numChannels (p), 2);
            EXPECT_EQ (ProcessorProbe::engine (p).sampleRate, 48000u);
            EXPECT_TRUE (ProcessorProbe::ready (p));
            EXPECT_FALSE (p.isSuspended());
        });

        // A valid rate afterwards prepares as usual.
        disturbed->prepareToPlay (96000.0, blockSize);
        EXPECT_EQ (ProcessorProbe::sampleRate (*disturbed), 96000.0);
        EXPECT_EQ (ProcessorProbe::engine (*disturbed).sampleRate, 96000u);
        // 96000 / 50 = 1920, which shows that the engine's lengths were recomputed and not just
        // its stored rate.
        EXPECT_EQ (ProcessorProbe::engine (*disturbed).preDelayLength, 1920);
    }
}

TEST_F (PrepareRobustness, UnusableRateBeforeAnyPreparationLeavesTheProcessorUnprepared)
{
    // Built by hand because makePrepared would already have given it a valid preparation to fall
    // back on.
    Processor p;
    p.setBusesLayout (layout (2, 2));
    for (double rate : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 10.0 })
    {
        p.prepareToPlay (rate, blockSize);
        EXPECT_EQ (ProcessorProbe::sampleRate (p), 0.0);
        EXPECT_EQ (ProcessorProbe::numChannels (p), 0);
        EXPECT_FALSE (ProcessorProbe::ready (p));
        // 44100 is what the engine holds before a first successful prepare, while the processor's
        // own rate is still 0. A refused rate must change neither.
        EXPECT_EQ (ProcessorProbe::engine (p).sampleRate, 44100u);
    }

    // Processing without a preparation is allowed and must still give finite samples.
    juce::AudioBuffer<float> buffer (2, blockSize);
    fillNoise (buffer, 7);
    p.processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));

    // The engine already stood at 44100, so its rate would prove nothing here. The processor's
    // rate, channel count and ready flag are what show the change.
    p.prepareToPlay (44100.0, blockSize);
    EXPECT_EQ (ProcessorProbe::sampleRate (p), 44100.0);
    EXPECT_EQ (ProcessorProbe::numChannels (p), 2);
    EXPECT_TRUE (ProcessorProbe::ready (p));
}

// Every allocation of a rate change in turn fails once: the exception never
// reaches the host, and the processor goes on exactly as before.
TEST_F (PrepareRobustness, AllocationFailureKeepsThePreviousPreparation)
{
    // The failing allocation moves from the first to the fourth, so the rollback is tried from
    // four different depths of a half-done prepare.
    for (int successes = 0; successes < 4; ++successes)
    {
        SCOPED_TRACE ("allocations before the failure: " + juce::String (successes));
        auto reference = makePrepared (2, 2, 48000.0, blockSize);
        auto disturbed = makePrepared (2, 2, 48000.0, blockSize);
        setBusySettings (*reference);
        setBusySettings (*disturbed);

        // Switch the disturbed processor to mono output before the failing
        // prepare: the failure must restore the previous channel count too.
        disturbed->setBusesLayout (layout (2, 1));

        // The counter keeps running across tests and processors, so only its difference over the
        // one call below means anything.
        const auto before = tidewell::SampleAllocator::allocationCount();
        tidewell::SampleAllocator::failAllocationAfter (successes);
        EXPECT_NO_THROW (disturbed->prepareToPlay (96000.0, blockSize));
        tidewell::SampleAllocator::failAllocationAfter (-1);
        // The failing request is counted too: with successes = 2, two requests pass, the third
        // fails and the count rises by 3. A smaller rise would mean the failure was never reached,
        // a larger one that prepare kept allocating after it.
        EXPECT_EQ (tidewell::SampleAllocator::allocationCount() - before, (uint64_t) successes + 1);

        EXPECT_EQ (ProcessorProbe::sampleRate (*disturbed), 48000.0);
        // Still 2, although the layout now has one output: the count belongs to the last
        // preparation that succeeded.
        EXPECT_EQ (ProcessorProbe::numChannels (*disturbed), 2);
        EXPECT_EQ (ProcessorProbe::engine (*disturbed).sampleRate, 48000u);
        EXPECT_EQ (disturbed->getProcessingMode(), reference->getProcessingMode());
        EXPECT_TRUE (ProcessorProbe::ready (*disturbed));
        EXPECT_FALSE (disturbed->isSuspended());

        // Puts the buses back to stereo without preparing again, so the comparison runs on the old
        // 48000 Hz preparation.
        disturbed->setBusesLayout (layout (2, 2));
        expectSameAudioAsUndisturbed (*reference, *disturbed, 3, [] (Processor&) {});

        // Memory back: the same rate change now succeeds.
        disturbed->prepareToPlay (96000.0, blockSize);
        EXPECT_EQ (ProcessorProbe::sampleRate (*disturbed), 96000.0);
        EXPECT_EQ (ProcessorProbe::engine (*disturbed).sampleRate, 96000u);
    }
}

TEST_F (PrepareRobustness, AllocationFailureOnTheFirstPreparationLeavesItUnprepared)
{
    Processor p;
    p.setBusesLayout (layout (2, 2));
    // With 0 the very first allocation fails, and there is no earlier preparation to return to.
    tidewell::SampleAllocator::failAllocationAfter (0);
    EXPECT_NO_THROW (p.prepareToPlay (96000.0, blockSize));
    tidewell::SampleAllocator::failAllocationAfter (-1);

    EXPECT_EQ (ProcessorProbe::sampleRate (p), 0.0);
    EXPECT_EQ (ProcessorProbe::numChannels (p), 0);
    EXPECT_EQ (p.getProcessingMode(), 0);
    EXPECT_FALSE (ProcessorProbe::ready (p));
    EXPECT_EQ (ProcessorProbe::engine (p).sampleRate, 44100u);

    // The failed attempt must not block a later one with the same rate.
    p.prepareToPlay (96000.0, blockSize);
    EXPECT_TRUE (ProcessorProbe::ready (p));
    EXPECT_EQ (ProcessorProbe::engine (p).sampleRate, 96000u);
}

// Blocks the host was not supposed to send: no samples, more samples than
// prepared, more or fewer channels than the layout. None may crash, all must
// stay finite, and a zero-sample block must not move the chorus on.
TEST_F (PrepareRobustness, BlocksThatDoNotMatchThePreparation)
{
    struct Case
    {
        int inputs, outputs;
        float stereo;
    };
    for (auto c : { Case { 1, 1, 1.0f }, Case { 1, 2, 1.0f }, Case { 2, 2, 0.0f }, Case { 2, 2, 1.0f } })
    {
        SCOPED_TRACE (juce::String (c.inputs) + " in " + juce::String (c.outputs) + " out, stereo " + juce::String (c.stereo));
        auto p = makePrepared (c.inputs, c.outputs, 44100.0, 64);
        setBusySettings (*p, c.stereo);

        // 63 and 65 lie on either side of the prepared 64; 4099 is 64 * 64 + 3, so it leaves a
        // remainder when split into prepared blocks. All 35 combinations go through one processor,
        // so a state damaged by one block can show up in the next.
        for (int channels : { 0, 1, 2, 3, 8 })
            for (int samples : { 0, 1, 63, 64, 65, 4099, 8192 })
            {
                juce::AudioBuffer<float> buffer (channels, samples);
                // Sample counts stay below 10000, so each combination gets its own number: 2
                // channels with 64 samples give 20064.
                fillNoise (buffer, (uint32_t) (channels * 10000 + samples), 1.0f);
                p->processBlock (buffer, midi);
                ASSERT_TRUE (allFinite (buffer)) << channels << " channels, " << samples << " samples";
            }
    }
}

TEST_F (PrepareRobustness, ZeroSampleBlocksChangeNothing)
{
    auto reference = makePrepared (2, 2, 44100.0, blockSize);
    auto disturbed = makePrepared (2, 2, 44100.0, blockSize);
    setBusySettings (*reference);
    setBusySettings (*disturbed);

    expectSameAudioAsUndisturbed (*reference, *disturbed, 4, [this] (Processor& p) {
        // Two channels but no samples, sent down both the normal and the bypass path before each
        // compared block. Any oscillator or delay position moved by either would make the
        // following audio differ.
        juce::AudioBuffer<float> empty (2, 0);
        p.processBlock (empty, midi);
        p.processBlockBypassed (empty, midi);
    });
}

TEST_F (PrepareRobustness, BypassedBlocksThatDoNotMatchTheLayout)
{
    for (auto l : { layout (1, 2), layout (2, 2), layout (1, 1) })
    {
        Processor p;
        p.setBusesLayout (l);
        p.prepareToPlay (48000.0, 64);
        for (int channels : { 0, 1, 2, 5 })
            for (int samples : { 0, 1, 64, 1000 })
            {
                juce::AudioBuffer<float> buffer (channels, samples);
                fillNoise (buffer, 3);
                // The bypass works in place, so the input has to be copied beforehand.
                juce::AudioBuffer<float> input;
                input.makeCopyOf (buffer);
                p.processBlockBypassed (buffer, midi);
                // Channel 0 is never touched by the bypass.
                if (channels > 0 && samples > 0)
                {
                    // Compares bits rather than values, so even a changed sign of zero would count
                    // as touching the channel.
                    EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), input.getReadPointer (0), sizeof (float) * (size_t) samples), 0);
                }
            }
    }
}
