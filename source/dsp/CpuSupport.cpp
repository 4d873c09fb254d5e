#include "dsp/CpuSupport.h"

#include <cpuid.h>

#include <cstdint>

namespace tidewell
{
namespace cpu
{
namespace
{
struct Leaf
{
    unsigned a = 0, b = 0, c = 0, d = 0;
};

Leaf leaf (unsigned number) noexcept
{
    Leaf l;
    if (__get_cpuid_count (number, 0, &l.a, &l.b, &l.c, &l.d) == 0)
        return {};
    return l;
}

constexpr unsigned bit (int n) noexcept { return 1u << n; }

// XCR0: which register states the OS saves on a thread switch.
constexpr uint64_t sseState = 1u << 1, avxState = 1u << 2, opmaskState = 1u << 5, zmmHighState = 1u << 6,
                   zmmExtraState = 1u << 7;

// Zero when the OS has not enabled XGETBV (CPUID.1:ECX.OSXSAVE).
uint64_t savedStates() noexcept
{
    if ((leaf (1).c & bit (27)) == 0)
        return 0;
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv"
                     : "=a"(low), "=d"(high)
                     : "c"(0));
    return ((uint64_t) high << 32) | low;
}

bool holds (uint64_t states, uint64_t wanted) noexcept { return (states & wanted) == wanted; }
} // namespace

bool hasAvx2() noexcept
{
    const Leaf one = leaf (1), seven = leaf (7);
    return (one.c & bit (28)) != 0 && (seven.b & bit (5)) != 0 && holds (savedStates(), sseState | avxState);
}

bool hasAvx512() noexcept
{
    const Leaf seven = leaf (7);
    const unsigned needed = bit (16) | bit (17) | bit (30) | bit (31); // F, DQ, BW, VL
    return hasAvx2() && (seven.b & needed) == needed
           && holds (savedStates(), sseState | avxState | opmaskState | zmmHighState | zmmExtraState);
}
} // namespace cpu
} // namespace tidewell
