// The kernel table's CPU checks against the compiler's own (libgcc's CPUID
// and XGETBV reading, written apart from ours): both must say the same of
// this machine, so neither column is offered where it cannot run, nor
// withheld where it can.

#include "dsp/CpuSupport.h"
#include "dsp/KernelTable.h"

#include <gtest/gtest.h>

namespace
{
using namespace tidewell;

TEST (CpuSupport, AgreesWithTheCompilersOwnCheck)
{
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports ("avx2") != 0;
    const bool avx512 = __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512dq") != 0
                        && __builtin_cpu_supports ("avx512bw") != 0 && __builtin_cpu_supports ("avx512vl") != 0;
    EXPECT_EQ (cpu::hasAvx2(), avx2);
    EXPECT_EQ (cpu::hasAvx512(), avx512);
    EXPECT_TRUE (! cpu::hasAvx512() || cpu::hasAvx2()) << "AVX-512 without AVX2";
    EXPECT_EQ (kernels::supported (kernels::avx2), avx2);
    EXPECT_EQ (kernels::supported (kernels::avx512), avx512);
}
} // namespace
