#include "dsp/VoiceChunk.h"

#include <emmintrin.h>

#include <cstring>

// Every vector step below is the same IEEE operation, on the same operands, as
// the scalar step of ModulatedDelayVoice::tick it replaces; double-precision
// steps stay double (two lanes at a time) and every rounding to float stays.

namespace tidewell
{
namespace VoiceChunk
{
namespace
{
    constexpr auto relaxed = ModulatedDelayVoice::relaxed;
    constexpr int triangleRow = 2;

    // Vector passes run over whole groups of four; maxLength is a multiple of four.
    int paddedLength (int n) noexcept { return (n + 3) & ~3; }
    static_assert (maxLength % 4 == 0);

    bool sameBits (float a, float b) noexcept
    {
        uint32_t x, y;
        std::memcpy (&x, &a, sizeof x);
        std::memcpy (&y, &b, sizeof y);
        return x == y;
    }

    // The triangle row in 1/256 steps: 256 - |((i + 256) mod 1024) - 512|.
    // Entry 1024 is entry 0, so index + 1 needs no wrap of its own.
    __m128 triangleAt (__m128i index) noexcept
    {
        const __m128i c256 = _mm_set1_epi32 (256);
        const __m128i t = _mm_sub_epi32 (_mm_and_si128 (_mm_add_epi32 (index, c256), _mm_set1_epi32 (1023)),
                                         _mm_set1_epi32 (512));
        const __m128i sign = _mm_srai_epi32 (t, 31);
        const __m128i magnitude = _mm_sub_epi32 (_mm_xor_si128 (t, sign), sign);
        return _mm_mul_ps (_mm_cvtepi32_ps (_mm_sub_epi32 (c256, magnitude)), _mm_set1_ps (1.0f / 256.0f));
    }

    // Float lanes widened to double, `step` applied, rounded back to float.
    template <typename Step>
    __m128 inDouble (__m128 v, Step&& step) noexcept
    {
        const __m128d lo = step (_mm_cvtps_pd (v));
        const __m128d hi = step (_mm_cvtps_pd (_mm_movehl_ps (v, v)));
        return _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi));
    }

    __m128 select (__m128 mask, __m128 whenSet, __m128 otherwise) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, whenSet), _mm_andnot_ps (mask, otherwise));
    }

    __m128 isFinite (__m128 v) noexcept
    {
        const __m128 magnitude = _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
        return _mm_cmplt_ps (magnitude, _mm_set1_ps (__builtin_huge_valf()));
    }

    float lowest (__m128 v) noexcept
    {
        v = _mm_min_ps (v, _mm_movehl_ps (v, v));
        v = _mm_min_ss (v, _mm_shuffle_ps (v, v, 1));
        return _mm_cvtss_f32 (v);
    }

    float highest (__m128 v) noexcept
    {
        v = _mm_max_ps (v, _mm_movehl_ps (v, v));
        v = _mm_max_ss (v, _mm_shuffle_ps (v, v, 1));
        return _mm_cvtss_f32 (v);
    }

    // Plain copies; small enough that a library call would cost more than the copy.
    void copySamples (float* to, const float* from, int n) noexcept
    {
        int j = 0;
        for (; j + 4 <= n; j += 4)
            _mm_storeu_ps (to + j, _mm_loadu_ps (from + j));
        for (; j < n; ++j)
            to[j] = from[j];
    }

    int32_t advance (int32_t position, int n, int32_t length) noexcept
    {
        position += n;
        return position >= length ? position - length : position;
    }

    // The pre-delay over n samples: every output was written before the chunk,
    // so all reads go first and all writes after. False when the ring is too
    // short for that (or its positions coincide).
    bool runPreDelay (PreDelayLine& ring, const float* input, float* output, int n) noexcept
    {
        const int32_t length = ring.length;
        const int32_t read = ring.readIndex, write = ring.writeIndex;
        if (read < 0 || read >= length || write < 0 || write >= length)
            return false;
        const int32_t gap = read > write ? read - write : read - write + length;
        if (gap == length || n > length - gap)
            return false;

        float* const samples = ring.buffer.get();
        const int32_t from = advance (read, 1, length), to = advance (write, 1, length);
        const int firstRead = (int) (length - from) < n ? (int) (length - from) : n;
        copySamples (output, samples + from, firstRead);
        copySamples (output + firstRead, samples, n - firstRead);
        const int firstWrite = (int) (length - to) < n ? (int) (length - to) : n;
        copySamples (samples + to, input, firstWrite);
        copySamples (samples, input + firstWrite, n - firstWrite);

        ring.readIndex = advance (read, n, length);
        ring.writeIndex = advance (write, n, length);
        return true;
    }
} // namespace

