// Sequences of ControlQueue<int32_t> operations, checked step by step against
// a std::deque: same results, same order, no lost or invented message, also
// across block growth and with block allocations that fail.

#include "bridge/ControlQueue.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

// Active in every build type, unlike assert, which NDEBUG removes. The abort is what libFuzzer
// records as a crash, keeping the input. The do/while wrapper makes the macro a single statement,
// which the unbraced else in the burst case relies on.
#define QUEUE_CHECK(condition)                                                                  \
    do {                                                                                        \
        if (! (condition))                                                                      \
        {                                                                                       \
            std::fprintf (stderr, "queue check failed: %s at line %d\n", #condition, __LINE__); \
            std::abort();                                                                       \
        }                                                                                       \
    }                                                                                           \
    while (false)

namespace
{
// The C allocator, except that the fuzzer decides which allocations fail.
struct FlakyAllocator
{
    // One-shot: the allocation that fails clears it, so the next one goes to malloc again. Being
    // static, it reaches every queue using this allocator.
    static inline bool failNext = false;
    // Successful allocations minus non-null releases. Null is left out on both sides, so the count
    // returns to zero only when the two balance.
    static inline long liveBlocks = 0;

    static void* allocate (std::size_t bytes) noexcept
    {
        if (failNext)
        {
            failNext = false;
            return nullptr;
        }
        auto* memory = std::malloc (bytes);
        if (memory != nullptr)
            ++liveBlocks;
        return memory;
    }

    static void release (void* memory) noexcept
    {
        if (memory != nullptr)
            --liveBlocks;
        std::free (memory);
    }
};
} // namespace

// The input bytes choose the constructor hint and then a series of operations, each applied to the
// queue and the deque together. The deque takes a message only when enqueue reports success, so it
// holds exactly what the queue must still deliver.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    // Statics outlive an input, so each run starts from a known state and replays alike.
    FlakyAllocator::failNext = false;
    {
        const auto hint = in.ConsumeIntegralInRange<std::size_t> (0, 600);
        tidewell::ControlQueue<int32_t, FlakyAllocator> queue (hint);
        std::deque<int32_t> model;
        int32_t nextMessage = 1;

        // Ends because choosing an operation uses up a byte. Once the bytes run out in
        // mid-operation, the provider returns the minimum of a range, so a count becomes 1.
        while (in.remaining_bytes() > 0)
        {
            switch (in.ConsumeIntegralInRange<int> (0, 5))
            {
                case 0: // a burst of posts, possibly with one failing allocation
                {
                    const auto count = in.ConsumeIntegralInRange<int> (1, 700);
                    FlakyAllocator::failNext = in.ConsumeBool();
                    for (int i = 0; i < count; ++i)
                    {
                        const auto largestBefore = queue.getLargestBlockSize();
                        const bool posted = queue.enqueue (nextMessage);
                        if (posted)
                            model.push_back (nextMessage);
                        else
                            QUEUE_CHECK (queue.getLargestBlockSize() == largestBefore);
                        // Advances after a refused post too: if 2 is refused between 1 and 3, the
                        // takes must give 1 then 3, and a 2 turning up is caught.
                        ++nextMessage;
                    }
                    // A burst that never allocated leaves the flag set. It must not reach the
                    // alternating case, which requires a message after every post.
                    FlakyAllocator::failNext = false;
                    break;
                }
                case 1: // a drain of some messages
                {
                    const auto count = in.ConsumeIntegralInRange<int> (1, 700);
                    for (int i = 0; i < count; ++i)
                    {
                        int32_t out = -1;
                        const bool got = queue.tryDequeue (out);
                        QUEUE_CHECK (got == ! model.empty());
                        if (! got)
                        {
                            // A take that finds nothing must leave the caller's variable
                            // untouched.
                            QUEUE_CHECK (out == -1);
                            break;
                        }
                        QUEUE_CHECK (out == model.front());
                        model.pop_front();
                    }
                    break;
                }
                case 2: // drain everything, as the audio thread does each block
                {
                    int32_t out = 0;
                    while (queue.tryDequeue (out))
                    {
                        // Emptiness is tested first because front() on an empty deque is
                        // undefined.
                        QUEUE_CHECK (! model.empty() && out == model.front());
                        model.pop_front();
                    }
                    // Anything left here is a message the queue lost.
                    QUEUE_CHECK (model.empty());
                    break;
                }
                case 3: // an arbitrary message value
                {
                    const auto value = in.ConsumeIntegral<int32_t>();
                    if (queue.enqueue (value))
                        model.push_back (value);
                    break;
                }
                case 4: // alternating single posts and takes
                {
                    const auto count = in.ConsumeIntegralInRange<int> (1, 64);
                    for (int i = 0; i < count; ++i)
                    {
                        if (queue.enqueue (nextMessage))
                            model.push_back (nextMessage);
                        ++nextMessage;
                        int32_t out = 0;
                        QUEUE_CHECK (queue.tryDequeue (out));
                        // With a backlog the take returns the oldest message, not the one just
                        // posted: holding 5 and 6, posting 7 yields 5.
                        QUEUE_CHECK (out == model.front());
                        model.pop_front();
                    }
                    break;
                }
                default:
                {
                    const auto largest = queue.getLargestBlockSize();
                    QUEUE_CHECK (largest >= 2 && largest <= decltype (queue)::maxBlockSize);
                    // A power of two shares no bit with its predecessor: 64 & 63 is 0, but 96 & 95
                    // is 64.
                    QUEUE_CHECK ((largest & (largest - 1)) == 0);
                    break;
                }
            }
        }
        // The queue is destroyed holding whatever is left.
    }
    // Checked after the inner scope has destroyed the queue: above zero is a leaked block, below
    // zero one released too often.
    QUEUE_CHECK (FlakyAllocator::liveBlocks == 0);
    return 0;
}
