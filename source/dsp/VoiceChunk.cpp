#include "dsp/VoiceChunk.h"

#include <emmintrin.h>

#include <cstring>

// Every vector step below is the same IEEE operation, on the same operands, as
// the scalar step of ModulatedDelayVoice::tick it replaces (or one that is
// exact, where a power of two is folded in); double-precision steps stay
// double, two lanes at a time, and every rounding to float stays.

// The small vector helpers must melt into their loops; GCC's size limits
// would otherwise keep some of them as calls with their vectors in memory.
#define TIDEWELL_VECTOR_HELPER __attribute__ ((always_inline)) inline

namespace tidewell
{
namespace VoiceChunk
{
namespace
{
    constexpr auto relaxed = ModulatedDelayVoice::relaxed;
    constexpr int triangleRow = 2;
    // Increments and phases at least this large (or 0) keep every LFO product
    // far from the denormal range, so folding powers of two stays exact.
    constexpr float smallestStep = 1.0f / 1048576.0f;
    constexpr unsigned flushToZeroFlag = 0x8000u;

    static_assert (maxLength % 4 == 0, "the vector passes run over whole groups of four");
    int paddedLength (int n) noexcept { return (n + 3) & ~3; }

    TIDEWELL_VECTOR_HELPER bool sameBits (float a, float b) noexcept
    {
        uint32_t x, y;
        std::memcpy (&x, &a, sizeof x);
        std::memcpy (&y, &b, sizeof y);
        return x == y;
    }

    TIDEWELL_VECTOR_HELPER float floatFromBits (uint32_t bits) noexcept
    {
        float v;
        std::memcpy (&v, &bits, sizeof v);
        return v;
    }

    float lane (__m128 v, int index) noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, v);
        return lanes[index];
    }

