#pragma once

// Four float lanes on NEON (AArch64's Advanced SIMD, always present there),
// the same names as LanesSse2.h. Only for aarch64 units (VoiceChunkNeon.cpp).
// Where NEON's own instruction treats a NaN or a signed zero otherwise than
// SSE2's (fmin, fmax, and fcvtzs beyond the int32 range), the SSE2 rule is
// written out, so that every lane computes what the reference does; the
// passes never truncate a value outside the int32 range (VoiceChunk.h).

#include <arm_neon.h>

#include <cstdint>

#ifndef __aarch64__
#error "LanesNeon.h is for aarch64 units"
#endif

#define TIDEWELL_LANE __attribute__ ((always_inline)) inline

namespace tidewell
{
namespace
{
struct LanesNeon
{
    static constexpr bool maskedLoads = false;
    static constexpr int width = 4;
    using F = float32x4_t;
    using I = int32x4_t;
    // A lane mask: all ones or all zeros in each lane.
    using M = uint32x4_t;
    using D = float64x2_t;
    // The lanes as doubles, lower and upper half.
    struct Doubles
    {
        D lo, hi;
    };

    static TIDEWELL_LANE F load (const float* p) noexcept { return vld1q_f32 (p); }
    static TIDEWELL_LANE F loadu (const float* p) noexcept { return vld1q_f32 (p); }
    static TIDEWELL_LANE void store (float* p, F v) noexcept { vst1q_f32 (p, v); }
    static TIDEWELL_LANE void storeu (float* p, F v) noexcept { vst1q_f32 (p, v); }
    static TIDEWELL_LANE I loadi (const int32_t* p) noexcept { return vld1q_s32 (p); }
    static TIDEWELL_LANE void storei (int32_t* p, I v) noexcept { vst1q_s32 (p, v); }

    static TIDEWELL_LANE F set1 (float v) noexcept { return vdupq_n_f32 (v); }
    static TIDEWELL_LANE I set1i (int32_t v) noexcept { return vdupq_n_s32 (v); }
    static TIDEWELL_LANE D set1d (double v) noexcept { return vdupq_n_f64 (v); }
    static TIDEWELL_LANE F zero() noexcept { return vdupq_n_f32 (0.0f); }
    static TIDEWELL_LANE F iota() noexcept
    {
        constexpr float lanes[width] = { 0.0f, 1.0f, 2.0f, 3.0f };
        return vld1q_f32 (lanes);
    }
    static TIDEWELL_LANE I iotai() noexcept
    {
        constexpr int32_t lanes[width] = { 0, 1, 2, 3 };
        return vld1q_s32 (lanes);
    }

    static TIDEWELL_LANE F add (F a, F b) noexcept { return vaddq_f32 (a, b); }
    static TIDEWELL_LANE F sub (F a, F b) noexcept { return vsubq_f32 (a, b); }
    static TIDEWELL_LANE F mul (F a, F b) noexcept { return vmulq_f32 (a, b); }
    // SSE2's a < b ? a : b and a > b ? a : b: b when either is NaN, and b
    // for two zeros of either sign.
    static TIDEWELL_LANE F min (F a, F b) noexcept { return vbslq_f32 (vcltq_f32 (a, b), a, b); }
    static TIDEWELL_LANE F max (F a, F b) noexcept { return vbslq_f32 (vcgtq_f32 (a, b), a, b); }
    static TIDEWELL_LANE F bitAnd (F a, F b) noexcept { return vreinterpretq_f32_u32 (vandq_u32 (bits (a), bits (b))); }
    static TIDEWELL_LANE F bitOr (F a, F b) noexcept { return vreinterpretq_f32_u32 (vorrq_u32 (bits (a), bits (b))); }
    // ~a & b, as SSE2's andnot.
    static TIDEWELL_LANE F andNot (F a, F b) noexcept { return vreinterpretq_f32_u32 (vbicq_u32 (bits (b), bits (a))); }
    static TIDEWELL_LANE M less (F a, F b) noexcept { return vcltq_f32 (a, b); }
    static TIDEWELL_LANE bool all (M mask) noexcept { return vminvq_u32 (mask) == 0xffffffffu; }
    static TIDEWELL_LANE M maskAndNot (M a, M b) noexcept { return vbicq_u32 (b, a); }
    static TIDEWELL_LANE F select (M mask, F whenSet, F otherwise) noexcept { return vbslq_f32 (mask, whenSet, otherwise); }
    // |v| < infinity: false for infinities and NaN.
    static TIDEWELL_LANE M finite (F v) noexcept { return vcaltq_f32 (v, vdupq_n_f32 (__builtin_huge_valf())); }

