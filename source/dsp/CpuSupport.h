#pragma once

namespace tidewell
{
// What this CPU and the OS running it can execute, from CPUID and XGETBV:
// an instruction set counts only when the OS also saves the registers it
// uses (XCR0), since a thread switch would otherwise corrupt them.
namespace cpu
{
bool hasAvx2() noexcept;
// AVX512F, DQ, BW and VL, and the opmask and the full ZMM state saved.
bool hasAvx512() noexcept;
} // namespace cpu
} // namespace tidewell
