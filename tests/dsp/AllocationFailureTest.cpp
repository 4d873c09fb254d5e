/*
 * Makes sample buffer allocations fail one at a time and checks that constructors throw and that a
 * failed prepare changes nothing. The allocation counts are checked first, because they tell the
 * loops how many failure points there are to try. Snapshots of voices and pre-delay lines are
 * taken before a failing prepare and compared after it, buffer addresses included. The engine test
 * also runs an untouched twin on the same input, then repeats the prepare to show that it can
 * still succeed. The failure hook is shared by all tests here, so it has to be disarmed between
 * them.
 */
#include "DspTestSupport.h"
#include "dsp/ChorusEngine.h"
#include "dsp/SampleAllocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace
{

using tidewell::ChorusEngine;
using tidewell::ModulatedDelayVoice;
namespace SampleAllocator = tidewell::SampleAllocator;

// Disarms the failure hook whatever the test does.
class AllocationFailure : public ::testing::Test
{
protected:
    void TearDown() override { SampleAllocator::failAllocationAfter (-1); }

    // Counts what the action obtains through SampleAllocator, as the difference of a running
    // total; memory taken elsewhere, such as by the vectors here, is counted only if it goes
    // through there too.
    template <typename Action>
    static uint64_t allocationsOf (Action&& action)
    {
        const auto before = SampleAllocator::allocationCount();
        action();
        return SampleAllocator::allocationCount() - before;
    }
};

// Snapshot of a voice. It keeps the address of the line beside a copy of its contents, so a buffer
// replaced by an equal one still counts as a change. The address is only compared, never followed.
struct VoiceState
{
    const float* line;
    std::vector<float> contents;
    int lineLength, sampleRate, writeIndex;
    size_t capacity;
    float phase, increment;
    bool lfoEnabled;

    explicit VoiceState (const ModulatedDelayVoice& v)
        : line (v.line.get()),
          contents (v.line.get(), v.line.get() + v.lineCapacity),
          lineLength (v.lineLength),
          sampleRate (v.sampleRate),
          writeIndex (v.writeIndex),
          capacity (v.lineCapacity),
          phase (v.phase),
          increment (v.phaseIncrement.load()),
          lfoEnabled (v.lfoEnabled)
    {
    }

    bool operator== (const VoiceState& o) const
    {
        return line == o.line && contents == o.contents && lineLength == o.lineLength && sampleRate == o.sampleRate
               && writeIndex == o.writeIndex && capacity == o.capacity && phase == o.phase && increment == o.increment
               && lfoEnabled == o.lfoEnabled;
    }
};

// The same kind of snapshot for a pre-delay line, over its length in use.
struct PreDelayState
{
    const float* buffer;
    std::vector<float> contents;
    int length, readIndex, writeIndex;

    explicit PreDelayState (const tidewell::PreDelayLine& p)
        : buffer (p.buffer.get()), contents (p.buffer.get(), p.buffer.get() + p.length),
          length (p.length), readIndex (p.readIndex), writeIndex (p.writeIndex)
    {
    }

    bool operator== (const PreDelayState& o) const
    {
        return buffer == o.buffer && contents == o.contents && length == o.length && readIndex == o.readIndex
               && writeIndex == o.writeIndex;
    }
};

TEST_F (AllocationFailure, VoiceConstructorThrows)
{
    // One allocation in the constructor, so arming the hook with 0 below hits exactly that one.
    EXPECT_EQ (allocationsOf ([] { ModulatedDelayVoice v; }), 1u);
    SampleAllocator::failAllocationAfter (0);
    EXPECT_THROW (std::make_unique<ModulatedDelayVoice>(), std::bad_alloc);
    // The hook fires once only.
    EXPECT_NO_THROW (std::make_unique<ModulatedDelayVoice>());
}

TEST_F (AllocationFailure, FailedVoicePrepareLeavesTheVoiceAsItWas)
{
    auto v = std::make_unique<ModulatedDelayVoice>();
    v->modulationType.store (2);
    v->mixSetting.store (100.0f);
    v->rateSetting.store (1.0f);
    v->prepare (44100);
    // Fills part of the line and moves the write index and phase, so that a reset by the failed
    // prepare would show.
    for (float x : dsp_test::noise (3000, 1))
        v->tick (x);
    const VoiceState before (*v);

    SampleAllocator::failAllocationAfter (0);
    EXPECT_THROW (v->prepare (48000), std::bad_alloc);
    EXPECT_TRUE (VoiceState (*v) == before);

    // Negative as a signed rate: refused before any allocation.
    EXPECT_THROW (v->prepare (0x80000000u), std::bad_alloc);
    EXPECT_THROW (v->prepare (0xFFFFFFFFu), std::bad_alloc);
    // The hook was used up by the first failure above, so these rates are refused on their own
    // account. Here twice 0x40000000 is 0x80000000, one more than a signed 32-bit length can hold.
    EXPECT_THROW (v->prepare (0x40000000u), std::bad_alloc) << "two seconds exceed the 32-bit wrap length";
    EXPECT_THROW (v->prepare (0), std::invalid_argument);
    EXPECT_TRUE (VoiceState (*v) == before);

    v->prepare (48000);
    // Two seconds at 48000.
    EXPECT_EQ (v->lineLength, 96000);
}

TEST_F (AllocationFailure, EngineConstructionFailsAtEachAllocation)
{
    struct Case
    {
        double rate;
        uint64_t allocations; // pre-delay left, right, voice left, right (+ both voices again at a rate other than 44100)
    };
    for (const Case c : { Case { 0.0, 4 }, Case { 44100.0, 4 }, Case { 48000.0, 6 } })
    {
        EXPECT_EQ (allocationsOf ([&] { ChorusEngine e (c.rate); }), c.allocations) << c.rate;
        for (uint64_t k = 0; k < c.allocations; ++k)
        {
            // Lets k allocations through and fails the next, so k from 0 to one less than the
            // count reaches each of them.
            SampleAllocator::failAllocationAfter ((int64_t) k);
            EXPECT_THROW (std::make_unique<ChorusEngine> (c.rate), std::bad_alloc) << c.rate << " at allocation " << k;
            // If the constructor did not throw, the hook could still be armed and would fail
            // something in a later round.
            SampleAllocator::failAllocationAfter (-1);
        }
    }
}

// A prepare for a new rate obtains four buffers (voice left, voice right,
// pre-delay left, pre-delay right). Failing any of them leaves the engine as it
// was, and it goes on producing exactly what an untouched twin produces.
TEST_F (AllocationFailure, FailedEnginePrepareKeepsEverything)
{
    const char* points[] = { "voice left", "voice right", "pre-delay left", "pre-delay right" };
    // Four for the default construction and four more for the prepare.
    EXPECT_EQ (allocationsOf ([] { ChorusEngine e; e.prepare (48000); }), 4u + 4u);

    // k indexes the names above, which follow the order in which prepare allocates.
    for (int64_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (points[k]);
        auto e = std::make_unique<ChorusEngine>();
        // Gets the same controls and input as the engine under test, but no failing prepare.
        auto twin = std::make_unique<ChorusEngine>();
        for (auto* x : { e.get(), twin.get() })
        {
            x->depthControl = 80.0f;
            x->rateControl = 1.7f;
            x->refresh();
        }
        const auto warm = dsp_test::noiseBlock (2, 5000, 3);
        auto b1 = dsp_test::toBuffer (warm), b2 = dsp_test::toBuffer (warm);
        e->processStereo (b1);
        twin->processStereo (b2);

        const VoiceState left (e->voiceLeft), right (e->voiceRight);
        const PreDelayState preLeft (e->preDelayLeft), preRight (e->preDelayRight);

        SampleAllocator::failAllocationAfter (k);
        EXPECT_THROW (e->prepare (48000), std::bad_alloc);
        SampleAllocator::failAllocationAfter (-1);

        EXPECT_EQ (e->sampleRate, 44100u);
        EXPECT_TRUE (VoiceState (e->voiceLeft) == left);
        EXPECT_TRUE (VoiceState (e->voiceRight) == right);
        EXPECT_TRUE (PreDelayState (e->preDelayLeft) == preLeft);
        EXPECT_TRUE (PreDelayState (e->preDelayRight) == preRight);

        // New input from another seed, run through both engines after the failure: equal output
        // shows that whatever the snapshots leave out still works alike.
        const auto more = dsp_test::noiseBlock (2, 4000, 4);
        auto c1 = dsp_test::toBuffer (more), c2 = dsp_test::toBuffer (more);
        e->processStereo (c1);
        twin->processStereo (c2);
        EXPECT_EQ (dsp_test::toBlock (c1), dsp_test::toBlock (c2));

        // The same rate is tried again, not skipped as unchanged.
        e->prepare (48000);
        EXPECT_EQ (e->sampleRate, 48000u);
        // 20 ms at 48000 is 960 samples.
        EXPECT_EQ (e->preDelayLeft.length, 960);
        EXPECT_EQ (e->voiceRight.lineLength, 96000);
    }
}

} // namespace
