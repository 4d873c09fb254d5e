#pragma once

#include "dsp/ModulatedDelayVoice.h"
#include "dsp/PreDelayLine.h"

#if defined(__aarch64__)
#include <arm_neon.h>
#else
#include <emmintrin.h>
#endif

#include <atomic>
#include <cstdint>
#include <cstring>

namespace tidewell
{

// A block kernel for one pre-delayed voice, bit for bit the same as running
// PreDelayLine::process and ModulatedDelayVoice::tick sample by sample and
// mixing the result into the channels the way the engine's routines do.
//
// A block is cut into chunks of at most maxLength samples. The voice's
// settings are read once per block, the wet gain once per chunk; when they
// lie on the vector path each chunk runs in two vector passes: the delay of
// every sample (modulate), then the reads, the line and ring writes and the
// outputs (run). Anything else is left to the per-sample reference, chunk by
// chunk, the settings read again for each.
//
// Why the vector passes give the reference's bits:
//
// - Same operations. Every vector step is the IEEE operation of the tick, on
//   the same operands in the same order, or one that is exact (a power of two
//   folded into a product). Double-precision steps stay double, every
//   rounding to float stays; nothing is contracted into a fused multiply-add.
//   The SSE2, AVX2, AVX-512 and NEON passes differ only in how many lanes
//   they hold and in how they test and select lanes, which computes nothing.
//
// - Phase runs. The floats of the binade [2^(e-1), 2^e) holding a phase are
//   the multiples of u = 2^(e-24), so there p + increment rounds to p + m * u
//   for every p, m the whole number nearest to increment / u, and a run of
//   phases is p0 + j * m * u exactly. Not so when increment / u lies halfway
//   between two whole numbers (the rounding then follows p) or a sum leaves
//   the binade: those chunks, and a phase of 0, take the phases one by one.
//
// - Denormal margin. Increments and phases of 0 or at least 2^-20 keep every
//   LFO product far from the denormal range, so folding powers of two stays
//   exact under any FTZ/DAZ setting.
//
// - FTZ. A fully wet voice computes x * (1 - 1) + y * 1 in double, the
//   vector passes x * 0 + y in float: the same bits (signed zeros, infinities
//   and NaN included) under every FTZ/DAZ setting. The two forms differ only
//   for a denormal y under FTZ without DAZ: for x = +1 and y = -2^-149
//   (0x80000001) the tick flushes y * 1 to -0 and returns +0 + -0 = +0
//   (0x00000000), while x * 0 + y is -2^-149, flushed to -0 (0x80000000).
//   But y is the rounded float sum (1 - f) * y0 + f * y1 in the tick and in
//   the passes, and under FTZ no float result is a denormal; so y * 1 = y
//   and the shortcut needs no FTZ flag. (A y taken from the line without
//   that arithmetic, say at f = 0, would lose this.) On aarch64 the one
//   flag FPCR.FZ flushes inputs and results, as FTZ and DAZ do together.
//
// - Vector-path conditions (Plan::remake): LFO running, unipolar, not
//   inverted, type 2, triangle row, an increment of 0 or in [2^-20, 1),
//   depth 0..100 %, offset 0..500 ms, the longest delay below half the line.
//   Per chunk (openChunk): every read lands on a line sample written before
//   the chunk, and the line's writes do not wrap inside it. The pre-delay
//   ring may wrap: such a chunk runs on a copy of its ring slots.
//
// - Shortest delay. No delay of the vector path is shorter than the tick's
//   at LFO value 0, so no chunk is longer than that delay's whole samples
//   (Plan::longestChunk). The triangle's scaled entries lie in [-256, 256];
//   below phase 512 they are not negative, and from 512 on a phase's ulp is
//   2^-14, so (1 - f) * a + f * b is exact but for its last rounding and so
//   never below -256: the LFO value is at least 0. The sweep, the depth and
//   both roundings to float are monotonic from there.
//
// - NaN payloads. Where one NaN meets numbers, its payload passes as in the
//   reference. Where two NaNs meet in one operation (a NaN input read through
//   a line that holds another), either operand's payload may come out, in any
//   path; the result is a NaN all the same and every other bit is kept.
//   The same holds on NEON (FPCR.DN clear: a NaN operand passes, quieted;
//   set: every NaN is the default NaN, in the reference as in the passes).
//
// The vector passes of each instruction set live in a unit of their own,
// compiled for that set and chosen at run time (VectorKernels); those units
// see only plain data (Plan, Chunk, Modulation, Output) and call nothing with
// external linkage, so no code built for AVX2 can stand in for a baseline one.
namespace VoiceChunk
{
constexpr int maxLength = 128;

// The voice settings a chunk reads, taken once at its start: eight 32-bit
// words with no padding, so two vector compares tell whether they changed.
struct alignas (16) Settings
{
    float phaseIncrement;
    float depthPercent;
    float offsetMs;
    float feedbackPercent;
    float mixPercent;
    int32_t waveform;
    int32_t modulationType;
    int32_t invert; // 0 or 1