    TIDEWELL_VECTOR_HELPER __m128 select (__m128 mask, __m128 whenSet, __m128 otherwise) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, whenSet), _mm_andnot_ps (mask, otherwise));
    }

    TIDEWELL_VECTOR_HELPER __m128 isFinite (__m128 v) noexcept
    {
        const __m128 magnitude = _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
        return _mm_cmplt_ps (magnitude, _mm_set1_ps (__builtin_huge_valf()));
    }

    float lowest (__m128 v) noexcept
    {
        v = _mm_min_ps (v, _mm_movehl_ps (v, v));
        return _mm_cvtss_f32 (_mm_min_ss (v, _mm_shuffle_ps (v, v, 1)));
    }

    float highest (__m128 v) noexcept
    {
        v = _mm_max_ps (v, _mm_movehl_ps (v, v));
        return _mm_cvtss_f32 (_mm_max_ss (v, _mm_shuffle_ps (v, v, 1)));
    }

    // The tick's phase step. Inside the vector path's contract (increment in
    // [0, 1), phase in [0, 1024)) the tick's guard never fires.
    TIDEWELL_VECTOR_HELPER float nextPhase (float phase, float increment) noexcept
    {
        phase += increment;
        if (phase >= 1024.0f)
            phase -= 1024.0f;
        return phase;
    }

    float phasesOneByOne (float phase, float increment, int n, float* phases) noexcept
    {
        for (int j = 0; j < n; ++j)
        {
            phases[j] = phase;
            phase = nextPhase (phase, increment);
        }
        return phase;
    }

    // The phases of n samples; returns the phase after them. The floats of the
    // binade [2^(e-1), 2^e) holding the phase are the multiples of u =
    // 2^(e-24), so there p + increment rounds to p + m * u for every p, m the
    // whole number nearest to increment / u; a run of phases is then
    // p0 + j * m * u, exactly. Not so when increment / u lies halfway between
    // two whole numbers (the rounding then follows p) or a sum leaves the
    // binade; those chunks, and a phase of 0, take the phases one by one.
    float fillPhases (float start, float increment, int n, float* phases) noexcept
    {
        const int padded = paddedLength (n);
        // A phase of at least 2^-20 below 1024 is a normal float, so its binade
        // follows from its exponent bits.
        uint32_t bits;
        std::memcpy (&bits, &start, sizeof bits);
        const uint32_t biased = bits >> 23;
        const double unit = (double) floatFromBits ((biased - 23u) << 23);
        const double top = (double) floatFromBits ((biased + 1u) << 23);
        const double units = (double) increment / unit;
        // Non-negative and below 2^44: truncation is the floor.
        const auto below = (double) (int64_t) units;
        const double nearest = units - below >= 0.5 ? below + 1.0 : below;
        const double step = nearest * unit;
        if (start > 0.0f && units - below != 0.5
            && (double) start + (double) (n - 1) * step + (double) increment + unit < top)
        {
            const __m128 p0 = _mm_set1_ps (start), delta = _mm_set1_ps ((float) step);
            __m128 index = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);
            for (int j = 0; j < padded; j += 4)
            {
                _mm_store_ps (phases + j, _mm_add_ps (p0, _mm_mul_ps (index, delta)));
                index = _mm_add_ps (index, _mm_set1_ps (4.0f));
            }
        }
        else
            phasesOneByOne (start, increment, n, phases);
        for (int j = n; j < padded; ++j)
            phases[j] = phases[n - 1];
        return nextPhase (phases[n - 1], increment);
    }

    struct Gains
    {
        __m128 feedback, mix, zero, one;
        __m128d dry;

        explicit Gains (const Plan& plan) noexcept
            : feedback (_mm_set1_ps (plan.feedbackGain)), mix (_mm_set1_ps (plan.mixGain)), zero (_mm_setzero_ps()),
              one (_mm_set1_ps (1.0f)), dry (_mm_set1_pd (plan.dryGain))
        {
        }
    };

    // One group of four samples through the voice: the interpolated read, the
    // value stored into the line and the voice's output.
    struct Group
    {
        __m128 stored, wet;
    };

    template <bool FullyWet>
    TIDEWELL_VECTOR_HELPER Group voiceGroup (__m128 x, __m128 y0, __m128 y1, __m128 f, const Gains& g) noexcept
    {
        const __m128 y = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (g.one, f), y0), _mm_mul_ps (f, y1));

        // A feedback term that alone makes the stored value non-finite is
        // dropped; only a group with a non-finite value needs the test.
        __m128 stored = _mm_add_ps (x, _mm_mul_ps (g.feedback, y));
        const __m128 finite = isFinite (stored);
        if (_mm_movemask_ps (finite) != 0xf)
            stored = select (_mm_andnot_ps (finite, isFinite (x)), x, stored);

        if constexpr (FullyWet)
        {
            // x * (1 - 1) + y * 1 in double equals x * 0 + y in float, signed
            // zeros, infinities and NaN included, as long as denormal results
            // are not flushed (Plan checks).
            return { stored, _mm_add_ps (_mm_mul_ps (x, g.zero), y) };
        }
        else
        {
            // x * (1 - mix) + y * mix: the product y * mix in float, the rest in double.
            const __m128 ySide = _mm_mul_ps (y, g.mix);
            const __m128d lo = _mm_add_pd (_mm_mul_pd (_mm_cvtps_pd (x), g.dry), _mm_cvtps_pd (ySide));
            const __m128d hi = _mm_add_pd (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), g.dry),
                                           _mm_cvtps_pd (_mm_movehl_ps (ySide, ySide)));
            return { stored, _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi)) };
        }
    }

    // Reads of sample j: `whole` and `whole` + 1 samples back from its slot.
    // With reads that cannot wrap, a group whose four delays agree reads two
    // runs of four neighbours.
    TIDEWELL_VECTOR_HELPER void gather (const float* slots, const int32_t* whole, int j, __m128& y0, __m128& y1) noexcept
    {
        const int32_t d = whole[j];
        const __m128i same = _mm_cmpeq_epi32 (_mm_load_si128 (reinterpret_cast<const __m128i*> (whole + j)), _mm_set1_epi32 (d));
        if (_mm_movemask_ps (_mm_castsi128_ps (same)) == 0xf)
        {
            const float* const at = slots + j - d;
            y0 = _mm_loadu_ps (at);
            y1 = _mm_loadu_ps (at - 1);
            return;
        }
        const float* const a = slots + j - whole[j];
        const float* const b = slots + j + 1 - whole[j + 1];
        const float* const c = slots + j + 2 - whole[j + 2];
        const float* const e = slots + j + 3 - whole[j + 3];
        y0 = _mm_setr_ps (a[0], b[0], c[0], e[0]);
        y1 = _mm_setr_ps (a[-1], b[-1], c[-1], e[-1]);
    }

    // The tick's read positions, wrapping around the line.
    void gatherWrapping (const float* line, int32_t length, int32_t slot, const int32_t* whole, int count,
                         float* y0, float* y1) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            int32_t r = slot + k - whole[k];
            if (r < 0)
                r += length;
            y0[k] = line[r];
            y1[k] = line[r == 0 ? length - 1 : r - 1];
        }
    }

    template <bool Plus, bool Minus>
    TIDEWELL_VECTOR_HELPER void mixInto (float* plus, float* minus, __m128 gain, __m128 in, __m128 wet) noexcept
    {
        const __m128 scaled = _mm_mul_ps (gain, wet);
        if constexpr (Plus)
            _mm_storeu_ps (plus, _mm_add_ps (in, scaled));
        if constexpr (Minus)
            _mm_storeu_ps (minus, _mm_sub_ps (in, scaled));
    }

    // Everything but the vector loop is checked by run() before it calls this.
    // One voice's view of a chunk, checked by openChunk().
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
    };

    // The last, partial group through lane copies, so nothing outside the
    // chunk is read or written. The chunk and the gains come by value: taken by
    // reference, they would be stored to memory for every chunk, not only for
    // the few with a partial group.
    template <bool Plus, bool Minus, bool FullyWet>
    [[gnu::noinline]] void runTail (const Chunk c, const Modulation& m, const Gains gains, const float* input,
                                    const Output& output) noexcept
    {
        const int n = m.length, whole = n & ~3, count = n - whole;
        if (count == 0)
            return;
        alignas (16) float x[4] = {}, in[4] = {}, y0[4] = {}, y1[4] = {}, mixedPlus[4], mixedMinus[4], stored[4];
        for (int k = 0; k < count; ++k)
        {
            x[k] = c.delayed[whole + k];
            in[k] = input[whole + k];
        }
        for (int k = 0; k < count; ++k)
            c.ringIn[whole + k] = in[k];
        gatherWrapping (c.line, c.length, c.start + whole, m.whole + whole, count, y0, y1);

        const Group g = voiceGroup<FullyWet> (_mm_load_ps (x), _mm_load_ps (y0), _mm_load_ps (y1),
                                              _mm_load_ps (m.fraction + whole), gains);
        _mm_store_ps (stored, g.stored);
        mixInto<true, true> (mixedPlus, mixedMinus, _mm_set1_ps (output.gain), _mm_load_ps (in), g.wet);
        for (int k = 0; k < count; ++k)
        {
            c.slots[whole + k] = stored[k];
            if constexpr (Plus)
                output.plus[whole + k] = mixedPlus[k];
            if constexpr (Minus)
                output.minus[whole + k] = mixedMinus[k];
        }
    }

    TIDEWELL_VECTOR_HELPER void gatherWrappingGroup (const Chunk& c, const Modulation& m, int j, __m128& y0, __m128& y1) noexcept
    {
        alignas (16) float a[4], b[4];
        gatherWrapping (c.line, c.length, c.start + j, m.whole + j, 4, a, b);
        y0 = _mm_load_ps (a);
        y1 = _mm_load_ps (b);
    }

    // In place: the input is output.plus when Plus, output.minus otherwise;
    // and each ring read one slot after its write, so fewer pointers stay live.
    template <bool Plus, bool Minus, bool FullyWet>
    void runGroups (const Chunk& c, const Modulation& m, const Gains& gains, const float* input,
                    const Output& output) noexcept
    {
        float* const io = Plus ? output.plus : output.minus;
        float* const copy = output.minus;
        float* const ring = c.ringIn;
        float* const slots = c.slots;
        const __m128 gain = _mm_set1_ps (output.gain);

        const int whole = m.length & ~3;
        for (int j = 0; j < whole; j += 4)
        {
            const __m128 x = _mm_loadu_ps (ring + j + 1);
            const __m128 in = _mm_loadu_ps (io + j);
            _mm_storeu_ps (ring + j, in);

            __m128 y0, y1;
            if (! c.readsWrap)
                gather (slots, m.whole, j, y0, y1);
            else
                gatherWrappingGroup (c, m, j, y0, y1);

            const Group g = voiceGroup<FullyWet> (x, y0, y1, _mm_load_ps (m.fraction + j), gains);
            _mm_storeu_ps (slots + j, g.stored);
            const __m128 scaled = _mm_mul_ps (gain, g.wet);
            if constexpr (Plus)
                _mm_storeu_ps (io + j, _mm_add_ps (in, scaled));
            if constexpr (Plus && Minus)
                _mm_storeu_ps (copy + j, _mm_sub_ps (in, scaled));
            if constexpr (! Plus && Minus)
                _mm_storeu_ps (io + j, _mm_sub_ps (in, scaled));
        }
        if ((m.length & 3) != 0)
            runTail<Plus, Minus, FullyWet> (c, m, gains, input, output);
    }

    template <bool FullyWet>
    void runGroupsTo (const Chunk& c, const Modulation& m, const Gains& gains, const float* input,
                      const Output& output) noexcept
    {
        if (output.plus != nullptr && output.minus != nullptr)
            runGroups<true, true, FullyWet> (c, m, gains, input, output);
        else if (output.plus != nullptr)
            runGroups<true, false, FullyWet> (c, m, gains, input, output);
        else
            runGroups<false, true, FullyWet> (c, m, gains, input, output);
    }

    template <bool FullyWet>
    void runPairGroups (const Chunk& a, const Chunk& b, const Modulation& m, const Gains& gainsA, const Gains& gainsB,
                        float* ioA, const Output& outputA, float* ioB, const Output& outputB) noexcept
    {
        // In place, and each ring read one slot after its write: fewer pointers
        // to keep in registers.
        float* const ringA = a.ringIn;
        float* const ringB = b.ringIn;
        float* const slotsA = a.slots;
        float* const slotsB = b.slots;
        const __m128 gain = _mm_set1_ps (outputA.gain), gainB = _mm_set1_ps (outputB.gain);
        const int whole = m.length & ~3;
        for (int j = 0; j < whole; j += 4)
        {
            const __m128 xa = _mm_loadu_ps (ringA + j + 1), xb = _mm_loadu_ps (ringB + j + 1);
            const __m128 ina = _mm_loadu_ps (ioA + j), inb = _mm_loadu_ps (ioB + j);
            _mm_storeu_ps (ringA + j, ina);
            _mm_storeu_ps (ringB + j, inb);

            __m128 ya0, ya1, yb0, yb1;
            const int32_t d = m.whole[j];
            const __m128i same = _mm_cmpeq_epi32 (_mm_load_si128 (reinterpret_cast<const __m128i*> (m.whole + j)), _mm_set1_epi32 (d));
            if (! a.readsWrap && _mm_movemask_ps (_mm_castsi128_ps (same)) == 0xf)
            {
                ya0 = _mm_loadu_ps (slotsA + j - d);
                ya1 = _mm_loadu_ps (slotsA + j - d - 1);
                yb0 = _mm_loadu_ps (slotsB + j - d);
                yb1 = _mm_loadu_ps (slotsB + j - d - 1);
            }
            else if (! a.readsWrap)
            {
                gather (slotsA, m.whole, j, ya0, ya1);
                gather (slotsB, m.whole, j, yb0, yb1);
            }
            else
            {
                gatherWrappingGroup (a, m, j, ya0, ya1);
                gatherWrappingGroup (b, m, j, yb0, yb1);
            }

            const __m128 f = _mm_load_ps (m.fraction + j);
            const Group ga = voiceGroup<FullyWet> (xa, ya0, ya1, f, gainsA);
            const Group gb = voiceGroup<FullyWet> (xb, yb0, yb1, f, gainsB);
            _mm_storeu_ps (slotsA + j, ga.stored);
            _mm_storeu_ps (slotsB + j, gb.stored);
            _mm_storeu_ps (ioA + j, _mm_add_ps (ina, _mm_mul_ps (gain, ga.wet)));
            _mm_storeu_ps (ioB + j, _mm_sub_ps (inb, _mm_mul_ps (gainB, gb.wet)));
        }
        if ((m.length & 3) != 0)
        {
            runTail<true, false, FullyWet> (a, m, gainsA, ioA, outputA);
            runTail<false, true, FullyWet> (b, m, gainsB, ioB, outputB);
        }
    }

} // namespace

