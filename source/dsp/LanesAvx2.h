#pragma once

// Eight float lanes on AVX2, the same names as LanesSse2.h. Only for the unit
// compiled with -mavx2 (VoiceChunkAvx2.cpp).

#include <immintrin.h>

#include <cstdint>

#ifndef __AVX2__
#error "LanesAvx2.h needs a unit compiled for AVX2"
#endif

// Forced inlining keeps these small wrappers from becoming calls, even in unoptimised builds. The
// other lane headers define the same macro, which the preprocessor accepts only while the
// definitions stay identical, so change them together.
#define TIDEWELL_LANE __attribute__ ((always_inline)) inline

namespace tidewell
{
namespace
{
struct LanesAvx2
{
    // False because readAdjacent here loads from at - 2 for the whole vector, so its mask must
    // have at least one lane set.
    static constexpr bool maskedLoads = false;
    static constexpr int width = 8;
    using F = __m256;
    using I = __m256i;
    // A lane mask: all ones or all zeros in each lane.
    using M = F;
    using D = __m256d;
    struct Doubles
    {
        D lo, hi;
    };

    // Unaligned even where the data is aligned: some toolchains cannot
    // align stack arrays to 32 bytes, and on aligned data it costs nothing.
    static TIDEWELL_LANE F load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static TIDEWELL_LANE F loadu (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static TIDEWELL_LANE void store (float* p, F v) noexcept { _mm256_storeu_ps (p, v); }
    static TIDEWELL_LANE void storeu (float* p, F v) noexcept { _mm256_storeu_ps (p, v); }
    static TIDEWELL_LANE I loadi (const int32_t* p) noexcept { return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p)); }
    static TIDEWELL_LANE void storei (int32_t* p, I v) noexcept { _mm256_storeu_si256 (reinterpret_cast<__m256i*> (p), v); }