Settings Settings::of (const ModulatedDelayVoice& voice) noexcept
{
    return { voice.phaseIncrement.load (relaxed), voice.depthPercent.load (relaxed),
             voice.minDelayOffsetMs.load (relaxed), voice.feedbackPercent.load (relaxed),
             voice.mixPercent.load (relaxed), voice.waveform.load (relaxed),
             voice.modulationType.load (relaxed), voice.invert.load (relaxed) };
}

bool modulate (const ModulatedDelayVoice& voice, const Settings& settings, int n, Modulation& out) noexcept
{
    const float increment = settings.phaseIncrement;
    // An increment below one entry per sample from a phase inside the table
    // never needs the tick's phase guard: one subtraction always wraps it.
    if (n < 1 || n > maxLength || ! voice.lfoEnabled || voice.unipolar != 1 || settings.invert
        || settings.modulationType != 2 || LfoWavetable::rowFor (settings.waveform, voice.bandLimited) != triangleRow
        || voice.lineLength < 2 || ! (increment >= 0.0f && increment < 1.0f)
        || ! (voice.phase >= 0.0f && voice.phase < 1024.0f))
        return false;

    alignas (16) float phases[maxLength];
    float phase = voice.phase;
    for (int j = 0; j < n; ++j)
    {
        phases[j] = phase;
        phase += increment;
        if (phase >= 1024.0f)
            phase -= 1024.0f;
    }
    const int padded = paddedLength (n);
    for (int j = n; j < padded; ++j)
        phases[j] = phases[n - 1];
    out.endPhase = phase;
    out.length = n;

    const __m128 one = _mm_set1_ps (1.0f), half = _mm_set1_ps (0.5f), zero = _mm_setzero_ps();
    const __m128 range = _mm_set1_ps (voice.maxDelayMs - voice.minDelayMs);
    const __m128d base = _mm_set1_pd ((double) voice.minDelayMs + (double) settings.offsetMs);
    const __m128d depth = _mm_set1_pd ((double) settings.depthPercent * 0.01);
    const __m128d milli = _mm_set1_pd (0.001), rate = _mm_set1_pd ((double) voice.sampleRate);
    const __m128 lineEnd = _mm_set1_ps ((float) voice.lineLength);
    const __m128 lastSample = _mm_set1_ps ((float) (voice.lineLength - 1));
    __m128 fewest = _mm_set1_ps (__builtin_huge_valf()), most = zero;

    for (int j = 0; j < padded; j += 4)
    {
        const __m128 at = _mm_load_ps (phases + j);
        const __m128i entry = _mm_cvttps_epi32 (at);
        const __m128 f = _mm_sub_ps (at, _mm_cvtepi32_ps (entry));
        const __m128 a = triangleAt (entry);
        const __m128 b = triangleAt (_mm_add_epi32 (entry, _mm_set1_epi32 (1)));
        __m128 lfo = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), a), _mm_mul_ps (f, b));
        lfo = _mm_add_ps (_mm_mul_ps (lfo, half), half);
        const __m128 sweep = _mm_mul_ps (range, lfo);

        const __m128 ms = inDouble (sweep, [&] (__m128d s) { return _mm_add_pd (base, _mm_mul_pd (s, depth)); });
        __m128 samples = inDouble (ms, [&] (__m128d d) { return _mm_mul_pd (_mm_mul_pd (d, milli), rate); });

        const __m128 nonNegative = _mm_cmpge_ps (samples, zero);
        const __m128 inside = _mm_and_ps (nonNegative, _mm_cmplt_ps (samples, lineEnd));
        samples = select (inside, samples, _mm_and_ps (nonNegative, lastSample));

        const __m128i whole = _mm_cvttps_epi32 (samples);
        _mm_store_si128 (reinterpret_cast<__m128i*> (out.whole + j), whole);
        _mm_store_ps (out.fraction + j, _mm_sub_ps (samples, _mm_cvtepi32_ps (whole)));
        _mm_store_ps (out.delayMs + j, ms);
        _mm_store_ps (out.delaySamples + j, samples);
        fewest = _mm_min_ps (fewest, samples);
        most = _mm_max_ps (most, samples);
    }
    // Truncation keeps the order, so the extremes of the whole parts follow.
    out.fewestWhole = (int32_t) lowest (fewest);
    out.mostWhole = (int32_t) highest (most);
    return true;
}

