/*
 * Checks a growing queue for one producer and one consumer, both by the messages that come out and
 * by the state of its circle of blocks. TrackingAllocator replaces the queue's memory source and
 * keeps its records in static members, which the fixture clears around each test. blocksOf copies
 * the blocks' state into plain values, so a test can compare the layout before and after an
 * operation. The fixture's tests run on one thread and count allocations exactly; the last test
 * uses two threads and the queue's default allocator.
 */
#include "bridge/ControlQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <thread>
#include <vector>

using tidewell::ControlQueue;
using tidewell::ControlQueueBlock;

namespace
{
// Allocator policy that records every block and can be told to fail.
struct TrackingAllocator
{
    // The policy works through static functions, so its records are shared by every queue that
    // uses it. Nothing guards the map and the plain counters, so it is for queues used from one
    // thread.
    static inline std::map<void*, std::size_t> live; // address -> bytes
    static inline int allocations = 0;
    static inline int releases = 0;
    static inline int badReleases = 0;
    static inline bool failing = false;

    // Forgets the records but frees no memory. Call it only while no tracked queue exists: a block
    // forgotten here would be counted in badReleases when its queue gives it back.
    static void reset()
    {
        live.clear();
        allocations = releases = badReleases = 0;
        failing = false;
    }

    static void* allocate (std::size_t bytes) noexcept
    {
        if (failing)
            return nullptr;
        void* p = std::malloc (bytes);
        live[p] = bytes;
        ++allocations;
        return p;
    }

    static void release (void* p) noexcept
    {
        ++releases;
        if (live.erase (p) == 0)
            ++badReleases; // unknown pointer, or released twice
        std::free (p);
    }
};

using Queue = ControlQueue<int32_t, TrackingAllocator>;

// Plain copy of one block's state. Comparing all five values lets the tests of failed operations
// notice even a changed localTail or localFront, which counting messages would not show.
struct BlockState
{
    std::size_t capacity, front, tail, localTail, localFront;
    bool operator== (const BlockState& o) const
    {
        return capacity == o.capacity && front == o.front && tail == o.tail
               && localTail == o.localTail && localFront == o.localFront;
    }
};

// Every block from the consumer's block round the circle.
std::vector<BlockState> blocksOf (const Queue& q)
{
    std::vector<BlockState> out;
    // localTail and localFront are read as ordinary members, so take this snapshot only while no
    // other thread uses the queue.
    q.visitBlocks ([&] (const ControlQueueBlock<int32_t>& b) {
        out.push_back ({ b.capacity(), b.front.load(), b.tail.load(), b.localTail, b.localFront });
    });
    return out;
}

std::vector<std::size_t> capacitiesOf (const Queue& q)
{
    std::vector<std::size_t> out;
    for (const auto& b : blocksOf (q))
        out.push_back (b.capacity);
    return out;
}

struct ControlQueueTest : ::testing::Test
{
    // Clearing on both sides keeps a set failing flag from reaching the next test. The queues are
    // locals of the test bodies, so they have released their blocks before TearDown forgets them.
    void SetUp() override { TrackingAllocator::reset(); }
    void TearDown() override { TrackingAllocator::reset(); }
};
} // namespace

TEST_F (ControlQueueTest, StartsWithOneBlockOfSixteenLinkedToItself)
{
    Queue q (15);
    EXPECT_EQ (TrackingAllocator::allocations, 1);
    EXPECT_EQ (q.getLargestBlockSize(), 16u);
    ASSERT_EQ (capacitiesOf (q), std::vector<std::size_t> { 16 });

    const auto blocks = blocksOf (q);
    EXPECT_EQ (blocks[0].front, 0u);
    EXPECT_EQ (blocks[0].tail, 0u);
}

TEST_F (ControlQueueTest, FirstBlockSizeIsTheSmallestPowerOfTwoAboveTheHint)
{
    struct Case
    {
        std::size_t hint, capacity;
    };
    // The size is strictly above the hint, as one slot of a block stays unused: hint 15 gives 16
    // slots for 15 messages, while hint 16 needs 32. Hint 0 still gives 2 slots, room for one
    // message.
    for (auto c : { Case { 0, 2 }, Case { 1, 2 }, Case { 2, 4 }, Case { 15, 16 }, Case { 16, 32 }, Case { 100, 128 } })
    {
        SCOPED_TRACE (c.hint);
        Queue q (c.hint);
        EXPECT_EQ (capacitiesOf (q), std::vector<std::size_t> { c.capacity });

        // It holds capacity - 1 messages before it needs another block.
        for (std::size_t i = 0; i + 1 < c.capacity; ++i)
            ASSERT_TRUE (q.enqueue ((int32_t) i));
        EXPECT_EQ (capacitiesOf (q).size(), 1u);
    }
}

