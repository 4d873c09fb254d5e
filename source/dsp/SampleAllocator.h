#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace tidewell
{

// The one place where the chorus obtains sample memory (delay lines and
// pre-delay rings). Runs only on the thread that constructs or prepares the
// engine, never on the audio thread.
//
// Tests make a chosen allocation fail through failAllocationAfter(), so every
// allocation point can be shown to leave its owner untouched without needing
// an allocation too large for the machine.
namespace SampleAllocator
{
using Buffer = std::unique_ptr<float[]>;

namespace detail
{
// Number of further allocations that succeed before one fails; negative: never fail.
inline std::atomic<int64_t> allocationsBeforeFailure { -1 };
inline std::atomic<uint64_t> allocationCount { 0 };
}

// Test hook: the next `successes` allocations succeed, the one after throws
// std::bad_alloc (and the hook disarms itself). A negative value disarms it.
inline void failAllocationAfter (int64_t successes) noexcept
{
    detail::allocationsBeforeFailure.store (successes);
}

// Allocations made so far in this process (successful or not).
inline uint64_t allocationCount() noexcept { return detail::allocationCount.load(); }

// Returns `count` zeroed floats. A count of 0 gives an empty (null) buffer.
// Throws std::bad_alloc when the memory cannot be obtained.
inline Buffer allocateZeroed (std::size_t count)
{
    detail::allocationCount.fetch_add (1);

    auto remaining = detail::allocationsBeforeFailure.load();
    while (remaining >= 0)
    {
        const auto next = remaining == 0 ? int64_t { -1 } : remaining - 1;
        if (detail::allocationsBeforeFailure.compare_exchange_weak (remaining, next))
        {
            if (remaining == 0)
                throw std::bad_alloc();
            break;
        }
    }

    if (count == 0)
        return {};

    return Buffer (new float[count]());
}
} // namespace SampleAllocator

} // namespace tidewell
