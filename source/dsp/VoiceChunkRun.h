#pragma once

// The second vector pass of a chunk: the line reads, the voice's arithmetic,
// the line and ring writes and the mix into the channels, for one voice or
// two in one loop. Written once over a lane set L and compiled in each
// instruction-set unit; internal linkage.

#include "dsp/VoiceChunk.h"

#include <type_traits>

namespace tidewell
{
namespace VoiceChunk
{
namespace
{
template <typename L>
struct Gains
{
    typename L::F feedback, mix, zero, one;
    typename L::D dry;

    explicit Gains (const Plan& plan) noexcept
        : feedback (L::set1 (plan.feedbackGain)), mix (L::set1 (plan.mixGain)), zero (L::zero()),
          one (L::set1 (1.0f)), dry (L::set1d (plan.dryGain))
    {
    }
};

// One group of samples through the voice: the value stored into the line
// and the voice's output.
template <typename L>
struct Group
{
    typename L::F stored, wet;
};

template <typename L, bool FullyWet>
TIDEWELL_LANE Group<L> voiceGroup (typename L::F x, typename L::F y0, typename L::F y1, typename L::F f,
                                   const Gains<L>& g) noexcept
{
    using F = typename L::F;
    const F y = L::add (L::mul (L::sub (g.one, f), y0), L::mul (f, y1));

    // A feedback term that alone makes the stored value non-finite is
    // dropped; only a group with a non-finite value needs the test.
    F stored = L::add (x, L::mul (g.feedback, y));
    const typename L::M finite = L::finite (stored);
    if (! L::all (finite))
        stored = L::select (L::maskAndNot (finite, L::finite (x)), x, stored);

    if constexpr (FullyWet)
    {
        // x * (1 - 1) + y * 1 in double equals x * 0 + y in float, y being
        // the rounded sum above (the FTZ rule in VoiceChunk.h).
        return { stored, L::add (L::mul (x, g.zero), y) };
    }
    else
    {
        // x * (1 - mix) + y * mix: the product y * mix in float, the rest in double.
        const typename L::Doubles xd = L::toDoubles (x), yd = L::toDoubles (L::mul (y, g.mix));
        return { stored, L::fromDoubles (L::addd (L::muld (xd.lo, g.dry), yd.lo), L::addd (L::muld (xd.hi, g.dry), yd.hi)) };
    }
}

// The tick's read positions, wrapping around the line. Inline: a call in
// the group loops would push their pointers out of registers.
TIDEWELL_LANE void gatherWrapping (const float* line, int32_t length, int32_t slot, const int32_t* whole, int count,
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

// How a group's reads lie without wrapping: its delays all one whole number
// (two runs of neighbours), two neighbouring ones (three runs, lane by lane
// the right two), or anything else (a gather). lo is the smaller delay.
enum class Spread
{
    same,
    adjacent,
    scattered
};

template <typename L>
struct Reads
{
    Spread spread;
    int32_t lo;
    typename L::M later; // adjacent: the lanes whose delay is lo + 1
};

template <typename L>
TIDEWELL_LANE Reads<L> readsOf (const Modulation& m, int j) noexcept
{
    const typename L::I w = L::loadi (m.whole + j);
    const int32_t first = m.whole[j];
    Reads<L> r { Spread::same, first, {} };
    // With masked loads one delay is only the adjacent case without lanes at
    // lo + 1, and no read can stray: test for it alone.
    if (! L::maskedLoads && L::allEqual (w, first))
        return r;
    const int32_t last = m.whole[j + L::width - 1];
    r.lo = first < last ? first : last;
    r.spread = L::withinOne (w, r.lo, r.later) ? Spread::adjacent : Spread::scattered;
    return r;
}

// Sample k of the group at j reads slots[j + k - whole] and the one before.
template <typename L>
TIDEWELL_LANE void readAs (const Reads<L>& r, const float* slots, const Modulation& m, int j, typename L::F& y0,
                           typename L::F& y1) noexcept
{
    const float* const at = slots + j - r.lo;
    if (! L::maskedLoads && r.spread == Spread::same)
    {
        y0 = L::loadu (at);
        y1 = L::loadu (at - 1);
    }
    else if (r.spread == Spread::adjacent)
        L::readAdjacent (at, r.later, y0, y1);
    else
        L::gather (slots + j, m.whole + j, y0, y1);
}

template <typename L>
TIDEWELL_LANE void readNear (const float* slots, const Modulation& m, int j, typename L::F& y0, typename L::F& y1) noexcept
{
    readAs<L> (readsOf<L> (m, j), slots, m, j, y0, y1);
}

template <typename L>
TIDEWELL_LANE void readGroup (const Chunk& c, const Modulation& m, int j, typename L::F& y0, typename L::F& y1) noexcept
{
    if (! c.readsWrap)
        return readNear<L> (c.slots, m, j, y0, y1);
    alignas (64) float a[L::width], b[L::width];
    gatherWrapping (c.line, c.length, c.start + j, m.whole + j, L::width, a, b);
    y0 = L::load (a);
    y1 = L::load (b);
}

// The last, partial group through lane copies, so nothing outside the
// chunk is read or written. The chunk and the gains come by value: taken by
// reference, they would be stored to memory for every chunk, not only for
// the few with a partial group.
template <typename L, bool Plus, bool Minus, bool FullyWet>
[[gnu::noinline]] void runTail (const Chunk c, const Modulation& m, const Gains<L> gains, const Output& output) noexcept
{
    using F = typename L::F;
    const int n = m.length, whole = n & ~(L::width - 1), count = n - whole;
    if (count == 0)
        return;
    const float* const input = Plus ? output.plus : output.minus;
    alignas (64) float x[L::width] = {}, in[L::width] = {}, y0[L::width] = {}, y1[L::width] = {};
    alignas (64) float mixedPlus[L::width], mixedMinus[L::width], stored[L::width];
    for (int k = 0; k < count; ++k)
    {
        x[k] = c.delayed[whole + k];
        in[k] = input[whole + k];
    }
    for (int k = 0; k < count; ++k)
        c.ringIn[whole + k] = in[k];
    gatherWrapping (c.line, c.length, c.start + whole, m.whole + whole, count, y0, y1);

    const Group<L> g = voiceGroup<L, FullyWet> (L::load (x), L::load (y0), L::load (y1), L::load (m.fraction + whole), gains);
    L::store (stored, g.stored);
    const F scaled = L::mul (L::set1 (output.gain), g.wet);
    L::store (mixedPlus, L::add (L::load (in), scaled));
    L::store (mixedMinus, L::sub (L::load (in), scaled));
    for (int k = 0; k < count; ++k)
    {
        c.slots[whole + k] = stored[k];
        if constexpr (Plus)
            output.plus[whole + k] = mixedPlus[k];
        if constexpr (Minus)
            output.minus[whole + k] = mixedMinus[k];
    }
}

// In place: the input is output.plus when Plus, output.minus otherwise;
// and each ring read one slot after its write, so fewer pointers stay live.
// MayWrap as for runPairGroups below.
template <typename L, bool Plus, bool Minus, bool FullyWet, bool MayWrap>
void runGroups (const Chunk& c, const Modulation& m, const Gains<L>& gains, const Output& output) noexcept
{
    using F = typename L::F;
    float* const io = Plus ? output.plus : output.minus;
    float* const copy = output.minus;
    float* const ring = c.ringIn;
    float* const slots = c.slots;
    const F gain = L::set1 (output.gain);

    const int whole = m.length & ~(L::width - 1);
    for (int j = 0; j < whole; j += L::width)
    {
        const F x = L::loadu (ring + j + 1);
        const F in = L::loadu (io + j);
        L::storeu (ring + j, in);

        F y0, y1;
        if constexpr (MayWrap)
            readGroup<L> (c, m, j, y0, y1);
        else
            readNear<L> (slots, m, j, y0, y1);

        const Group<L> g = voiceGroup<L, FullyWet> (x, y0, y1, L::load (m.fraction + j), gains);
        L::storeu (slots + j, g.stored);
        const F scaled = L::mul (gain, g.wet);
        if constexpr (Plus)
            L::storeu (io + j, L::add (in, scaled));
        if constexpr (Plus && Minus)
            L::storeu (copy + j, L::sub (in, scaled));
        if constexpr (! Plus && Minus)
            L::storeu (io + j, L::sub (in, scaled));
    }
    if ((m.length & (L::width - 1)) != 0)
        runTail<L, Plus, Minus, FullyWet> (c, m, gains, output);
}

template <typename L, bool FullyWet, bool MayWrap>
void runGroupsTo (const Chunk& c, const Modulation& m, const Gains<L>& gains, const Output& output) noexcept
{
    if (output.plus != nullptr && output.minus != nullptr)
        runGroups<L, true, true, FullyWet, MayWrap> (c, m, gains, output);
    else if (output.plus != nullptr)
        runGroups<L, true, false, FullyWet, MayWrap> (c, m, gains, output);
    else
        runGroups<L, false, true, FullyWet, MayWrap> (c, m, gains, output);
}

template <typename L, bool FullyWet>
void runGroupsTo (const Chunk& c, const Modulation& m, const Gains<L>& gains, const Output& output) noexcept
{
    if (c.readsWrap)
        runGroupsTo<L, FullyWet, true> (c, m, gains, output);
    else
        runGroupsTo<L, FullyWet, false> (c, m, gains, output);
}

template <typename L>
void runLanes (const Chunk& chunk, const Plan& plan, const Modulation& modulation, const Output& output) noexcept
{
    const Gains<L> gains (plan);
    if (plan.fullyWet)
        runGroupsTo<L, true> (chunk, modulation, gains, output);
    else
        runGroupsTo<L, false> (chunk, modulation, gains, output);
}

// Two voices, A added into a.plus and B subtracted into b.minus, in place.
// Shared: one modulation and one line position for both (voices in
// lock-step), so a group's read check is made once. MayWrap: a read may
// wrap around a line; without, the loop needs no more of the chunks than
// their slots, which leaves registers for the pointers it walks.
template <typename L, bool FullyWet, bool Shared, bool MayWrap>
void runPairGroups (const Chunk& a, const Modulation& ma, const Gains<L>& gainsA, const Output& outA,
                    const Chunk& b, const Modulation& mb, const Gains<L>& gainsB, const Output& outB) noexcept
{
    using F = typename L::F;
    float* const ioA = outA.plus;
    float* const ioB = outB.minus;
    float* const ringA = a.ringIn;
    float* const ringB = b.ringIn;
    float* const slotsA = a.slots;
    float* const slotsB = b.slots;
    const F gain = L::set1 (outA.gain), gainB = L::set1 (outB.gain);
    const int whole = ma.length & ~(L::width - 1);
    for (int j = 0; j < whole; j += L::width)
    {
        const F xa = L::loadu (ringA + j + 1), xb = L::loadu (ringB + j + 1);
        const F ina = L::loadu (ioA + j), inb = L::loadu (ioB + j);
        L::storeu (ringA + j, ina);
        L::storeu (ringB + j, inb);

        F ya0, ya1, yb0, yb1;
        if constexpr (! MayWrap && Shared)
        {
            const Reads<L> r = readsOf<L> (ma, j);
            readAs<L> (r, slotsA, ma, j, ya0, ya1);
            readAs<L> (r, slotsB, ma, j, yb0, yb1);
        }
        else if constexpr (! MayWrap)
        {
            readNear<L> (slotsA, ma, j, ya0, ya1);
            readNear<L> (slotsB, mb, j, yb0, yb1);
        }
        else if constexpr (Shared)
        {
            if (! a.readsWrap)
            {
                const Reads<L> r = readsOf<L> (ma, j);
                readAs<L> (r, slotsA, ma, j, ya0, ya1);
                readAs<L> (r, slotsB, ma, j, yb0, yb1);
            }
            else
            {
                readGroup<L> (a, ma, j, ya0, ya1);
                readGroup<L> (b, ma, j, yb0, yb1);
            }
        }
        else
        {
            readGroup<L> (a, ma, j, ya0, ya1);
            readGroup<L> (b, mb, j, yb0, yb1);
        }

        const F fa = L::load (ma.fraction + j);
        const F fb = Shared ? fa : L::load (mb.fraction + j);
        const Group<L> ga = voiceGroup<L, FullyWet> (xa, ya0, ya1, fa, gainsA);
        const Group<L> gb = voiceGroup<L, FullyWet> (xb, yb0, yb1, fb, gainsB);
        L::storeu (slotsA + j, ga.stored);
        L::storeu (slotsB + j, gb.stored);
        L::storeu (ioA + j, L::add (ina, L::mul (gain, ga.wet)));
        L::storeu (ioB + j, L::sub (inb, L::mul (gainB, gb.wet)));
    }
    if ((ma.length & (L::width - 1)) != 0)
    {
        runTail<L, true, false, FullyWet> (a, ma, gainsA, outA);
        runTail<L, false, true, FullyWet> (b, mb, gainsB, outB);
    }
}

template <typename L>
void runPairLanes (const Chunk& a, const Plan& planA, const Modulation& ma, const Output& outA, const Chunk& b,
                   const Plan& planB, const Modulation& mb, const Output& outB) noexcept
{
    const Gains<L> gainsA (planA), gainsB (planB);
    const bool shared = &ma == &mb && a.readsWrap == b.readsWrap;
    const bool mayWrap = a.readsWrap || b.readsWrap;
    const auto run = [&] (auto fullyWet, auto sharing, auto wrapping) {
        runPairGroups<L, decltype (fullyWet)::value, decltype (sharing)::value, decltype (wrapping)::value> (
            a, ma, gainsA, outA, b, mb, gainsB, outB);
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (planA.fullyWet)
    {
        if (shared)
            mayWrap ? run (Yes {}, Yes {}, Yes {}) : run (Yes {}, Yes {}, No {});
        else
            mayWrap ? run (Yes {}, No {}, Yes {}) : run (Yes {}, No {}, No {});
    }
    else
    {
        if (shared)
            mayWrap ? run (No {}, Yes {}, Yes {}) : run (No {}, Yes {}, No {});
        else
            mayWrap ? run (No {}, No {}, Yes {}) : run (No {}, No {}, No {});
    }
}
} // namespace
} // namespace VoiceChunk
} // namespace tidewell