void Plan::remake (const ModulatedDelayVoice& voice, const Settings& now) noexcept
{
    settings = now;
    made = true;

    const float increment = now.phaseIncrement;
    vectorPath = voice.lfoEnabled && voice.unipolar == 1 && ! now.invert && now.modulationType == 2
                 && LfoWavetable::rowFor (now.waveform, voice.bandLimited) == triangleRow
                 && voice.sampleRate > 0 && voice.lineLength >= 2
                 && (increment == 0.0f || (increment >= smallestStep && increment < 1.0f))
                 && now.depthPercent >= 0.0f && now.depthPercent <= 100.0f
                 && now.offsetMs >= 0.0f && now.offsetMs <= 500.0f
                 && voice.maxDelayMs >= voice.minDelayMs && voice.maxDelayMs <= 1000.0f
                 // The longest delay stays well inside the line, so the tick's
                 // clamp never applies. A delay below one chunk is refused by run().
                 && ((double) voice.maxDelayMs + (double) now.offsetMs) * 0.001 * (double) voice.sampleRate
                        < 0.5 * (double) voice.lineLength;

    range = voice.maxDelayMs - voice.minDelayMs;
    baseMs = (double) voice.minDelayMs + (double) now.offsetMs;
    depth = (double) now.depthPercent * 0.01;
    rate = (double) voice.sampleRate;
    feedbackGain = (float) ((double) now.feedbackPercent * 0.01);
    mixGain = (float) ((double) now.mixPercent * 0.01);
    dryGain = 1.0 - (double) mixGain;
    fullyWet = mixGain == 1.0f && (_mm_getcsr() & flushToZeroFlag) == 0;
}

