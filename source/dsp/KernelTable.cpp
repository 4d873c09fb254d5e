#include "dsp/KernelTable.h"

#include "dsp/ChorusEngine.h"
#include "dsp/PerSampleLoop.h"
#include "dsp/VoiceChunk.h"

#include <cstdlib>
#include <cstring>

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

template <const VoiceChunk::VectorKernels& Kernels>
void monoVector (ChorusEngine& e, float* ch0, float* ch1, int n) noexcept
{
    if (n < shortestChunkedBlock)
        return monoReference (e, ch0, ch1, n);
    VoiceChunk::runOneVoice (Kernels, e.plans.left, e.voiceLeft, e.preDelayLeft, e.wetGain, ch0, nullptr, n);
}

template <const VoiceChunk::VectorKernels& Kernels>
void monoToStereoVector (ChorusEngine& e, float* ch0, float* ch1, int n) noexcept
{
    if (n < shortestChunkedBlock)
        return monoToStereoReference (e, ch0, ch1, n);
    VoiceChunk::runOneVoice (Kernels, e.plans.left, e.voiceLeft, e.preDelayLeft, e.wetGain, ch0, ch1, n);
}

template <const VoiceChunk::VectorKernels& Kernels>
void stereoVector (ChorusEngine& e, float* ch0, float* ch1, int n) noexcept
{
    if (n < shortestChunkedBlock)
        return stereoReference (e, ch0, ch1, n);
    VoiceChunk::runTwoVoices (Kernels, e.plans, e.voiceLeft, e.preDelayLeft, e.voiceRight, e.preDelayRight,
                              e.wetGain, ch0, ch1, n);
}

Column choose() noexcept
{
    const Column widest = supported (avx2) ? avx2 : sse2;
    const char* const wanted = std::getenv ("TIDEWELL_DSP_KERNEL");
    if (wanted == nullptr)
        return widest;
    for (int c = 0; c < columnCount; ++c)
        if (std::strcmp (wanted, nameOf ((Column) c)) == 0 && supported ((Column) c))
            return (Column) c;
    return widest;
}
} // namespace

// NOLINTNEXTLINE(cppcoreguidelines-interfaces-global-init): only the kernels' addresses, fixed at link time
const Row table[rowCount] = {
    { "mono", { &monoReference, &monoVector<VoiceChunk::sse2>, &monoVector<VoiceChunk::avx2> } },
    { "mono_to_stereo",
      { &monoToStereoReference, &monoToStereoVector<VoiceChunk::sse2>, &monoToStereoVector<VoiceChunk::avx2> } },
    { "stereo", { &stereoReference, &stereoVector<VoiceChunk::sse2>, &stereoVector<VoiceChunk::avx2> } },
};

const char* nameOf (Column column) noexcept
{
    switch (column)
    {
        case reference: return "reference";
        case sse2: return "sse2";
        case avx2: return "avx2";
        case columnCount: break;
    }
    return "?";
}

bool supported (Column column) noexcept
{
    // GCC's check includes the OS's saving of the vector registers.
    if (column != avx2)
        return true;
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

Column chosen() noexcept
{
    static const Column column = choose();
    return column;
}

} // namespace kernels
} // namespace tidewell