    [[gnu::noinline]] static Settings of (const ModulatedDelayVoice& voice) noexcept
    {
        constexpr auto relaxed = ModulatedDelayVoice::relaxed;
        return { voice.phaseIncrement.load (relaxed), voice.depthPercent.load (relaxed),
                 voice.minDelayOffsetMs.load (relaxed), voice.feedbackPercent.load (relaxed),
                 voice.mixPercent.load (relaxed), voice.waveform.load (relaxed),
                 voice.modulationType.load (relaxed), voice.invert.load (relaxed) ? 1 : 0 };
    }

    // Whether the voice holds these settings now, bit for bit, read field by
    // field: cheaper than taking a copy where they rarely change.
    bool heldBy (const ModulatedDelayVoice& voice) const noexcept
    {
        constexpr auto relaxed = ModulatedDelayVoice::relaxed;
        return bitsOf (voice.phaseIncrement.load (relaxed)) == bitsOf (phaseIncrement)
               && bitsOf (voice.depthPercent.load (relaxed)) == bitsOf (depthPercent)
               && bitsOf (voice.minDelayOffsetMs.load (relaxed)) == bitsOf (offsetMs)
               && bitsOf (voice.feedbackPercent.load (relaxed)) == bitsOf (feedbackPercent)
               && bitsOf (voice.mixPercent.load (relaxed)) == bitsOf (mixPercent)
               && voice.waveform.load (relaxed) == waveform && voice.modulationType.load (relaxed) == modulationType
               && (voice.invert.load (relaxed) ? 1 : 0) == invert;
    }

    static uint32_t bitsOf (float v) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        return bits;
    }

    // Bit for bit (so -0 differs from +0, and a NaN is never the same).
    bool sameAs (const Settings& o) const noexcept
    {
#if defined(__aarch64__)
        const auto* a = reinterpret_cast<const uint32_t*> (this);
        const auto* b = reinterpret_cast<const uint32_t*> (&o);
        const uint32x4_t same = vandq_u32 (vceqq_u32 (vld1q_u32 (a), vld1q_u32 (b)),
                                           vceqq_u32 (vld1q_u32 (a + 4), vld1q_u32 (b + 4)));
        return vminvq_u32 (same) == 0xffffffffu;
#else
        const auto* a = reinterpret_cast<const __m128i*> (this);
        const auto* b = reinterpret_cast<const __m128i*> (&o);
        const __m128i same = _mm_and_si128 (_mm_cmpeq_epi32 (_mm_load_si128 (a), _mm_load_si128 (b)),
                                            _mm_cmpeq_epi32 (_mm_load_si128 (a + 1), _mm_load_si128 (b + 1)));
        return _mm_movemask_epi8 (same) == 0xffff;
#endif
    }
};
static_assert (sizeof (Settings) == 32, "Settings compares as two vectors of four words");

// What chunks with unchanged settings share: the settings it was made for,
// whether they lie on the vector path, and what follows from them. The
// engine keeps one per voice across blocks; it is remade whenever a chunk
// reads other settings, and forgotten on prepare.
struct Plan
{
    Settings settings {};
    bool made = false;
    bool vectorPath = false;
    bool fullyWet = false;
    // The longest chunk whose reads all land before it: the shortest whole
    // delay of the sweep, at most maxLength.
    int32_t longestChunk = 1;
    float range = 0.0f;
    float feedbackGain = 0.0f;
    float mixGain = 0.0f;
    double baseMs = 0.0;
    double depth = 0.0;
    double rate = 0.0;
    double dryGain = 0.0;

    // The phase-run rule (above) for the increment, one entry per binade a
    // phase on the vector path can lie in, [2^-20, 2^-19) up to [512, 1024):
    // the unit u and the binade's top in double, the run's step m * u in
    // double and in float, and whether increment / u lies halfway between
    // two whole numbers (no run then).
    struct PhaseRunRule
    {
        double unit, top, step;
        float stepFloat;
        bool halfway;
    };
    static constexpr uint32_t lowestBinade = 107; // biased exponent of 2^-20
    static constexpr int binadeCount = 30;
    PhaseRunRule runs[binadeCount] {};