bool modulate (const ModulatedDelayVoice& voice, const Plan& plan, int n, Modulation& out) noexcept
{
    const float increment = plan.settings.phaseIncrement, phase = voice.phase;
    if (! plan.vectorPath || n < 1 || n > maxLength || ! (phase == 0.0f || (phase >= smallestStep && phase < 1024.0f)))
        return false;

    alignas (16) float phases[maxLength];
    out.endPhase = fillPhases (phase, increment, n, phases);
    out.length = n;

    const __m128 one = _mm_set1_ps (1.0f), half = _mm_set1_ps (0.5f);
    const __m128i entryOne = _mm_set1_epi32 (1), c256 = _mm_set1_epi32 (256);
    const __m128 range = _mm_set1_ps (plan.range);
    const double baseMs = plan.baseMs, depth = plan.depth;
    const __m128d base = _mm_set1_pd (baseMs), k = _mm_set1_pd (depth);
    const __m128d milli = _mm_set1_pd (0.001), rate = _mm_set1_pd (plan.rate);
    __m128 fewest = _mm_set1_ps (__builtin_huge_valf()), most = _mm_set1_ps (-__builtin_huge_valf());
    __m128 sweep = _mm_setzero_ps(), samples = _mm_setzero_ps();

    for (int j = 0; j < paddedLength (n); j += 4)
    {
        const __m128 at = _mm_load_ps (phases + j);
        const __m128i entry = _mm_cvttps_epi32 (at);
        const __m128 f = _mm_sub_ps (at, _mm_cvtepi32_ps (entry));

        // The triangle row in steps of 1/256: 256 - |((i + 256) mod 1024) - 512|;
        // the next entry is one step up where t < 0 and one step down elsewhere.
        const __m128i t = _mm_sub_epi32 (_mm_and_si128 (_mm_add_epi32 (entry, c256), _mm_set1_epi32 (1023)), _mm_set1_epi32 (512));
        const __m128i sign = _mm_srai_epi32 (t, 31);
        const __m128i here = _mm_sub_epi32 (c256, _mm_sub_epi32 (_mm_xor_si128 (t, sign), sign));
        const __m128i next = _mm_sub_epi32 (_mm_sub_epi32 (here, entryOne), _mm_add_epi32 (sign, sign));

        // (1 - f) * a + f * b on the entries scaled by 256 is exact scaling of the
        // tick's sum, and v * 0.5 folds with 1/256 into one exact product.
        const __m128 sum = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), _mm_cvtepi32_ps (here)),
                                       _mm_mul_ps (f, _mm_cvtepi32_ps (next)));
        const __m128 lfo = _mm_add_ps (_mm_mul_ps (sum, _mm_set1_ps (1.0f / 512.0f)), half);
        sweep = _mm_mul_ps (range, lfo);

        // delayMs rounded to float, then delayMs * 0.001 * rate, both in double.
        const auto delayInSamples = [&] (__m128d s) {
            const __m128d ms = _mm_cvtps_pd (_mm_cvtpd_ps (_mm_add_pd (base, _mm_mul_pd (s, k))));
            return _mm_cvtpd_ps (_mm_mul_pd (_mm_mul_pd (ms, milli), rate));
        };
        samples = _mm_movelh_ps (delayInSamples (_mm_cvtps_pd (sweep)),
                                 delayInSamples (_mm_cvtps_pd (_mm_movehl_ps (sweep, sweep))));

        const __m128i whole = _mm_cvttps_epi32 (samples);
        _mm_store_si128 (reinterpret_cast<__m128i*> (out.whole + j), whole);
        _mm_store_ps (out.fraction + j, _mm_sub_ps (samples, _mm_cvtepi32_ps (whole)));
        fewest = _mm_min_ps (fewest, samples);
        most = _mm_max_ps (most, samples);
    }

    const int lastLane = (n - 1) & 3;
    out.lastDelayMs = (float) (baseMs + (double) lane (sweep, lastLane) * depth);
    out.lastDelaySamples = lane (samples, lastLane);
    // Truncation keeps the order, so the extremes of the whole parts follow.
    out.fewestWhole = (int32_t) lowest (fewest);
    out.mostWhole = (int32_t) highest (most);
    return true;
}