TEST_F (ControlQueueTest, ConstructionThrowsWhenTheFirstBlockCannotBeAllocated)
{
    // Set before the constructor runs, because the first block is allocated there. A constructor
    // cannot return false as enqueue does, so it has to throw.
    TrackingAllocator::failing = true;
    EXPECT_THROW (Queue q (15), std::bad_alloc);
    EXPECT_EQ (TrackingAllocator::allocations, 0);
}

TEST_F (ControlQueueTest, FifteenMessagesFitAndTheSixteenthAllocatesThirtyTwo)
{
    Queue q (15);
    for (int32_t i = 0; i < 15; ++i)
        ASSERT_TRUE (q.enqueue (i));
    EXPECT_EQ (TrackingAllocator::allocations, 1);

    ASSERT_TRUE (q.enqueue (15));
    EXPECT_EQ (TrackingAllocator::allocations, 2);
    EXPECT_EQ ((capacitiesOf (q)), (std::vector<std::size_t> { 16, 32 }));
}

TEST_F (ControlQueueTest, GrowsSixteenToFiveHundredTwelveThenByFiveHundredTwelveWithoutAConsumer)
{
    Queue q (15);
    // Sizes double up to 512 and then stay there. Each block takes one message less than its
    // capacity: 15 + 31 + 63 + 127 + 255 + 3 * 511 = 2024 messages fill these eight blocks.
    const std::vector<std::size_t> expected { 16, 32, 64, 128, 256, 512, 512, 512 };

    // Fill exactly the blocks above; one more message then needs a ninth.
    int32_t next = 0;
    std::size_t total = 0;
    for (auto c : expected)
        total += c - 1;
    for (std::size_t i = 0; i < total; ++i)
        ASSERT_TRUE (q.enqueue (next++));

    EXPECT_EQ (capacitiesOf (q), expected);
    EXPECT_EQ (q.getLargestBlockSize(), 512u);
    EXPECT_EQ (TrackingAllocator::allocations, (int) expected.size());

    ASSERT_TRUE (q.enqueue (next++));
    EXPECT_EQ (capacitiesOf (q).size(), expected.size() + 1);
    EXPECT_EQ (capacitiesOf (q).back(), 512u);

    for (int32_t i = 0; i < next; ++i)
    {
        int32_t m = -1;
        ASSERT_TRUE (q.tryDequeue (m));
        ASSERT_EQ (m, i);
    }
    int32_t m = -1;
    EXPECT_FALSE (q.tryDequeue (m));
}

TEST_F (ControlQueueTest, ReusesADrainedBlockInsteadOfAllocating)
{
    Queue q (15);
    int32_t posted = 0, taken = 0;
    auto take = [&] {
        int32_t m = -1;
        ASSERT_TRUE (q.tryDequeue (m));
        ASSERT_EQ (m, taken++);
    };

    // First block full, one message in the second (32).
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE (q.enqueue (posted++));
    ASSERT_EQ (TrackingAllocator::allocations, 2);

    // The consumer drains the first block and moves into the second.
    for (int i = 0; i < 16; ++i)
        take();
    ASSERT_EQ (capacitiesOf (q).front(), 32u);

    // The second block, now empty, takes 31; the next 15 go into the drained
    // first block without any allocation.
    for (int i = 0; i < 31 + 15; ++i)
        ASSERT_TRUE (q.enqueue (posted++));
    EXPECT_EQ (TrackingAllocator::allocations, 2);

    // Only when both are full does the queue grow again (to 64).
    ASSERT_TRUE (q.enqueue (posted++));
    EXPECT_EQ (TrackingAllocator::allocations, 3);
    // The new size doubles the largest block so far, 32, and not the 16 slots of the block the
    // producer had just filled. The new block is linked behind that one, hence the order 32, 16,
    // 64.
    EXPECT_EQ ((capacitiesOf (q)), (std::vector<std::size_t> { 32, 16, 64 }));

    while (taken < posted)
        take();
}

