#include "dsp/KernelTable.h"

#include "dsp/ChorusEngine.h"
#if ! defined(__aarch64__)
#include "dsp/CpuSupport.h"
#endif
#include "dsp/PerSampleLoop.h"
#include "dsp/VoiceChunk.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace tidewell
{
namespace kernels
{
namespace
{
// Blocks this short cost more in chunk set-up than the per-sample path.
constexpr int shortestChunkedBlock = 4;

// The wet gain loaded for every product, as the routines are specified.
struct WetGain
{
    const std::atomic<float>& gain;
    float operator()() const noexcept { return gain.load(); }
};

void monoReference (ChorusEngine& e, float* ch0, float*, int n) noexcept
{
    VoiceChunk::perSample<true, false> (e.voiceLeft, e.preDelayLeft, ch0, ch0, nullptr, WetGain { e.wetGain }, n);
}

void monoToStereoReference (ChorusEngine& e, float* ch0, float* ch1, int n) noexcept
{
    VoiceChunk::perSample<true, true> (e.voiceLeft, e.preDelayLeft, ch0, ch0, ch1, WetGain { e.wetGain }, n);
}

// The channels' voices are independent, so one after the other gives the
// interleaved routine's samples.
void stereoReference (ChorusEngine& e, float* ch0, float* ch1, int n) noexcept
{
    VoiceChunk::perSample<true, false> (e.voiceLeft, e.preDelayLeft, ch0, ch0, nullptr, WetGain { e.wetGain }, n);
    VoiceChunk::perSample<false, true> (e.voiceRight, e.preDelayRight, ch1, nullptr, ch1, WetGain { e.wetGain }, n);
}

// The vector passes of column C, known when the routine is compiled.
template <int C>
const VoiceChunk::VectorKernels& vectorOf() noexcept
{
    return *columns[C].vector;
}

template <int C>
void monoVector (ChorusEngine& e, float* ch0, float* ch1, int n) noexcept
{
    if (n < shortestChunkedBlock)
        return monoReference (e, ch0, ch1, n);
    VoiceChunk::runOneVoice (vectorOf<C>(), e.plans.left, e.voiceLeft, e.preDelayLeft, e.wetGain, ch0, nullptr, n);
}

template <int C>
void monoToStereoVector (ChorusEngine& e, float* ch0, float* ch1, int n) noexcept
{
    if (n < shortestChunkedBlock)
        return monoToStereoReference (e, ch0, ch1, n);
    VoiceChunk::runOneVoice (vectorOf<C>(), e.plans.left, e.voiceLeft, e.preDelayLeft, e.wetGain, ch0, ch1, n);
}

template <int C>
void stereoVector (ChorusEngine& e, float* ch0, float* ch1, int n) noexcept
{
    if (n < shortestChunkedBlock)
        return stereoReference (e, ch0, ch1, n);
    VoiceChunk::runTwoVoices (vectorOf<C>(), e.plans, e.voiceLeft, e.preDelayLeft, e.voiceRight, e.preDelayRight,
                              e.wetGain, ch0, ch1, n);
}

// One routine in every column: the reference, then the vector passes of each
// column after it.
template <Routine Reference, template <int> class Vector, std::size_t... C>
constexpr Row rowOf (const char* name, std::index_sequence<0, C...>) noexcept
{
    return { name, { Reference, Vector<(int) C>::routine... } };
}

template <int C>
struct Mono
{
    static constexpr Routine routine = &monoVector<C>;
};
template <int C>
struct MonoToStereo
{
    static constexpr Routine routine = &monoToStereoVector<C>;
};
template <int C>
struct Stereo
{
    static constexpr Routine routine = &stereoVector<C>;
};

bool always() noexcept { return true; }
} // namespace

// NOLINTNEXTLINE(cppcoreguidelines-interfaces-global-init): only addresses, fixed at link time
const ColumnInfo columns[columnCount] = {
    { "reference", &always, nullptr },
#if defined(__aarch64__)
    { "neon", &always, &VoiceChunk::neon },
#else
    { "sse2", &always, &VoiceChunk::sse2 },
    { "avx2", &cpu::hasAvx2, &VoiceChunk::avx2 },
    // 512 bits wide wherever the CPU and the OS support it (docs/performance.md:
    // no clock penalty measured; TIDEWELL_DSP_KERNEL=avx2 opts out).
    { "avx512", &cpu::hasAvx512, &VoiceChunk::avx512 },
#endif
};

namespace
{
constexpr auto everyColumn = std::make_index_sequence<columnCount> {};
} // namespace

// NOLINTNEXTLINE(cppcoreguidelines-interfaces-global-init): only the kernels' addresses, fixed at link time
const Row table[rowCount] = {
    rowOf<&monoReference, Mono> ("mono", everyColumn),
    rowOf<&monoToStereoReference, MonoToStereo> ("mono_to_stereo", everyColumn),
    rowOf<&stereoReference, Stereo> ("stereo", everyColumn),
};

const char* nameOf (Column column) noexcept
{
    return column >= 0 && column < columnCount ? columns[column].name : "?";
}

bool supported (Column column) noexcept
{
    return column >= 0 && column < columnCount && columns[column].supported();
}

Column choose (const char* wanted) noexcept
{
    Column widest = reference;
    for (int c = 0; c < columnCount; ++c)
        if (supported ((Column) c))
            widest = (Column) c;
    if (wanted == nullptr)
        return widest;
    for (int c = 0; c < columnCount; ++c)
        if (std::strcmp (wanted, nameOf ((Column) c)) == 0 && supported ((Column) c))
            return (Column) c;
    return widest;
}

Column chosen() noexcept
{
    static const Column column = choose (std::getenv ("TIDEWELL_DSP_KERNEL"));
    return column;
}

} // namespace kernels
} // namespace tidewell