bool sameConfiguration (const ModulatedDelayVoice& a, const Plan& pa, const ModulatedDelayVoice& b, const Plan& pb) noexcept
{
    return pa.settings.sameAs (pb.settings) && sameBits (a.minDelayMs, b.minDelayMs)
           && sameBits (a.maxDelayMs, b.maxDelayMs) && a.lfoEnabled == b.lfoEnabled && a.unipolar == b.unipolar
           && a.bandLimited == b.bandLimited && a.sampleRate == b.sampleRate && a.lineLength == b.lineLength;
}

int room (const ModulatedDelayVoice& voice, const PreDelayLine& preDelay) noexcept
{
    int32_t left = maxLength;
    const auto limit = [&left] (int32_t r) { left = r < left ? r : left; };
    limit (voice.lineLength - voice.writeIndex);
    const int32_t length = preDelay.length;
    limit (length - (preDelay.readIndex + 1 >= length ? 0 : preDelay.readIndex + 1));
    limit (length - (preDelay.writeIndex + 1 >= length ? 0 : preDelay.writeIndex + 1));
    return left < 1 ? 1 : (int) left;
}

namespace
{
    // Checks that the chunk can run in vector passes and describes it. False,
    // with nothing changed, when a read would need a sample written in the
    // chunk or a ring would wrap inside it.
    TIDEWELL_VECTOR_HELPER bool openChunk (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const Modulation& modulation, Chunk& c) noexcept
    {
        const int n = modulation.length;
        const int32_t start = voice.writeIndex, length = voice.lineLength;
        // Each sample j reads `whole` and `whole` + 1 back from slot start + j:
        // with at least n back, both were written before the chunk.
        if (modulation.fewestWhole < n || start < 0 || start > length - n)
            return false;

        // The pre-delay's reads run one slot ahead of its writes; with neither
        // window wrapping, a group can read four and then write four.
        const int32_t ringLength = preDelay.length, readIndex = preDelay.readIndex, writeIndex = preDelay.writeIndex;
        if (readIndex < 0 || readIndex >= ringLength || writeIndex < 0 || writeIndex >= ringLength)
            return false;
        const int32_t readAt = readIndex + 1 == ringLength ? 0 : readIndex + 1;
        const int32_t writeAt = writeIndex + 1 == ringLength ? 0 : writeIndex + 1;
        if (readAt != writeAt + 1 || readAt > ringLength - n)
            return false;

        float* const ring = preDelay.buffer.get();
        float* const line = voice.line.get();
        c = { ring + readAt, ring + writeAt, line, line + start, length, start, readAt, writeAt,
              start - modulation.mostWhole - 1 < 0 };
        return true;
    }