// A fixed pattern of bursts on both sides, checked against a plain deque:
// messages come out in posting order across growth, reuse and wrap-around.
TEST_F (ControlQueueTest, KeepsPostingOrderAcrossBlocks)
{
    struct Step
    {
        int post, take;
    };
    // After the steps of a round the queue holds 15, 13, 33, 0, 95, 12, 311, 0, 300 and 0
    // messages. The fourth step takes exactly what is left, while the eighth and the last ask for
    // more and run into the empty queue. Later rounds start empty, but with the blocks already
    // grown.
    const std::vector<Step> pattern { { 15, 0 }, { 1, 3 }, { 40, 20 }, { 0, 33 }, { 100, 5 }, { 7, 90 }, { 300, 1 }, { 1, 400 }, { 600, 300 }, { 3, 1000 } };

    Queue q (15);
    std::deque<int32_t> model;
    int32_t next = 0;

    for (int round = 0; round < 3; ++round)
    {
        for (const auto& step : pattern)
        {
            for (int i = 0; i < step.post; ++i)
            {
                ASSERT_TRUE (q.enqueue (next));
                model.push_back (next++);
            }
            for (int i = 0; i < step.take; ++i)
            {
                int32_t m = -1;
                const bool got = q.tryDequeue (m);
                // The queue must report a message exactly when the model has one; checking this
                // before the break also catches a queue that runs dry too early.
                ASSERT_EQ (got, ! model.empty());
                if (! got)
                    break;
                ASSERT_EQ (m, model.front());
                model.pop_front();
            }
        }
    }
    EXPECT_GT (TrackingAllocator::allocations, 3);
}

TEST_F (ControlQueueTest, TryDequeueOnAnEmptyQueueChangesNothing)
{
    Queue q (15);
    int32_t m = 1234;

    // Fresh, and after messages have passed through two blocks.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass);
        const auto before = blocksOf (q);
        EXPECT_FALSE (q.tryDequeue (m));
        EXPECT_FALSE (q.tryDequeue (m));
        EXPECT_EQ (m, 1234);
        EXPECT_TRUE (blocksOf (q) == before);

        for (int32_t i = 0; i < 20; ++i)
            ASSERT_TRUE (q.enqueue (i));
        for (int32_t i = 0; i < 20; ++i)
        {
            int32_t out = -1;
            ASSERT_TRUE (q.tryDequeue (out));
            ASSERT_EQ (out, i);
        }
    }
}

TEST_F (ControlQueueTest, FailedGrowthDropsOnlyThatMessageAndTheQueueRecovers)
{
    Queue q (15);
    for (int32_t i = 0; i < 15; ++i)
        ASSERT_TRUE (q.enqueue (i));

    TrackingAllocator::failing = true;
    // Taken while the block is full, so equality after two failed posts shows that a failure moves
    // no index and links no block.
    const auto before = blocksOf (q);
    EXPECT_FALSE (q.enqueue (99));
    EXPECT_FALSE (q.enqueue (98));
    EXPECT_TRUE (blocksOf (q) == before);
    EXPECT_EQ (q.getLargestBlockSize(), 16u);

    // Once the consumer frees slots, posts succeed again without allocating.
    int32_t m = -1;
    ASSERT_TRUE (q.tryDequeue (m));
    EXPECT_EQ (m, 0);
    ASSERT_TRUE (q.tryDequeue (m));
    EXPECT_EQ (m, 1);
    // Two messages were taken, so exactly two slots are free: 15 and 16 fit, and 97 would need a
    // new block.
    EXPECT_TRUE (q.enqueue (15));
    EXPECT_TRUE (q.enqueue (16));
    EXPECT_FALSE (q.enqueue (97)); // full again, still no memory

    for (int32_t expected = 2; expected <= 16; ++expected)
    {
        ASSERT_TRUE (q.tryDequeue (m));
        ASSERT_EQ (m, expected);
    }
    EXPECT_FALSE (q.tryDequeue (m));

    TrackingAllocator::failing = false;
    // The empty first block takes 15 of these and one new block of 32 the other 25, so the total
    // of allocations ends at 2.
    for (int32_t i = 0; i < 40; ++i)
        ASSERT_TRUE (q.enqueue (i));
    EXPECT_EQ (TrackingAllocator::allocations, 2);
}

