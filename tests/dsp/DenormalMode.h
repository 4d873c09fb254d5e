#pragma once

#include <cstdint>

#if ! defined(__aarch64__)
#include <xmmintrin.h>
#endif

namespace tidewell::testing
{
// Sets the denormal flags for one scope and restores them after. On ARM one
// flag, FPCR.FZ, flushes inputs and results alike, as FTZ and DAZ do
// together: either x86 flag sets it, so the cases with only one of them run
// there as with both.
class ScopedDenormalMode
{
public:
    ScopedDenormalMode (bool flushToZero, bool denormalsAreZero) : saved (read()) { set (flushToZero, denormalsAreZero); }
    ~ScopedDenormalMode() { write (saved); }
    ScopedDenormalMode (const ScopedDenormalMode&) = delete;
    ScopedDenormalMode& operator= (const ScopedDenormalMode&) = delete;

    void set (bool flushToZero, bool denormalsAreZero)
    {
#if defined(__aarch64__)
        constexpr uint64_t fz = uint64_t { 1 } << 24;
        write ((saved & ~fz) | (flushToZero || denormalsAreZero ? fz : 0u));
#else
        write ((saved & ~0x8040u) | (flushToZero ? 0x8000u : 0u) | (denormalsAreZero ? 0x0040u : 0u));
#endif
    }

private:
#if defined(__aarch64__)
    static uint64_t read() noexcept
    {
        return __builtin_aarch64_get_fpcr64();
    }
    static void write (uint64_t fpcr) noexcept { __builtin_aarch64_set_fpcr64 (fpcr); }
    uint64_t saved;
#else
    static unsigned read() noexcept
    {
        return _mm_getcsr();
    }
    static void write (unsigned csr) noexcept { _mm_setcsr (csr); }
    unsigned saved;
#endif
};
} // namespace tidewell::testing