    // The voice and pre-delay state after the chunk, as the tick leaves it.
    TIDEWELL_VECTOR_HELPER void closeChunk (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const Plan& plan,
                     const Modulation& modulation, const Chunk& c) noexcept
    {
        const int n = modulation.length, last = n - 1;
        int32_t lastRead = c.start + last - modulation.whole[last];
        if (lastRead < 0)
            lastRead += c.length;
        voice.readIndex = lastRead + 1 == c.length ? 0 : lastRead + 1;
        voice.writeIndex = c.start + n == c.length ? 0 : c.start + n;
        voice.phase = modulation.endPhase;
        voice.delayMs = modulation.lastDelayMs;
        voice.delaySamples = modulation.lastDelaySamples;
        voice.feedbackGain.store (plan.feedbackGain, relaxed);
        voice.mixGain.store (plan.mixGain, relaxed);
        preDelay.readIndex = c.readAt + n - 1;
        preDelay.writeIndex = c.writeAt + n - 1;
    }
} // namespace

bool run (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const Plan& plan,
          const Modulation& modulation, const float* input, const Output& output) noexcept
{
    Chunk chunk;
    const bool inPlace = output.plus != nullptr ? output.plus == input : output.minus == input;
    if (! inPlace || ! openChunk (voice, preDelay, modulation, chunk))
        return false;
    const Gains gains (plan);
    if (plan.fullyWet)
        runGroupsTo<true> (chunk, modulation, gains, input, output);
    else
        runGroupsTo<false> (chunk, modulation, gains, input, output);
    closeChunk (voice, preDelay, plan, modulation, chunk);
    return true;
}

