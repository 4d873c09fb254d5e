#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace tidewell
{

// Where queue blocks come from: the C allocator. A policy with the same two
// static functions can be given instead (the tests inject failing or
// counting ones). `allocate` returns nullptr when memory is not available.
struct MallocAllocator
{
    static void* allocate (std::size_t bytes) noexcept { return std::malloc (bytes); }
    static void release (void* memory) noexcept { std::free (memory); }
};

// One ring of a ControlQueue: capacity c (a power of two), at most c - 1
// elements, front == tail means empty. The header and its slots are one
// allocation. The consumer's fields, the producer's fields and the fields
// both only read sit on three separate 64-byte lines.
template <typename T>
struct ControlQueueBlock
{
    static constexpr std::size_t cacheLine = 64;

    // Line 1: written by the consumer.
    std::atomic<std::size_t> front { 0 };
    std::size_t localTail = 0; // consumer's copy of tail
    char consumerFiller[cacheLine - sizeof (std::atomic<std::size_t>) - sizeof (std::size_t)];

    // Line 2: written by the producer.
    std::atomic<std::size_t> tail { 0 };
    std::size_t localFront = 0; // producer's copy of front
    char producerFiller[cacheLine - sizeof (std::atomic<std::size_t>) - sizeof (std::size_t)];

    // Line 3: the link (producer) and the constants.
    std::atomic<ControlQueueBlock*> next { nullptr };
    T* data = nullptr;
    std::size_t sizeMask = 0;
    void* rawMemory = nullptr;
    char sharedFiller[cacheLine - sizeof (std::atomic<ControlQueueBlock*>) - sizeof (T*)
                      - sizeof (std::size_t) - sizeof (void*)];

    ControlQueueBlock (T* slots, std::size_t capacity, void* memory) noexcept
        : data (slots), sizeMask (capacity - 1), rawMemory (memory) {}

    std::size_t capacity() const noexcept { return sizeMask + 1; }
};

// Single-producer, single-consumer FIFO of small messages (the bridge uses
// int32_t). Unbounded: when every block is full the producer links in a new,
// larger block (16, 32, ... 512, then 512 each time). The consumer never
// allocates, frees, locks or waits; drained blocks are reused by the
// producer. One producer thread and one consumer thread at a time.
template <typename T, typename Allocator = MallocAllocator>
class ControlQueue
{
public:
    using Block = ControlQueueBlock<T>;
    static constexpr std::size_t maxBlockSize = 512;

    // Allocates the first block: the smallest power of two above sizeHint
    // (16 for the hint 15; at least 2, at most maxBlockSize). Throws
    // std::bad_alloc when that fails.
    explicit ControlQueue (std::size_t sizeHint = 15)
    {
        std::size_t capacity = 2;
        while (capacity < sizeHint + 1 && capacity < maxBlockSize)
            capacity *= 2;

        auto* first = makeBlock (capacity);
        if (first == nullptr)
            throw std::bad_alloc();

        largestBlockSize = capacity;
        first->next.store (first, std::memory_order_relaxed);
        frontBlock.store (first, std::memory_order_relaxed);
        tailBlock.store (first, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_seq_cst);
    }

    // Releases every block once, starting at the consumer's block; messages
    // still queued are destroyed unread.
    ~ControlQueue()
    {
        std::atomic_thread_fence (std::memory_order_seq_cst);

        auto* const first = frontBlock.load (std::memory_order_relaxed);
        auto* block = first;
        do
        {
            auto* following = block->next.load (std::memory_order_relaxed);
            for (auto i = block->front.load (std::memory_order_relaxed),
                      end = block->tail.load (std::memory_order_relaxed);
                 i != end; i = (i + 1) & block->sizeMask)
                block->data[i].~T();

            auto* memory = block->rawMemory;
            block->~Block();
            Allocator::release (memory);
            block = following;
        }
        while (block != first);
    }

    ControlQueue (const ControlQueue&) = delete;
    ControlQueue& operator= (const ControlQueue&) = delete;

    // Producer thread only. Returns false only when a new block was needed and
    // could not be allocated: the message is then dropped and the queue is
    // left as it was.
    bool enqueue (const T& message) { return emplace (message); }
    bool enqueue (T&& message) { return emplace (std::move (message)); }

    // Consumer thread only. Never allocates, locks or waits. Returns false, and
    // changes nothing but the consumer's cached tail, when the queue is empty.
    bool tryDequeue (T& out) noexcept (std::is_nothrow_move_assignable_v<T>)
    {
        auto* block = frontBlock.load (std::memory_order_relaxed);
        auto f = block->front.load (std::memory_order_relaxed);

        if (f != block->localTail
            || f != (block->localTail = block->tail.load (std::memory_order_acquire)))
            return take (*block, f, out);

        if (block == tailBlock.load (std::memory_order_acquire))
            return false;

        // The producer has moved on, but it may have filled this block and left
        // between the look at its tail above and the look at tailBlock: look
        // again, now that tailBlock's acquire has made those writes visible.
        block = frontBlock.load (std::memory_order_relaxed);
        block->localTail = block->tail.load (std::memory_order_acquire);
        f = block->front.load (std::memory_order_relaxed);
        if (f != block->localTail)
            return take (*block, f, out);

        // This block is drained and the producer writes elsewhere: the next
        // block holds at least one message (tailBlock only advances to a block
        // after writing into it).
        auto* nextBlock = block->next.load (std::memory_order_acquire);
        const auto nf = nextBlock->front.load (std::memory_order_relaxed);
        nextBlock->localTail = nextBlock->tail.load (std::memory_order_acquire);
        frontBlock.store (nextBlock, std::memory_order_release);
        return take (*nextBlock, nf, out);
    }

    // Capacity of the largest block allocated so far.
    std::size_t getLargestBlockSize() const noexcept { return largestBlockSize; }

    // Calls visit (const Block&) for every block, starting at the consumer's.
    // For tests and diagnostics: only while neither side is running.
    template <typename Visitor>
    void visitBlocks (Visitor&& visit) const
    {
        const auto* const first = frontBlock.load (std::memory_order_acquire);
        const auto* block = first;
        do
        {
            visit (*block);
            block = block->next.load (std::memory_order_acquire);
        }
        while (block != first);
    }

private:
    static_assert (std::is_nothrow_destructible_v<T>, "queued messages must not throw on destruction");

    static Block* makeBlock (std::size_t capacity) noexcept
    {
        // Header aligned for pointers, then the slots aligned for T.
        constexpr auto headerAlign = alignof (Block);
        constexpr auto slotAlign = alignof (T);
        const auto bytes = sizeof (Block) + headerAlign - 1 + slotAlign - 1 + sizeof (T) * capacity;

        void* memory = Allocator::allocate (bytes);
        if (memory == nullptr)
            return nullptr;

        auto* headerStart = alignUp (static_cast<char*> (memory), headerAlign);
        auto* slots = reinterpret_cast<T*> (alignUp (headerStart + sizeof (Block), slotAlign));
        return new (headerStart) Block (slots, capacity, memory);
    }

    static char* alignUp (char* p, std::size_t alignment) noexcept
    {
        const auto address = reinterpret_cast<std::uintptr_t> (p);
        const auto aligned = (address + alignment - 1) & ~(std::uintptr_t) (alignment - 1);
        return p + (aligned - address);
    }

    static bool take (Block& block, std::size_t index, T& out)
    {
        T& slot = block.data[index];
        out = std::move (slot);
        slot.~T(); // NOLINT(bugprone-use-after-move): a moved-from element still needs its destructor
        block.front.store ((index + 1) & block.sizeMask, std::memory_order_release);
        return true;
    }

    template <typename U>
    bool emplace (U&& message)
    {
        auto* block = tailBlock.load (std::memory_order_relaxed);
        const auto t = block->tail.load (std::memory_order_relaxed);
        const auto n = (t + 1) & block->sizeMask;

        // 1. Room in the producer's block.
        if (n != block->localFront
            || n != (block->localFront = block->front.load (std::memory_order_acquire)))
        {
            new (block->data + t) T (std::forward<U> (message));
            block->tail.store (n, std::memory_order_release);
            return true;
        }

        // 2. The next block is not the consumer's: the consumer has drained it
        //    and moved on, so it is empty and can be reused.
        auto* nextBlock = block->next.load (std::memory_order_relaxed);
        if (nextBlock != frontBlock.load (std::memory_order_acquire))
        {
            nextBlock->localFront = nextBlock->front.load (std::memory_order_acquire);
            const auto t2 = nextBlock->tail.load (std::memory_order_relaxed);
            new (nextBlock->data + t2) T (std::forward<U> (message));
            nextBlock->tail.store ((t2 + 1) & nextBlock->sizeMask, std::memory_order_release);
            tailBlock.store (nextBlock, std::memory_order_release);
            return true;
        }

        // 3. Every block is in use: link a new one in after the producer's block.
        const auto capacity = largestBlockSize < maxBlockSize ? largestBlockSize * 2 : maxBlockSize;
        auto* fresh = makeBlock (capacity);
        if (fresh == nullptr)
            return false;

        try
        {
            new (fresh->data) T (std::forward<U> (message));
        }
        catch (...)
        {
            auto* memory = fresh->rawMemory;
            fresh->~Block();
            Allocator::release (memory);
            throw;
        }

        largestBlockSize = capacity;
        fresh->tail.store (1, std::memory_order_relaxed);
        fresh->localTail = 1;
        fresh->next.store (nextBlock, std::memory_order_relaxed);
        block->next.store (fresh, std::memory_order_release);
        tailBlock.store (fresh, std::memory_order_release);
        return true;
    }

    static constexpr std::size_t cacheLine = 64;

    alignas (cacheLine) std::atomic<Block*> frontBlock { nullptr }; // consumer's block
    char frontFiller[cacheLine - sizeof (std::atomic<Block*>)];
    std::atomic<Block*> tailBlock { nullptr }; // producer's block
    std::size_t largestBlockSize = 0;
};

// The layout the queue relies on: consumer, producer and shared fields on
// three separate 64-byte lines.
static_assert (offsetof (ControlQueueBlock<int32_t>, front) == 0);
static_assert (offsetof (ControlQueueBlock<int32_t>, localTail) == 8);
static_assert (offsetof (ControlQueueBlock<int32_t>, tail) == 64);
static_assert (offsetof (ControlQueueBlock<int32_t>, localFront) == 72);
static_assert (offsetof (ControlQueueBlock<int32_t>, next) == 128);
static_assert (offsetof (ControlQueueBlock<int32_t>, data) == 136);
static_assert (offsetof (ControlQueueBlock<int32_t>, sizeMask) == 144);
static_assert (offsetof (ControlQueueBlock<int32_t>, rawMemory) == 152);
static_assert (sizeof (ControlQueueBlock<int32_t>) == 192);
static_assert (std::is_standard_layout_v<ControlQueueBlock<int32_t>>);
static_assert (std::atomic<std::size_t>::is_always_lock_free);
static_assert (std::atomic<ControlQueueBlock<int32_t>*>::is_always_lock_free);

} // namespace tidewell