    static TIDEWELL_LANE I truncate (F v) noexcept { return vcvtq_s32_f32 (v); }
    static TIDEWELL_LANE F toFloat (I v) noexcept { return vcvtq_f32_s32 (v); }
    static TIDEWELL_LANE F asFloat (I v) noexcept { return vreinterpretq_f32_s32 (v); }
    static TIDEWELL_LANE I addi (I a, I b) noexcept { return vaddq_s32 (a, b); }
    static TIDEWELL_LANE I subi (I a, I b) noexcept { return vsubq_s32 (a, b); }
    static TIDEWELL_LANE I andi (I a, I b) noexcept { return vandq_s32 (a, b); }
    static TIDEWELL_LANE I xori (I a, I b) noexcept { return veorq_s32 (a, b); }
    static TIDEWELL_LANE I signOf (I a) noexcept { return vshrq_n_s32 (a, 31); }
    static TIDEWELL_LANE bool allEqual (I a, int32_t b) noexcept { return all (vceqq_s32 (a, vdupq_n_s32 (b))); }
    // Whether every lane is lo or lo + 1; `above` marks those that are lo + 1.
    static TIDEWELL_LANE bool withinOne (I a, int32_t lo, M& above) noexcept
    {
        above = vceqq_s32 (a, vdupq_n_s32 (lo + 1));
        return all (vorrq_u32 (vceqq_s32 (a, vdupq_n_s32 (lo)), above));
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

    static TIDEWELL_LANE Doubles toDoubles (F v) noexcept { return { vcvt_f64_f32 (vget_low_f32 (v)), vcvt_high_f64_f32 (v) }; }
    static TIDEWELL_LANE F fromDoubles (D lo, D hi) noexcept { return vcvt_high_f32_f64 (vcvt_f32_f64 (lo), hi); }
    // Rounded to float and widened again.
    static TIDEWELL_LANE D throughFloat (D v) noexcept { return vcvt_f64_f32 (vcvt_f32_f64 (v)); }
    static TIDEWELL_LANE D addd (D a, D b) noexcept { return vaddq_f64 (a, b); }
    static TIDEWELL_LANE D muld (D a, D b) noexcept { return vmulq_f64 (a, b); }

    // Lane k reads base[k - whole[k]] into y0 and the sample before it into y1.
    static TIDEWELL_LANE void gather (const float* base, const int32_t* whole, F& y0, F& y1) noexcept
    {
        const float* const a = base - whole[0];
        const float* const b = base + 1 - whole[1];
        const float* const c = base + 2 - whole[2];
        const float* const e = base + 3 - whole[3];
        y0 = vld1q_lane_f32 (e, vld1q_lane_f32 (c, vld1q_lane_f32 (b, vld1q_dup_f32 (a), 1), 2), 3);
        y1 = vld1q_lane_f32 (e - 1, vld1q_lane_f32 (c - 1, vld1q_lane_f32 (b - 1, vld1q_dup_f32 (a - 1), 1), 2), 3);
    }

    // SSE2's reduction, in its order: lanes 0 and 2, 1 and 3, then the two.
    static TIDEWELL_LANE float highest (F v) noexcept
    {
        v = max (v, vcombine_f32 (vget_high_f32 (v), vget_high_f32 (v)));
        const float a = vgetq_lane_f32 (v, 0), b = vgetq_lane_f32 (v, 1);
        return a > b ? a : b;
    }

private:
    static TIDEWELL_LANE uint32x4_t bits (F v) noexcept { return vreinterpretq_u32_f32 (v); }
};
} // namespace
} // namespace tidewell