    // A chunk whose pre-delay ring slots wrap runs on a copy of them, laid
    // out as if in order: slot j + 1 holds the ring slot sample j reads, and
    // the pass writes sample j's input into slot j, put back into the ring
    // after the pass. Not a setting: nothing to remake.
    float ringCopy[maxLength + 1] {};

    // Takes the voice's settings for the next chunk; true when the plan was remade.
    bool update (const ModulatedDelayVoice& voice) noexcept
    {
        if (made && settings.heldBy (voice))
            return false;
        remake (voice, Settings::of (voice));
        return true;
    }

    void remake (const ModulatedDelayVoice& voice, const Settings& now) noexcept;
};

// The engine's kernel state kept across blocks: a plan per voice and
// whether the two plans describe the same delays.
struct Plans
{
    Plan left, right;
    bool sameConfigurations = false;

    void forget() noexcept
    {
        left.made = false;
        right.made = false;
    }
};

// Per-sample delays of one chunk, whole samples and fraction, as the
// reference tick derives them, plus the voice state that follows the chunk.
struct Modulation
{
    alignas (64) int32_t whole[maxLength];
    alignas (64) float fraction[maxLength];
    float endPhase;
    float lastDelayMs;
    float lastDelaySamples;
    int32_t mostWhole;
    int length;
};

// Where a voice's output goes: plus[j] = input[j] + gain * wet[j] and
// minus[j] = input[j] - gain * wet[j]; either may be null, and plus may be
// the input itself.
struct Output
{
    float* plus;
    float* minus;
    float gain;
};

// One voice's view of a chunk, checked to run in vector passes: the ring
// slots it reads and writes, the line and the slots it writes there.
struct Chunk
{
    const float* delayed;
    float* ringIn;
    const float* line;
    float* slots;
    int32_t length;
    int32_t start;
    int32_t readAt;
    int32_t writeAt;
    bool readsWrap;
    // The pre-delay ring's slots wrap: delayed and ringIn point into Plan::ringCopy.
    bool ringWraps;
};

// The vector passes of one instruction set. All run in place: a chunk's
// input is its output.plus, or output.minus when there is no plus.
struct VectorKernels
{
    const char* name;
    // The delays of `n` (1..maxLength) samples from `phase`. False, with
    // `out` unspecified, when the phase is off the vector path.
    bool (*modulate) (const Plan& plan, float phase, int n, Modulation& out) noexcept;
    void (*run) (const Chunk& chunk, const Plan& plan, const Modulation& modulation, const Output& output) noexcept;
    // Two voices in one pass: A's output added (a.plus), B's subtracted
    // (b.minus), as the stereo routine mixes them; the two plans agree on fullyWet.
    void (*runPair) (const Chunk& a, const Plan& planA, const Modulation& ma, const Output& outA, const Chunk& b,
                     const Plan& planB, const Modulation& mb, const Output& outB) noexcept;
};

#if defined(__aarch64__)
extern const VectorKernels neon;
#else
extern const VectorKernels sse2;
// Only to be run where the CPU and the OS support them (KernelTable checks).
extern const VectorKernels avx2;
extern const VectorKernels avx512;
#endif

// True when `b`, at the phase of `a`, would compute exactly the delays `a`
// computes: the same plan settings and the same fields that only prepare()
// writes. So it changes only when a plan is remade; with equal phases too,
// the voices are in lock-step.
bool sameConfiguration (const ModulatedDelayVoice& a, const Plan& pa, const ModulatedDelayVoice& b, const Plan& pb) noexcept;

// The reference, sample by sample, with the gain fixed for the chunk.
void runPerSample (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const float* input,
                   const Output& output, int n) noexcept;

// A whole block through one voice, chunk by chunk, as the reference
// routines (PerSampleLoop.h) but with the wet gain loaded once per chunk.
void runOneVoice (const VectorKernels& kernels, Plan& plan, ModulatedDelayVoice& voice, PreDelayLine& preDelay,
                  const std::atomic<float>& wetGain, float* io, float* minus, int n) noexcept;

// A whole block through two voices: channel 0 plus the left voice's wet
// signal, channel 1 minus the right's.
void runTwoVoices (const VectorKernels& kernels, Plans& plans, ModulatedDelayVoice& left, PreDelayLine& preDelayLeft,
                   ModulatedDelayVoice& right, PreDelayLine& preDelayRight, const std::atomic<float>& wetGain,
                   float* ch0, float* ch1, int n) noexcept;
} // namespace VoiceChunk

} // namespace tidewell
