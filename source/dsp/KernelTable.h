#pragma once

#include <cstdint>

namespace tidewell
{

class ChorusEngine;

namespace VoiceChunk
{
struct VectorKernels;
}

// Every form of each voice-running routine, one row per routine and one
// column per form: the per-sample reference and the block kernel on SSE2,
// AVX2 and AVX-512 (x86-64) or NEON (aarch64). The engine runs one column, chosen once per process.
// A new form is one enumerator below, one entry of `columns` (KernelTable.cpp)
// and its unit of vector passes; the routine rows, the choice, the tests,
// the benchmarks and the CI stage all iterate the columns.
namespace kernels
{
// ch1 is null for mono; n is at least 1; channels are processed in place.
using Routine = void (*) (ChorusEngine& engine, float* ch0, float* ch1, int n) noexcept;

// Narrowest first: the engine takes the last supported one.
enum Column : int
{
    reference,
#if defined(__aarch64__)
    neon,
#else
    sse2,
    avx2,
    avx512,
#endif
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

// A column: its name (what TIDEWELL_DSP_KERNEL takes), whether this CPU and
// OS can run it, and its vector passes (null for the reference).
struct ColumnInfo
{
    const char* name;
    bool (*supported)() noexcept;
    const VoiceChunk::VectorKernels* vector;
};

extern const ColumnInfo columns[columnCount];

const char* nameOf (Column column) noexcept;

// Whether this CPU and OS can run the column.
bool supported (Column column) noexcept;

// The column `wanted` names when it is supported, otherwise (null, unknown
// or unsupported) the widest supported one.
Column choose (const char* wanted) noexcept;

// The column the engine runs: choose (TIDEWELL_DSP_KERNEL), decided on the
// first call, which the engine's constructor makes.
Column chosen() noexcept;
} // namespace kernels

} // namespace tidewell
