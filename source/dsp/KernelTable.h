#pragma once

#include <cstdint>

namespace tidewell
{

class ChorusEngine;

// Every form of each voice-running routine, one row per routine and one
// column per form: the per-sample reference, SSE2 and AVX2. The engine runs
// one column, chosen once per process; the tests and benchmarks iterate the
// table, so a new form is one more column and a new routine one more row.
namespace kernels
{
// ch1 is null for mono; n is at least 1; channels are processed in place.
using Routine = void (*) (ChorusEngine& engine, float* ch0, float* ch1, int n) noexcept;

enum Column : int
{
    reference,
    sse2,
    avx2,
    columnCount
};

enum RowIndex : int
{
    mono,
    monoToStereo,
    stereo,
    rowCount
};

struct Row
{
    const char* name;
    Routine columns[columnCount];
};

extern const Row table[rowCount];

const char* nameOf (Column column) noexcept;

// Whether this CPU and OS can run the column.
bool supported (Column column) noexcept;

// The column the engine runs: TIDEWELL_DSP_KERNEL (reference, sse2 or
// avx2) when set and supported, otherwise the widest supported one.
// Decided on the first call, which the engine's constructor makes.
Column chosen() noexcept;
} // namespace kernels

} // namespace tidewell