    static TIDEWELL_LANE F set1 (float v) noexcept { return _mm256_set1_ps (v); }
    static TIDEWELL_LANE I set1i (int32_t v) noexcept { return _mm256_set1_epi32 (v); }
    static TIDEWELL_LANE D set1d (double v) noexcept { return _mm256_set1_pd (v); }
    static TIDEWELL_LANE F zero() noexcept { return _mm256_setzero_ps(); }
    static TIDEWELL_LANE F iota() noexcept { return _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f); }
    static TIDEWELL_LANE I iotai() noexcept { return _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7); }

    static TIDEWELL_LANE F add (F a, F b) noexcept { return _mm256_add_ps (a, b); }
    static TIDEWELL_LANE F sub (F a, F b) noexcept { return _mm256_sub_ps (a, b); }
    static TIDEWELL_LANE F mul (F a, F b) noexcept { return _mm256_mul_ps (a, b); }
    // When either operand is NaN, or both are zeros, the result is b, so the operand order
    // matters: min (NaN, 1) is 1 but min (1, NaN) is NaN. The same holds for max.
    static TIDEWELL_LANE F min (F a, F b) noexcept { return _mm256_min_ps (a, b); }
    static TIDEWELL_LANE F max (F a, F b) noexcept { return _mm256_max_ps (a, b); }
    static TIDEWELL_LANE F bitAnd (F a, F b) noexcept { return _mm256_and_ps (a, b); }
    static TIDEWELL_LANE F bitOr (F a, F b) noexcept { return _mm256_or_ps (a, b); }
    static TIDEWELL_LANE F andNot (F a, F b) noexcept { return _mm256_andnot_ps (a, b); }
    // Ordered and signalling, as SSE2's cmpltps.
    static TIDEWELL_LANE M less (F a, F b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OS); }
    static TIDEWELL_LANE bool all (M mask) noexcept { return _mm256_movemask_ps (mask) == 0xff; }
    static TIDEWELL_LANE M maskAndNot (M a, M b) noexcept { return andNot (a, b); }
    static TIDEWELL_LANE F select (M mask, F whenSet, F otherwise) noexcept
    {
        // blendv takes the value for clear lanes first and looks only at each mask lane's sign
        // bit, whereas the SSE2 select uses every bit; the two agree as long as each mask lane is
        // uniform.
        return _mm256_blendv_ps (otherwise, whenSet, mask);
    }
    static TIDEWELL_LANE M finite (F v) noexcept
    {
        // Clearing the sign bit folds minus infinity onto plus infinity, which is not less than
        // itself, and a NaN fails the ordered comparison.
        return less (bitAnd (v, asFloat (set1i (0x7fffffff))), set1 (__builtin_huge_valf()));
    }

    static TIDEWELL_LANE I truncate (F v) noexcept { return _mm256_cvttps_epi32 (v); }
    static TIDEWELL_LANE F toFloat (I v) noexcept { return _mm256_cvtepi32_ps (v); }
    static TIDEWELL_LANE F asFloat (I v) noexcept { return _mm256_castsi256_ps (v); }
    static TIDEWELL_LANE I addi (I a, I b) noexcept { return _mm256_add_epi32 (a, b); }
    static TIDEWELL_LANE I subi (I a, I b) noexcept { return _mm256_sub_epi32 (a, b); }
    static TIDEWELL_LANE I andi (I a, I b) noexcept { return _mm256_and_si256 (a, b); }
    static TIDEWELL_LANE I xori (I a, I b) noexcept { return _mm256_xor_si256 (a, b); }
    static TIDEWELL_LANE I signOf (I a) noexcept { return _mm256_srai_epi32 (a, 31); }
    static TIDEWELL_LANE bool allEqual (I a, int32_t b) noexcept
    {
        return _mm256_movemask_ps (_mm256_castsi256_ps (_mm256_cmpeq_epi32 (a, _mm256_set1_epi32 (b)))) == 0xff;
    }
    // Whether every lane is lo or lo + 1; `above` marks those that are lo + 1.
    static TIDEWELL_LANE bool withinOne (I a, int32_t lo, M& above) noexcept
    {
        const I high = _mm256_cmpeq_epi32 (a, _mm256_set1_epi32 (lo + 1));
        above = _mm256_castsi256_ps (high);
        return _mm256_movemask_ps (_mm256_castsi256_ps (_mm256_or_si256 (_mm256_cmpeq_epi32 (a, _mm256_set1_epi32 (lo)), high))) == 0xff;
    }

    // Lanes not in `later` read at[k] and at[k - 1], those in it at[k - 1]
    // and at[k - 2]; some lane is in it, so every load lies within what the
    // group may read.
    static TIDEWELL_LANE void readAdjacent (const float* at, M later, F& y0, F& y1) noexcept
    {
        // If at is base - lo and later marks the lanes whose offset is lo + 1, this yields what
        // gather would, from three contiguous loads.
        const F middle = loadu (at - 1);
        y0 = select (later, middle, loadu (at));
        y1 = select (later, loadu (at - 2), middle);
    }

    static TIDEWELL_LANE Doubles toDoubles (F v) noexcept
    {
        return { _mm256_cvtps_pd (_mm256_castps256_ps128 (v)), _mm256_cvtps_pd (_mm256_extractf128_ps (v, 1)) };
    }
    static TIDEWELL_LANE F fromDoubles (D lo, D hi) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (lo)), _mm256_cvtpd_ps (hi), 1);
    }
    // Drops the precision a float cannot hold, so a double calculation continues from the value a
    // float variable would have kept.
    static TIDEWELL_LANE D throughFloat (D v) noexcept { return _mm256_cvtps_pd (_mm256_cvtpd_ps (v)); }
    static TIDEWELL_LANE D addd (D a, D b) noexcept { return _mm256_add_pd (a, b); }
    static TIDEWELL_LANE D muld (D a, D b) noexcept { return _mm256_mul_pd (a, b); }

    static TIDEWELL_LANE void gather (const float* base, const int32_t* whole, F& y0, F& y1) noexcept
    {
        // Lane 3 with whole[3] = 10 gets offset -7, so y0 takes base[-7] and y1 takes base[-8].
        // The scale of 4 below is the size of a float in bytes.
        const __m256i offsets = _mm256_sub_epi32 (iotai(), loadi (whole));
        y0 = _mm256_i32gather_ps (base, offsets, 4);
        y1 = _mm256_i32gather_ps (base - 1, offsets, 4);
    }

    static TIDEWELL_LANE float highest (F v) noexcept
    {
        // Halves the candidates at each step: {1, 5, 2, 0, 3, 4, 9, 7} becomes {3, 5, 9, 7}, then
        // 9 and 7, then 9.
        __m128 h = _mm_max_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1));
        h = _mm_max_ps (h, _mm_movehl_ps (h, h));
        return _mm_cvtss_f32 (_mm_max_ss (h, _mm_shuffle_ps (h, h, 1)));
    }
};
} // namespace
} // namespace tidewell
