#pragma once

// The first vector pass of a chunk: the delay of every sample, as the tick
// derives it from the LFO phase. Written once over a lane set L (LanesSse2 or
// LanesAvx2) and compiled in each instruction-set unit; internal linkage.

#include "dsp/VoiceChunk.h"

#include <cstring>

namespace tidewell
{
namespace VoiceChunk
{
namespace
{
constexpr float smallestStep = 1.0f / 1048576.0f;

// The tick's phase step. Inside the vector path's contract (increment in
// [0, 1), phase in [0, 1024)) the tick's guard never fires.
TIDEWELL_LANE float nextPhase (float phase, float increment) noexcept
{
    phase += increment;
    if (phase >= 1024.0f)
        phase -= 1024.0f;
    return phase;
}

template <typename L>
TIDEWELL_LANE int paddedLength (int n) noexcept
{
    return (n + L::width - 1) & ~(L::width - 1);
}

// A run of phases p0 + j * step (the phase-run rule in VoiceChunk.h), or
// none, in which case `phases` holds the n phases one by one.
struct PhaseRun
{
    bool linear;
    float step;
};

PhaseRun phaseRun (const Plan& plan, float start, float increment, int n, float* phases) noexcept
{
    // A phase of at least 2^-20 below 1024 is a normal float, so its binade
    // follows from its exponent bits; the plan holds each binade's rule.
    if (start > 0.0f)
    {
        uint32_t bits;
        std::memcpy (&bits, &start, sizeof bits);
        const Plan::PhaseRunRule& rule = plan.runs[(bits >> 23) - Plan::lowestBinade];
        if (! rule.halfway && (double) start + (double) (n - 1) * rule.step + (double) increment + rule.unit < rule.top)
            return { true, rule.stepFloat };
    }

    float phase = start;
    for (int j = 0; j < n; ++j)
    {
        phases[j] = phase;
        phase = nextPhase (phase, increment);
    }
    return { false, 0.0f };
}

template <typename L>
bool modulateLanes (const Plan& plan, float phase, int n, Modulation& out) noexcept
{
    using F = typename L::F;
    using I = typename L::I;
    const float increment = plan.settings.phaseIncrement;
    if (! plan.vectorPath || n < 1 || n > maxLength || ! (phase == 0.0f || (phase >= smallestStep && phase < 1024.0f)))
        return false;

    // Whole groups of a run take their phases in registers; the phases of
    // anything else, and of a last partial group, come from `phases`,
    // padded with the last one so the padding leaves the extremes alone.
    alignas (64) float phases[maxLength];
    const PhaseRun run = phaseRun (plan, phase, increment, n, phases);
    const int fullGroups = run.linear ? n & ~(L::width - 1) : 0;
    if (run.linear)
        for (int j = fullGroups; j < n; ++j)
            phases[j] = phase + (float) j * run.step;
    for (int j = n; j < paddedLength<L> (n); ++j)
        phases[j] = phases[n - 1];
    out.endPhase = nextPhase (run.linear ? phase + (float) (n - 1) * run.step : phases[n - 1], increment);
    out.length = n;

    const F one = L::set1 (1.0f), half = L::set1 (0.5f);
    const I entryOne = L::set1i (1), c256 = L::set1i (256);
    const F range = L::set1 (plan.range);
    const double baseMs = plan.baseMs, depth = plan.depth;
    const typename L::D base = L::set1d (baseMs), k = L::set1d (depth);
    const typename L::D milli = L::set1d (0.001), rate = L::set1d (plan.rate);
    F most = L::set1 (-__builtin_huge_valf());
    F sweep = L::zero(), samples = L::zero();

    const auto group = [&](int j, F at) __attribute__ ((always_inline))
    {
        const I entry = L::truncate (at);
        const F f = L::sub (at, L::toFloat (entry));

        // The triangle row in steps of 1/256: 256 - |((i + 256) mod 1024) - 512|;
        // the next entry is one step up where t < 0 and one step down elsewhere.
        const I t = L::subi (L::andi (L::addi (entry, c256), L::set1i (1023)), L::set1i (512));
        const I sign = L::signOf (t);
        const I here = L::subi (c256, L::subi (L::xori (t, sign), sign));
        const I next = L::subi (L::subi (here, entryOne), L::addi (sign, sign));

        // (1 - f) * a + f * b on the entries scaled by 256 is exact scaling of the
        // tick's sum, and v * 0.5 folds with 1/256 into one exact product.
        const F sum = L::add (L::mul (L::sub (one, f), L::toFloat (here)), L::mul (f, L::toFloat (next)));
        const F lfo = L::add (L::mul (sum, L::set1 (1.0f / 512.0f)), half);
        sweep = L::mul (range, lfo);

        // delayMs rounded to float, then delayMs * 0.001 * rate, both in double.
        const auto delayInSamples = [&] (typename L::D s) {
            const typename L::D ms = L::throughFloat (L::addd (base, L::muld (s, k)));
            return L::muld (L::muld (ms, milli), rate);
        };
        const typename L::Doubles s = L::toDoubles (sweep);
        samples = L::fromDoubles (delayInSamples (s.lo), delayInSamples (s.hi));

        const I whole = L::truncate (samples);
        L::storei (out.whole + j, whole);
        L::store (out.fraction + j, L::sub (samples, L::toFloat (whole)));
        most = L::max (most, samples);
    };

    // Run phases as the tick's float steps give them: p0 + (float) j * step.
    const F p0 = L::set1 (phase), step = L::set1 (run.step);
    F index = L::iota();
    int j = 0;
    for (; j < fullGroups; j += L::width)
    {
        group (j, L::add (p0, L::mul (index, step)));
        index = L::add (index, L::set1 ((float) L::width));
    }
    for (; j < paddedLength<L> (n); j += L::width)
        group (j, L::load (phases + j));

    alignas (64) float lanes[L::width];
    const int lastLane = (n - 1) & (L::width - 1);
    L::store (lanes, sweep);
    out.lastDelayMs = (float) (baseMs + (double) lanes[lastLane] * depth);
    L::store (lanes, samples);
    out.lastDelaySamples = lanes[lastLane];
    // Truncation keeps the order, so the longest whole delay follows.
    out.mostWhole = (int32_t) L::highest (most);
    return true;
}
} // namespace
} // namespace VoiceChunk
} // namespace tidewell
