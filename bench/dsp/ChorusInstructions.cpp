// Runs one routine of the kernel table in one column over noise in blocks of
// a given size, counting only the routine's own instructions under callgrind
// (collection is switched on around each call, so the input refill and the
// set-up stay out).
//
//   dsp_instructions <routine> <column> <block> <frames>
//   routine: a row of the kernel table (mono | mono_to_stereo | stereo), or
//            stereo_after_switch: stereo after three mono blocks, so the two
//            voices are out of lock-step
//   column:  a column of the kernel table (reference | sse2 | avx2 | avx512)
//
// instructions.sh runs it for every routine, column and block size and prints Ir per frame.
// Under dsp_step_count (TIDEWELL_STEP_MARKS set) each call is also marked
// with an int3 at either end, for the columns valgrind cannot run.

#include "dsp/ChorusEngine.h"
#include "dsp/KernelTable.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using tidewell::ChorusEngine;
namespace kernels = tidewell::kernels;

// The step counter's mark, an x86-64 breakpoint (the aarch64 build counts
// under qemu-user instead: bench/dsp/arm64-instructions.sh).
inline void stepMark() noexcept
{
#if defined(__x86_64__)
    __asm__ volatile("int3");
#endif
}

std::vector<float> noise (std::size_t n, uint32_t seed)
{
    std::vector<float> v (n);
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = (float) ((int32_t) (seed >> 8) - (1 << 23)) / (float) (1 << 23) * 0.5f;
    }
    return v;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s <routine> <column> <block> <frames>\n", argv[0]);
        return 2;
    }
    const bool afterSwitch = std::strcmp (argv[1], "stereo_after_switch") == 0;
    int row = afterSwitch ? (int) kernels::stereo : -1;
    for (int r = 0; r < kernels::rowCount; ++r)
        if (std::strcmp (kernels::table[r].name, argv[1]) == 0)
            row = r;
    int column = -1;
    for (int c = 0; c < kernels::columnCount; ++c)
        if (std::strcmp (kernels::nameOf ((kernels::Column) c), argv[2]) == 0)
            column = c;
    const int block = std::atoi (argv[3]);
    const long frames = std::atol (argv[4]);
    if (row < 0 || column < 0 || block <= 0 || frames <= 0)
    {
        std::fprintf (stderr, "%s: unknown routine or column, or bad size\n", argv[0]);
        return 2;
    }
    if (! kernels::supported ((kernels::Column) column))
    {
        std::fprintf (stderr, "%s: %s: not supported on this machine\n", argv[0], argv[2]);
        return 1;
    }

    // The knobs at depth 5, speed 5 and mix 10, as the parameter bridge writes them.
    auto engine = std::make_unique<ChorusEngine>();
    engine->column = (kernels::Column) column;
    engine->prepare (48000);
    engine->depthControl = 5.0f * 10.0f;
    engine->rateControl = 5.0f * 0.498f + 0.02f;
    engine->wetGain = 10.0f * 0.075f;
    engine->refresh();

    const bool marks = std::getenv ("TIDEWELL_STEP_MARKS") != nullptr;
    const auto left = noise ((std::size_t) block, 1), right = noise ((std::size_t) block, 2);
    juce::AudioBuffer<float> buffer (2, block);
    if (afterSwitch)
        for (int b = 0; b < 3; ++b)
            engine->process (kernels::mono, buffer);
    float sink = 0.0f;
    for (long done = 0; done < frames; done += block)
    {
        std::memcpy (buffer.getWritePointer (0), left.data(), sizeof (float) * (std::size_t) block);
        std::memcpy (buffer.getWritePointer (1), right.data(), sizeof (float) * (std::size_t) block);
        CALLGRIND_TOGGLE_COLLECT;
        if (marks)
            stepMark();
        engine->process ((kernels::RowIndex) row, buffer);
        if (marks)
            stepMark();
        CALLGRIND_TOGGLE_COLLECT;
        sink += buffer.getReadPointer (1)[block - 1];
    }
    std::printf ("%g\n", (double) sink);
    return 0;
}
