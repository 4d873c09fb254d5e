/*
 * Performs the lane operations sixteen at a time on 512-bit registers, again through stateless
 * static wrappers. Comparisons here produce a 16-bit integer with one bit per lane rather than a
 * vector, so mask logic is integer arithmetic and a mask cannot go through bitAnd or andNot. Those
 * bits steer select and the masked load in readAdjacent, while gather covers offsets that differ
 * by more than one. Double-precision work runs as two halves of eight lanes.
 */
#pragma once

// Sixteen float lanes on AVX-512 (F, DQ, BW, VL), the same names as
// LanesSse2.h; lane masks live in the opmask registers. Only for the unit
// compiled for AVX-512 (VoiceChunkAvx512.cpp).

// GCC 12's AVX-512 header makes its undefined vectors from themselves, which
// its own uninitialised-use check then reports; the check stays on for our code.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <cstdint>

#if ! defined(__AVX512F__) || ! defined(__AVX512DQ__)
#error "LanesAvx512.h needs a unit compiled for AVX-512"
#endif

#define TIDEWELL_LANE __attribute__ ((always_inline)) inline

namespace tidewell
{
namespace
{
struct LanesAvx512
{
    // True because readAdjacent suppresses the reads of unselected lanes two samples back, so it
    // accepts an empty mask.
    static constexpr bool maskedLoads = true;
    static constexpr int width = 16;
    using F = __m512;
    using I = __m512i;
    using D = __m512d;
    using M = __mmask16;
    struct Doubles
    {
        D lo, hi;
    };

    // Unaligned throughout, as in LanesAvx2.h.
    static TIDEWELL_LANE F load (const float* p) noexcept { return _mm512_loadu_ps (p); }
    static TIDEWELL_LANE F loadu (const float* p) noexcept { return _mm512_loadu_ps (p); }
    static TIDEWELL_LANE void store (float* p, F v) noexcept { _mm512_storeu_ps (p, v); }
    static TIDEWELL_LANE void storeu (float* p, F v) noexcept { _mm512_storeu_ps (p, v); }
    static TIDEWELL_LANE I loadi (const int32_t* p) noexcept { return _mm512_loadu_si512 (p); }
    static TIDEWELL_LANE void storei (int32_t* p, I v) noexcept { _mm512_storeu_si512 (p, v); }

    static TIDEWELL_LANE F set1 (float v) noexcept { return _mm512_set1_ps (v); }
    static TIDEWELL_LANE I set1i (int32_t v) noexcept { return _mm512_set1_epi32 (v); }
    static TIDEWELL_LANE D set1d (double v) noexcept { return _mm512_set1_pd (v); }
    static TIDEWELL_LANE F zero() noexcept { return _mm512_setzero_ps(); }
    static TIDEWELL_LANE F iota() noexcept
    {
        return _mm512_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f,
                               14.0f, 15.0f);
    }
    static TIDEWELL_LANE I iotai() noexcept
    {
        return _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }

    static TIDEWELL_LANE F add (F a, F b) noexcept { return _mm512_add_ps (a, b); }
    static TIDEWELL_LANE F sub (F a, F b) noexcept { return _mm512_sub_ps (a, b); }
    static TIDEWELL_LANE F mul (F a, F b) noexcept { return _mm512_mul_ps (a, b); }
    static TIDEWELL_LANE F min (F a, F b) noexcept { return _mm512_min_ps (a, b); }
    static TIDEWELL_LANE F max (F a, F b) noexcept { return _mm512_max_ps (a, b); }
    // The float forms of the bitwise operations belong to AVX512DQ, as do the fpclass test and the
    // 32x8 insert and extract below, so F alone is not enough for this unit.
    static TIDEWELL_LANE F bitAnd (F a, F b) noexcept { return _mm512_and_ps (a, b); }
    static TIDEWELL_LANE F bitOr (F a, F b) noexcept { return _mm512_or_ps (a, b); }
    static TIDEWELL_LANE F andNot (F a, F b) noexcept { return _mm512_andnot_ps (a, b); }
    static TIDEWELL_LANE M less (F a, F b) noexcept { return _mm512_cmp_ps_mask (a, b, _CMP_LT_OS); }
    static TIDEWELL_LANE bool all (M mask) noexcept { return mask == 0xffff; }
    // ~a is computed as an int with its upper bits set; b is zero-extended, so the AND clears them
    // again. For a = 0x00ff and b = 0x0fff the result is 0x0f00.
    static TIDEWELL_LANE M maskAndNot (M a, M b) noexcept { return (M) (~a & b); }
    static TIDEWELL_LANE F select (M mask, F whenSet, F otherwise) noexcept
    {
        return _mm512_mask_blend_ps (mask, otherwise, whenSet);
    }
    // Neither an infinity nor a NaN (the classes 0x01 | 0x08 | 0x10 | 0x80).
    static TIDEWELL_LANE M finite (F v) noexcept { return (M) ~_mm512_fpclass_ps_mask (v, 0x99); }

