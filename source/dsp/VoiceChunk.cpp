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

    // The phases of n samples; returns the phase after them. Within one binade
    // p + increment rounds by the same step every time, so a run of phases is
    // p0 + j * step. Every candidate is checked against one reference step from
    // its predecessor; if any check fails (a wrap, a binade crossed, a tie)
    // the phases are taken one by one.
    float fillPhases (float start, float increment, int n, float* phases) noexcept
    {
        const int padded = paddedLength (n);
        const float step = nextPhase (start, increment) - start;
        const __m128 p0 = _mm_set1_ps (start), delta = _mm_set1_ps (step), inc = _mm_set1_ps (increment);
        const __m128 cycle = _mm_set1_ps (1024.0f), checked = _mm_set1_ps ((float) (n - 1)), one = _mm_set1_ps (1.0f);
        __m128 index = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f), wrong = _mm_setzero_ps();
        for (int j = 0; j < padded; j += 4)
        {
            const __m128 here = _mm_add_ps (p0, _mm_mul_ps (index, delta));
            const __m128 next = _mm_add_ps (p0, _mm_mul_ps (_mm_add_ps (index, one), delta));
            __m128 stepped = _mm_add_ps (here, inc);
            stepped = _mm_sub_ps (stepped, _mm_and_ps (_mm_cmpge_ps (stepped, cycle), cycle));
            wrong = _mm_or_ps (wrong, _mm_and_ps (_mm_cmpneq_ps (stepped, next), _mm_cmplt_ps (index, checked)));
            _mm_store_ps (phases + j, here);
            index = _mm_add_ps (index, _mm_set1_ps (4.0f));
        }
        if (_mm_movemask_ps (wrong) != 0)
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
    struct Chunk
    {
        const float* delayed;
        float* ringIn;
        const float* line;
        float* slots;
        int32_t length;
        int32_t start;
        bool readsWrap;
    };

    template <bool Plus, bool Minus, bool FullyWet>
    void runGroups (const Chunk& c, const Modulation& m, const Gains& gains, const float* input,
                    const Output& output) noexcept
    {
        const int n = m.length;
        float* const plus = output.plus;
        float* const minus = output.minus;
        const __m128 gain = _mm_set1_ps (output.gain);

        const int whole = n & ~3;
        for (int j = 0; j < whole; j += 4)
        {
            const __m128 x = _mm_loadu_ps (c.delayed + j);
            const __m128 in = _mm_loadu_ps (input + j);
            _mm_storeu_ps (c.ringIn + j, in);

            __m128 y0, y1;
            if (! c.readsWrap)
                gather (c.slots, m.whole, j, y0, y1);
            else
            {
                alignas (16) float a[4], b[4];
                gatherWrapping (c.line, c.length, c.start + j, m.whole + j, 4, a, b);
                y0 = _mm_load_ps (a);
                y1 = _mm_load_ps (b);
            }

            const Group g = voiceGroup<FullyWet> (x, y0, y1, _mm_load_ps (m.fraction + j), gains);
            _mm_storeu_ps (c.slots + j, g.stored);
            mixInto<Plus, Minus> (plus + j, minus + j, gain, in, g.wet);
        }

        if (whole < n)
        {
            // The last, partial group through lane copies, so nothing outside
            // the chunk is read or written.
            const int count = n - whole;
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
            mixInto<true, true> (mixedPlus, mixedMinus, gain, _mm_load_ps (in), g.wet);
            for (int k = 0; k < count; ++k)
            {
                c.slots[whole + k] = stored[k];
                if constexpr (Plus)
                    plus[whole + k] = mixedPlus[k];
                if constexpr (Minus)
                    minus[whole + k] = mixedMinus[k];
            }
        }
    }

    template <bool FullyWet>
    void runGroupsTo (const Chunk& c, const Modulation& m, const Gains& gains, const float* input,
                      const Output& output) noexcept
    {
        if (output.plus != nullptr && output.minus != nullptr)
            runGroups<true, true, FullyWet> (c, m, gains, input, output);
        else if (output.plus != nullptr)
            runGroups<true, false, FullyWet> (c, m, gains, input, output);
        else if (output.minus != nullptr)
            runGroups<false, true, FullyWet> (c, m, gains, input, output);
        else
            runGroups<false, false, FullyWet> (c, m, gains, input, output);
    }

    TIDEWELL_VECTOR_HELPER bool sameSettingBits (float a, float b) noexcept { return sameBits (a, b); }
} // namespace

Settings Settings::of (const ModulatedDelayVoice& voice) noexcept
{
    return { voice.phaseIncrement.load (relaxed), voice.depthPercent.load (relaxed),
             voice.minDelayOffsetMs.load (relaxed), voice.feedbackPercent.load (relaxed),
             voice.mixPercent.load (relaxed), voice.waveform.load (relaxed),
             voice.modulationType.load (relaxed), voice.invert.load (relaxed) };
}

bool Settings::sameAs (const Settings& o) const noexcept
{
    return sameSettingBits (phaseIncrement, o.phaseIncrement) && sameSettingBits (depthPercent, o.depthPercent)
           && sameSettingBits (offsetMs, o.offsetMs) && sameSettingBits (feedbackPercent, o.feedbackPercent)
           && sameSettingBits (mixPercent, o.mixPercent) && waveform == o.waveform
           && modulationType == o.modulationType && invert == o.invert;
}

void Plan::update (const ModulatedDelayVoice& voice, const Settings& now) noexcept
{
    if (made && settings.sameAs (now))
        return;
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

bool sameModulation (const ModulatedDelayVoice& a, const Plan& pa, const ModulatedDelayVoice& b, const Plan& pb) noexcept
{
    return sameBits (a.phase, b.phase) && pa.settings.sameAs (pb.settings) && sameBits (a.minDelayMs, b.minDelayMs)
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

bool run (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const Plan& plan,
          const Modulation& modulation, const float* input, const Output& output) noexcept
{
    const int n = modulation.length;
    const int32_t start = voice.writeIndex, length = voice.lineLength;
    // Each sample j reads `whole` and `whole` + 1 back from slot start + j: with
    // at least n back, both were written before the chunk.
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
    const Chunk chunk { ring + readAt, ring + writeAt, line, line + start, length, start,
                        start - modulation.mostWhole - 1 < 0 };
    const Gains gains (plan);
    if (plan.fullyWet)
        runGroupsTo<true> (chunk, modulation, gains, input, output);
    else
        runGroupsTo<false> (chunk, modulation, gains, input, output);

    const int last = n - 1;
    int32_t lastRead = start + last - modulation.whole[last];
    if (lastRead < 0)
        lastRead += length;
    voice.readIndex = lastRead + 1 == length ? 0 : lastRead + 1;
    voice.writeIndex = start + n == length ? 0 : start + n;
    voice.phase = modulation.endPhase;
    voice.delayMs = modulation.lastDelayMs;
    voice.delaySamples = modulation.lastDelaySamples;
    voice.feedbackGain.store (plan.feedbackGain, relaxed);
    voice.mixGain.store (plan.mixGain, relaxed);
    preDelay.readIndex = readAt + n - 1;
    preDelay.writeIndex = writeAt + n - 1;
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

} // namespace VoiceChunk
} // namespace tidewell