TEST_F (ControlQueueTest, DestructionReleasesEveryBlockOnce)
{
    struct Case
    {
        int posted, taken;
    };
    // The cases leave different shapes behind: an unused queue, one full block, several blocks
    // with the consumer still in the first, the consumer in the third (60 is past 15 + 31), and a
    // nearly drained queue after much growth.
    for (auto c : { Case { 0, 0 }, Case { 15, 0 }, Case { 100, 0 }, Case { 100, 60 }, Case { 3000, 2990 } })
    {
        SCOPED_TRACE (c.posted);
        TrackingAllocator::reset();
        {
            Queue q (15);
            for (int32_t i = 0; i < c.posted; ++i)
                ASSERT_TRUE (q.enqueue (i));
            int32_t m = 0;
            for (int i = 0; i < c.taken; ++i)
                ASSERT_TRUE (q.tryDequeue (m));
        }
        EXPECT_EQ (TrackingAllocator::releases, TrackingAllocator::allocations);
        EXPECT_EQ (TrackingAllocator::badReleases, 0);
        EXPECT_TRUE (TrackingAllocator::live.empty());
    }
}

namespace
{
// alive is constructions minus destructions. Declaring the copy constructor suppresses the
// implicit move constructor, so a temporary passed to the queue is copied and counted too;
// assignment reuses an existing object and leaves the count alone.
struct Counted
{
    static inline int alive = 0;
    int value = 0;
    explicit Counted (int v = 0) : value (v) { ++alive; }
    Counted (const Counted& o) : value (o.value) { ++alive; }
    Counted& operator= (const Counted&) = default;
    ~Counted() { --alive; }
};
} // namespace

TEST_F (ControlQueueTest, MessagesStillQueuedAreDestroyedWithTheQueue)
{
    Counted::alive = 0;
    {
        ControlQueue<Counted, TrackingAllocator> q (15);
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE (q.enqueue (Counted (i)));
        Counted out;
        for (int i = 0; i < 20; ++i)
        {
            ASSERT_TRUE (q.tryDequeue (out));
            ASSERT_EQ (out.value, i);
        }
        // Holds only if tryDequeue destroys the element in its slot after handing it over;
        // otherwise the 20 taken ones would still count.
        EXPECT_EQ (Counted::alive, 31); // 30 queued + out
    }
    EXPECT_EQ (Counted::alive, 0);
    EXPECT_TRUE (TrackingAllocator::live.empty());
}

// One producer and one consumer thread; every message arrives once, in order.
// In the second run the consumer stalls now and then, so the producer grows
// the queue and reuses drained blocks while the consumer is active.
TEST (ControlQueueThreads, OneProducerOneConsumerKeepOrderAndCount)
{
    for (const int stallEvery : { 0, 1 << 16 })
    {
        SCOPED_TRACE (stallEvery);
        constexpr int32_t count = 5'000'000;
        ControlQueue<int32_t> q (15);
        std::atomic<bool> failed { false };

        std::thread producer ([&] {
            for (int32_t i = 0; i < count; ++i)
                if (! q.enqueue (i))
                    failed = true;
        });

        int32_t expected = 0;
        // Errors are counted instead of asserted in the loop: a fatal assertion would return while
        // the producer is still joinable, and destroying such a std::thread ends the program.
        int64_t outOfOrder = 0;
        while (expected < count)
        {
            int32_t m = -1;
            if (q.tryDequeue (m))
            {
                if (m != expected)
                    ++outOfOrder;
                // Continues from the value received, so one gap counts as one error and not as one
                // for each later message.
                expected = m + 1;

                if (stallEvery != 0 && expected % stallEvery == 0)
                    for (int i = 0; i < 200; ++i)
                        std::this_thread::yield();
            }
            else
            {
                std::this_thread::yield();
            }
        }
        producer.join();

        EXPECT_FALSE (failed.load());
        EXPECT_EQ (outOfOrder, 0);
        EXPECT_EQ (expected, count);
        int32_t m = -1;
        EXPECT_FALSE (q.tryDequeue (m));
    }
}