    // Rounds toward zero, so -2.7 becomes -2; a NaN or a value beyond the int32 range gives
    // 0x80000000.
    static TIDEWELL_LANE I truncate (F v) noexcept { return _mm512_cvttps_epi32 (v); }
    static TIDEWELL_LANE F toFloat (I v) noexcept { return _mm512_cvtepi32_ps (v); }
    static TIDEWELL_LANE F asFloat (I v) noexcept { return _mm512_castsi512_ps (v); }
    static TIDEWELL_LANE I addi (I a, I b) noexcept { return _mm512_add_epi32 (a, b); }
    static TIDEWELL_LANE I subi (I a, I b) noexcept { return _mm512_sub_epi32 (a, b); }
    static TIDEWELL_LANE I andi (I a, I b) noexcept { return _mm512_and_si512 (a, b); }
    static TIDEWELL_LANE I xori (I a, I b) noexcept { return _mm512_xor_si512 (a, b); }
    static TIDEWELL_LANE I signOf (I a) noexcept { return _mm512_srai_epi32 (a, 31); }
    static TIDEWELL_LANE bool allEqual (I a, int32_t b) noexcept
    {
        return _mm512_cmpneq_epi32_mask (a, _mm512_set1_epi32 (b)) == 0;
    }
    static TIDEWELL_LANE bool withinOne (I a, int32_t lo, M& above) noexcept
    {
        // Marks every lane unequal to lo, which means lo + 1 only when the function returns true;
        // after false the mask says no more than "not lo".
        above = _mm512_cmpneq_epi32_mask (a, _mm512_set1_epi32 (lo));
        // The unsigned comparison checks both ends at once: with lo = 10, lanes of 10 and 11 give
        // 0 and 1 and pass, while 12 gives 2 and 9 wraps to 4294967295, so both fail.
        return _mm512_cmpgt_epu32_mask (_mm512_sub_epi32 (a, _mm512_set1_epi32 (lo)), _mm512_set1_epi32 (1)) == 0;
    }

    // As in LanesSse2.h, but `later` may be empty: the loads two back are
    // masked to its lanes, which suppresses the others' reads.
    static TIDEWELL_LANE void readAdjacent (const float* at, M later, F& y0, F& y1) noexcept
    {
        const F middle = _mm512_loadu_ps (at - 1);
        y0 = _mm512_mask_mov_ps (_mm512_loadu_ps (at), later, middle);
        // Lanes outside later keep middle, which is at[k - 1]. With an empty mask the lowest
        // element read is at[-1], where a full load would reach at[-2].
        y1 = _mm512_mask_loadu_ps (middle, later, at - 2);
    }

    static TIDEWELL_LANE Doubles toDoubles (F v) noexcept
    {
        return { _mm512_cvtps_pd (_mm512_castps512_ps256 (v)), _mm512_cvtps_pd (_mm512_extractf32x8_ps (v, 1)) };
    }
    static TIDEWELL_LANE F fromDoubles (D lo, D hi) noexcept
    {
        return _mm512_insertf32x8 (_mm512_castps256_ps512 (_mm512_cvtpd_ps (lo)), _mm512_cvtpd_ps (hi), 1);
    }
    static TIDEWELL_LANE D throughFloat (D v) noexcept { return _mm512_cvtps_pd (_mm512_cvtpd_ps (v)); }
    static TIDEWELL_LANE D addd (D a, D b) noexcept { return _mm512_add_pd (a, b); }
    static TIDEWELL_LANE D muld (D a, D b) noexcept { return _mm512_mul_pd (a, b); }

    static TIDEWELL_LANE void gather (const float* base, const int32_t* whole, F& y0, F& y1) noexcept
    {
        // Each lane steps back by its own count: lane 12 with whole[12] = 20 reads base[-8] and
        // base[-9]. All sixteen entries of whole are loaded, so they must be readable.
        const __m512i offsets = _mm512_sub_epi32 (iotai(), loadi (whole));
        // The 512-bit gather takes the offsets before the base pointer, the reverse of the AVX2
        // intrinsic.
        y0 = _mm512_i32gather_ps (offsets, base, 4);
        y1 = _mm512_i32gather_ps (offsets, base - 1, 4);
    }

    static TIDEWELL_LANE float highest (F v) noexcept
    {
        // Folds sixteen lanes to eight, four, two and one, comparing the lower half with the upper
        // each time. As these max instructions return their second operand when either is NaN, a
        // NaN in v may or may not reach the result.
        const __m256 h8 = _mm256_max_ps (_mm512_castps512_ps256 (v), _mm512_extractf32x8_ps (v, 1));
        __m128 h = _mm_max_ps (_mm256_castps256_ps128 (h8), _mm256_extractf128_ps (h8, 1));
        h = _mm_max_ps (h, _mm_movehl_ps (h, h));
        return _mm_cvtss_f32 (_mm_max_ss (h, _mm_shuffle_ps (h, h, 1)));
    }
};
} // namespace
} // namespace tidewell