bool runPair (ModulatedDelayVoice& voiceA, PreDelayLine& preDelayA, const Plan& planA, const float* inputA,
              const Output& outputA, ModulatedDelayVoice& voiceB, PreDelayLine& preDelayB, const Plan& planB,
              const float* inputB, const Output& outputB, const Modulation& modulation) noexcept
{
    Chunk a, b;
    if (outputA.plus != inputA || outputB.minus != inputB || planA.fullyWet != planB.fullyWet
        || voiceA.writeIndex != voiceB.writeIndex || voiceA.lineLength != voiceB.lineLength
        || ! openChunk (voiceA, preDelayA, modulation, a) || ! openChunk (voiceB, preDelayB, modulation, b))
        return false;
    const Gains gainsA (planA), gainsB (planB);
    if (planA.fullyWet)
        runPairGroups<true> (a, b, modulation, gainsA, gainsB, outputA.plus, outputA, outputB.minus, outputB);
    else
        runPairGroups<false> (a, b, modulation, gainsA, gainsB, outputA.plus, outputA, outputB.minus, outputB);
    closeChunk (voiceA, preDelayA, planA, modulation, a);
    closeChunk (voiceB, preDelayB, planB, modulation, b);
    return true;
}

void runPerSample (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const float* input,
                   const Output& output, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const float x = input[j];
        const float w = voice.tick (preDelay.process (x));
        if (output.plus != nullptr)
            output.plus[j] = x + output.gain * w;
        if (output.minus != nullptr)
            output.minus[j] = x - output.gain * w;
    }
}

