#pragma once

// Four float lanes on SSE2: the vocabulary the vector passes are written in
// (VoiceModulation.h, VoiceChunkRun.h). LanesAvx2.h gives the same names eight
// lanes wide. Internal linkage throughout: each instruction-set unit keeps
// its own copy (see VoiceChunk.h).

#include <emmintrin.h>

#include <cstdint>

#define TIDEWELL_LANE __attribute__ ((always_inline)) inline

namespace tidewell
{
namespace
{
struct LanesSse2
{
    static constexpr bool maskedLoads = false;
    static constexpr int width = 4;
    using F = __m128;
    using I = __m128i;
    // A lane mask: all ones or all zeros in each lane.
    using M = F;
    using D = __m128d;
    // The lanes as doubles, lower and upper half.
    struct Doubles
    {
        D lo, hi;
    };

    static TIDEWELL_LANE F load (const float* p) noexcept { return _mm_load_ps (p); }
    static TIDEWELL_LANE F loadu (const float* p) noexcept { return _mm_loadu_ps (p); }
    static TIDEWELL_LANE void store (float* p, F v) noexcept { _mm_store_ps (p, v); }
    static TIDEWELL_LANE void storeu (float* p, F v) noexcept { _mm_storeu_ps (p, v); }
    static TIDEWELL_LANE I loadi (const int32_t* p) noexcept { return _mm_load_si128 (reinterpret_cast<const __m128i*> (p)); }
    static TIDEWELL_LANE void storei (int32_t* p, I v) noexcept { _mm_store_si128 (reinterpret_cast<__m128i*> (p), v); }

    static TIDEWELL_LANE F set1 (float v) noexcept { return _mm_set1_ps (v); }
    static TIDEWELL_LANE I set1i (int32_t v) noexcept { return _mm_set1_epi32 (v); }
    static TIDEWELL_LANE D set1d (double v) noexcept { return _mm_set1_pd (v); }
    static TIDEWELL_LANE F zero() noexcept { return _mm_setzero_ps(); }
    static TIDEWELL_LANE F iota() noexcept { return _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f); }
    static TIDEWELL_LANE I iotai() noexcept { return _mm_setr_epi32 (0, 1, 2, 3); }

    static TIDEWELL_LANE F add (F a, F b) noexcept { return _mm_add_ps (a, b); }
    static TIDEWELL_LANE F sub (F a, F b) noexcept { return _mm_sub_ps (a, b); }
    static TIDEWELL_LANE F mul (F a, F b) noexcept { return _mm_mul_ps (a, b); }
    static TIDEWELL_LANE F min (F a, F b) noexcept { return _mm_min_ps (a, b); }
    static TIDEWELL_LANE F max (F a, F b) noexcept { return _mm_max_ps (a, b); }
    static TIDEWELL_LANE F bitAnd (F a, F b) noexcept { return _mm_and_ps (a, b); }
    static TIDEWELL_LANE F bitOr (F a, F b) noexcept { return _mm_or_ps (a, b); }
    static TIDEWELL_LANE F andNot (F a, F b) noexcept { return _mm_andnot_ps (a, b); }
    static TIDEWELL_LANE M less (F a, F b) noexcept { return _mm_cmplt_ps (a, b); }
    static TIDEWELL_LANE bool all (M mask) noexcept { return _mm_movemask_ps (mask) == 0xf; }
    static TIDEWELL_LANE M maskAndNot (M a, M b) noexcept { return andNot (a, b); }
    static TIDEWELL_LANE F select (M mask, F whenSet, F otherwise) noexcept
    {
        return bitOr (bitAnd (mask, whenSet), andNot (mask, otherwise));
    }
    static TIDEWELL_LANE M finite (F v) noexcept
    {
        return less (bitAnd (v, asFloat (set1i (0x7fffffff))), set1 (__builtin_huge_valf()));
    }

    static TIDEWELL_LANE I truncate (F v) noexcept { return _mm_cvttps_epi32 (v); }
    static TIDEWELL_LANE F toFloat (I v) noexcept { return _mm_cvtepi32_ps (v); }
    static TIDEWELL_LANE F asFloat (I v) noexcept { return _mm_castsi128_ps (v); }
    static TIDEWELL_LANE I addi (I a, I b) noexcept { return _mm_add_epi32 (a, b); }
    static TIDEWELL_LANE I subi (I a, I b) noexcept { return _mm_sub_epi32 (a, b); }
    static TIDEWELL_LANE I andi (I a, I b) noexcept { return _mm_and_si128 (a, b); }
    static TIDEWELL_LANE I xori (I a, I b) noexcept { return _mm_xor_si128 (a, b); }
    static TIDEWELL_LANE I signOf (I a) noexcept { return _mm_srai_epi32 (a, 31); }
    static TIDEWELL_LANE bool allEqual (I a, int32_t b) noexcept
    {
        return _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (a, _mm_set1_epi32 (b)))) == 0xf;
    }
    // Whether every lane is lo or lo + 1; `above` marks those that are lo + 1.
    static TIDEWELL_LANE bool withinOne (I a, int32_t lo, M& above) noexcept
    {
        const I high = _mm_cmpeq_epi32 (a, _mm_set1_epi32 (lo + 1));
        above = _mm_castsi128_ps (high);
        return _mm_movemask_ps (_mm_castsi128_ps (_mm_or_si128 (_mm_cmpeq_epi32 (a, _mm_set1_epi32 (lo)), high))) == 0xf;
    }

    // Lanes not in `later` read at[k] and at[k - 1], those in it at[k - 1]
    // and at[k - 2]; some lane is in it, so every load lies within what the
    // group may read.
    static TIDEWELL_LANE void readAdjacent (const float* at, M later, F& y0, F& y1) noexcept
    {
        const F middle = loadu (at - 1);
        y0 = select (later, middle, loadu (at));
        y1 = select (later, loadu (at - 2), middle);
    }

    static TIDEWELL_LANE Doubles toDoubles (F v) noexcept { return { _mm_cvtps_pd (v), _mm_cvtps_pd (_mm_movehl_ps (v, v)) }; }
    static TIDEWELL_LANE F fromDoubles (D lo, D hi) noexcept { return _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi)); }
    // Rounded to float and widened again.
    static TIDEWELL_LANE D throughFloat (D v) noexcept { return _mm_cvtps_pd (_mm_cvtpd_ps (v)); }
    static TIDEWELL_LANE D addd (D a, D b) noexcept { return _mm_add_pd (a, b); }
    static TIDEWELL_LANE D muld (D a, D b) noexcept { return _mm_mul_pd (a, b); }

    // Lane k reads base[k - whole[k]] into y0 and the sample before it into y1.
    static TIDEWELL_LANE void gather (const float* base, const int32_t* whole, F& y0, F& y1) noexcept
    {
        const float* const a = base - whole[0];
        const float* const b = base + 1 - whole[1];
        const float* const c = base + 2 - whole[2];
        const float* const e = base + 3 - whole[3];
        y0 = _mm_setr_ps (a[0], b[0], c[0], e[0]);
        y1 = _mm_setr_ps (a[-1], b[-1], c[-1], e[-1]);
    }

    static TIDEWELL_LANE float highest (F v) noexcept
    {
        v = _mm_max_ps (v, _mm_movehl_ps (v, v));
        return _mm_cvtss_f32 (_mm_max_ss (v, _mm_shuffle_ps (v, v, 1)));
    }
};
} // namespace
} // namespace tidewell