bool sameModulation (const ModulatedDelayVoice& a, const Settings& sa,
                     const ModulatedDelayVoice& b, const Settings& sb) noexcept
{
    return sameBits (a.phase, b.phase) && sameBits (sa.phaseIncrement, sb.phaseIncrement)
           && sameBits (sa.depthPercent, sb.depthPercent) && sameBits (sa.offsetMs, sb.offsetMs)
           && sameBits (a.minDelayMs, b.minDelayMs) && sameBits (a.maxDelayMs, b.maxDelayMs)
           && sa.waveform == sb.waveform && sa.modulationType == sb.modulationType && sa.invert == sb.invert
           && a.lfoEnabled == b.lfoEnabled && a.unipolar == b.unipolar && a.bandLimited == b.bandLimited
           && a.sampleRate == b.sampleRate && a.lineLength == b.lineLength;
}

int room (const ModulatedDelayVoice& voice) noexcept
{
    const int32_t left = voice.lineLength - voice.writeIndex;
    return left < maxLength ? (int) left : maxLength;
}

bool run (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const Settings& settings,
          const Modulation& modulation, const float* input, float* wet) noexcept
{
    const int n = modulation.length;
    const int32_t start = voice.writeIndex, length = voice.lineLength;
    // Each sample j reads `whole` and `whole` + 1 back from slot start + j: with
    // at least n back, both were written before the chunk.
    if (modulation.fewestWhole < n || start < 0 || start > length - n)
        return false;

    alignas (16) float dry[maxLength];
    if (! runPreDelay (preDelay, input, dry, n))
        return false;

    const int padded = paddedLength (n);
    alignas (16) float y0[maxLength], y1[maxLength];
    const float* const line = voice.line.get();
    if (start - modulation.mostWhole - 1 >= 0)
    {
        const float* const at = line + start;
        for (int j = 0; j < n; ++j)
        {
            const int32_t back = modulation.whole[j] - j;
            y0[j] = at[-back];
            y1[j] = at[-back - 1];
        }
    }
    else
    {
        for (int j = 0; j < n; ++j)
        {
            int32_t r = start + j - modulation.whole[j];
            if (r < 0)
                r += length;
            y0[j] = line[r];
            y1[j] = line[r == 0 ? length - 1 : r - 1];
        }
    }
    for (int j = n; j < padded; ++j)
        dry[j] = y0[j] = y1[j] = 0.0f;

    const auto feedbackGain = (float) ((double) settings.feedbackPercent * 0.01);
    const auto mixGain = (float) ((double) settings.mixPercent * 0.01);
    const __m128 one = _mm_set1_ps (1.0f), fb = _mm_set1_ps (feedbackGain), mix = _mm_set1_ps (mixGain);
    const __m128d dryGain = _mm_set1_pd (1.0 - (double) mixGain);

    alignas (16) float stored[maxLength];
    for (int j = 0; j < padded; j += 4)
    {
        const __m128 f = _mm_load_ps (modulation.fraction + j);
        const __m128 y = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), _mm_load_ps (y0 + j)),
                                     _mm_mul_ps (f, _mm_load_ps (y1 + j)));
        const __m128 x = _mm_load_ps (dry + j);

        const __m128 withFeedback = _mm_add_ps (x, _mm_mul_ps (fb, y));
        const __m128 dropFeedback = _mm_andnot_ps (isFinite (withFeedback), isFinite (x));
        _mm_store_ps (stored + j, select (dropFeedback, x, withFeedback));

        // x * (1 - mix) + y * mix, the product y * mix in float and the rest in double.
        const __m128 ySide = _mm_mul_ps (y, mix);
        const __m128d xLo = _mm_cvtps_pd (x), xHi = _mm_cvtps_pd (_mm_movehl_ps (x, x));
        const __m128d yLo = _mm_cvtps_pd (ySide), yHi = _mm_cvtps_pd (_mm_movehl_ps (ySide, ySide));
        const __m128 out = _mm_movelh_ps (_mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (xLo, dryGain), yLo)),
                                          _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (xHi, dryGain), yHi)));
        _mm_storeu_ps (wet + j, out);
    }
    copySamples (voice.line.get() + start, stored, n);

    const int last = n - 1;
    int32_t lastRead = start + last - modulation.whole[last];
    if (lastRead < 0)
        lastRead += length;
    voice.readIndex = lastRead + 1 == length ? 0 : lastRead + 1;
    voice.writeIndex = start + n == length ? 0 : start + n;
    voice.phase = modulation.endPhase;
    voice.delayMs = modulation.delayMs[last];
    voice.delaySamples = modulation.delaySamples[last];
    voice.feedbackGain.store (feedbackGain, relaxed);
    voice.mixGain.store (mixGain, relaxed);
    return true;
}

void runPerSample (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const float* input, float* wet, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        wet[j] = voice.tick (preDelay.process (input[j]));
}

} // namespace VoiceChunk
} // namespace tidewell