namespace
{
    // One chunk of a voice: the vector kernel where it applies, the reference otherwise.
    void runVoice (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const Plan& plan, const Modulation* modulation,
                   const float* input, const Output& output, int n) noexcept
    {
        if (modulation == nullptr || ! run (voice, preDelay, plan, *modulation, input, output))
            runPerSample (voice, preDelay, input, output, n);
    }

    const Modulation* modulationFor (const ModulatedDelayVoice& voice, const Plan& plan, int n, Modulation& storage) noexcept
    {
        return modulate (voice, plan, n, storage) ? &storage : nullptr;
    }
} // namespace

void runOneVoice (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const std::atomic<float>& wetGain,
                  float* io, float* minus, int n) noexcept
{
    Plan plan;
    for (int i = 0; i < n;)
    {
        const int space = room (voice, preDelay);
        const int len = n - i < space ? n - i : space;
        plan.update (voice, Settings::of (voice));
        Modulation storage;
        const Output output { io + i, minus != nullptr ? minus + i : nullptr, wetGain.load() };
        runVoice (voice, preDelay, plan, modulationFor (voice, plan, len, storage), io + i, output, len);
        i += len;
    }
}

void runTwoVoices (ModulatedDelayVoice& left, PreDelayLine& preDelayLeft, ModulatedDelayVoice& right,
                   PreDelayLine& preDelayRight, const std::atomic<float>& wetGain, float* ch0, float* ch1, int n) noexcept
{
    Plan leftPlan, rightPlan;
    bool sameConfigurations = false;
    for (int i = 0; i < n;)
    {
        const int spaceLeft = room (left, preDelayLeft), spaceRight = room (right, preDelayRight);
        const int space = spaceLeft < spaceRight ? spaceLeft : spaceRight;
        const int len = n - i < space ? n - i : space;
        const bool leftRemade = leftPlan.update (left, Settings::of (left));
        const bool rightRemade = rightPlan.update (right, Settings::of (right));
        if (leftRemade || rightRemade)
            sameConfigurations = sameConfiguration (left, leftPlan, right, rightPlan);
        Modulation leftStorage, rightStorage;
        const Modulation* leftModulation = modulationFor (left, leftPlan, len, leftStorage);
        // Voices in lock-step (after a rate change, while only this mode runs)
        // share one delay computation and one pass.
        const bool lockStep = leftModulation != nullptr && sameConfigurations && sameBits (left.phase, right.phase);
        const Modulation* rightModulation = lockStep ? leftModulation : modulationFor (right, rightPlan, len, rightStorage);

        const float g = wetGain.load();
        const Output toLeft { ch0 + i, nullptr, g }, toRight { nullptr, ch1 + i, g };
        if (! lockStep
            || ! runPair (left, preDelayLeft, leftPlan, ch0 + i, toLeft, right, preDelayRight, rightPlan, ch1 + i,
                          toRight, *leftModulation))
        {
            runVoice (left, preDelayLeft, leftPlan, leftModulation, ch0 + i, toLeft, len);
            runVoice (right, preDelayRight, rightPlan, rightModulation, ch1 + i, toRight, len);
        }
        i += len;
    }
}

} // namespace VoiceChunk
} // namespace tidewell
