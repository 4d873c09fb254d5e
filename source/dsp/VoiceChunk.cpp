// The chunk driver of the block kernel: plans, chunk bounds, the voice state
// around each vector pass, and the per-sample reference wherever a chunk is
// off the vector path. Built for the baseline instruction set; the vector
// passes come in through a VectorKernels table.

#include "dsp/VoiceChunk.h"

#include "dsp/PerSampleLoop.h"

#include <cstring>

namespace tidewell
{
namespace VoiceChunk
{
namespace
{
constexpr auto relaxed = ModulatedDelayVoice::relaxed;
constexpr int triangleRow = 2;
constexpr float smallestStep = 1.0f / 1048576.0f;
// The chunk bookkeeping is inlined into the drivers: as calls, their
// prologues and spills cost more than the checks themselves at short blocks.
#define TIDEWELL_DRIVER [[gnu::always_inline]] inline

// Chunks shorter than this cost more in set-up than the per-sample path.
constexpr int32_t shortestVectorChunk = 4;

static_assert (maxLength % 16 == 0, "the vector passes run over whole groups of up to sixteen");

bool sameBits (float a, float b) noexcept
{
    uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}

float floatFromBits (uint32_t bits) noexcept
{
    float v;
    std::memcpy (&v, &bits, sizeof v);
    return v;
}

int32_t smaller (int32_t a, int32_t b) noexcept { return a < b ? a : b; }

template <typename Gain>
void perSampleTo (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const float* input, float* plus, float* minus,
                  Gain&& gain, int n) noexcept
{
    if (plus != nullptr && minus != nullptr)
        perSample<true, true> (voice, preDelay, input, plus, minus, gain, n);
    else if (plus != nullptr)
        perSample<true, false> (voice, preDelay, input, plus, minus, gain, n);
    else if (minus != nullptr)
        perSample<false, true> (voice, preDelay, input, plus, minus, gain, n);
    else
        perSample<false, false> (voice, preDelay, input, plus, minus, gain, n);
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
                 // clamp never applies.
                 && ((double) voice.maxDelayMs + (double) now.offsetMs) * 0.001 * (double) voice.sampleRate
                        < 0.5 * (double) voice.lineLength;

    range = voice.maxDelayMs - voice.minDelayMs;
    baseMs = (double) voice.minDelayMs + (double) now.offsetMs;
    depth = (double) now.depthPercent * 0.01;
    rate = (double) voice.sampleRate;
    feedbackGain = (float) ((double) now.feedbackPercent * 0.01);
    mixGain = (float) ((double) now.mixPercent * 0.01);
    dryGain = 1.0 - (double) mixGain;
    // Under every FTZ/DAZ setting (the FTZ rule in VoiceChunk.h).
    fullyWet = mixGain == 1.0f;

    for (int b = 0; b < binadeCount; ++b)
    {
        const uint32_t biased = lowestBinade + (uint32_t) b;
        PhaseRunRule& rule = runs[b];
        rule.unit = (double) floatFromBits ((biased - 23u) << 23);
        rule.top = (double) floatFromBits ((biased + 1u) << 23);
        const double units = (double) increment / rule.unit;
        // Non-negative and below 2^44: truncation is the floor.
        const auto below = (double) (int64_t) units;
        rule.halfway = units - below == 0.5;
        rule.step = (units - below >= 0.5 ? below + 1.0 : below) * rule.unit;
        rule.stepFloat = (float) rule.step;
    }

    // The shortest delay of the sweep is the tick's at LFO value 0 (sweep,
    // depth and both roundings are monotonic), so a chunk no longer than its
    // whole samples only reads samples written before it.
    longestChunk = maxLength;
    if (vectorPath)
    {
        const auto shortest = (float) ((double) (float) baseMs * 0.001 * rate);
        const auto whole = (int32_t) shortest;
        vectorPath = whole >= shortestVectorChunk;
        if (vectorPath)
            longestChunk = smaller (whole, maxLength);
    }
}

bool sameConfiguration (const ModulatedDelayVoice& a, const Plan& pa, const ModulatedDelayVoice& b, const Plan& pb) noexcept
{
    return pa.settings.sameAs (pb.settings) && sameBits (a.minDelayMs, b.minDelayMs)
           && sameBits (a.maxDelayMs, b.maxDelayMs) && a.lfoEnabled == b.lfoEnabled && a.unipolar == b.unipolar
           && a.bandLimited == b.bandLimited && a.sampleRate == b.sampleRate && a.lineLength == b.lineLength;
}

void runPerSample (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const float* input, const Output& output, int n) noexcept
{
    const float g = output.gain;
    perSampleTo (
        voice, preDelay, input, output.plus, output.minus, [g] { return g; }, n);
}

namespace
{
// Where a voice's next chunk starts, read once per chunk: its line and ring
// slots, how many samples it may hold (1..maxLength) so that the line's
// writes do not wrap inside it and no ring slot is read after the chunk
// wrote it, and whether the ring's indices are as PreDelayLine keeps them,
// the read one slot after the write.
struct Window
{
    int32_t start, readAt, writeAt, room;
    bool inOrder;
};

TIDEWELL_DRIVER Window windowOf (const ModulatedDelayVoice& voice, const PreDelayLine& preDelay) noexcept
{
    const int32_t start = voice.writeIndex, length = voice.lineLength;
    const int32_t ringLength = preDelay.length, readIndex = preDelay.readIndex, writeIndex = preDelay.writeIndex;
    const int32_t readAt = readIndex + 1 >= ringLength ? 0 : readIndex + 1;
    const int32_t writeAt = writeIndex + 1 >= ringLength ? 0 : writeIndex + 1;
    // Unsigned, a negative index is out of range too.
    const auto below = [] (int32_t index, int32_t end) { return (uint32_t) index < (uint32_t) end; };
    const bool inOrder = below (start, length) && ringLength >= 2 && below (readIndex, ringLength)
                         && below (writeIndex, ringLength) && readAt == (writeAt + 1 == ringLength ? 0 : writeAt + 1);
    // Sample j reads ring slot readAt + j, which sample j + 1 writes: with
    // fewer samples than slots, every read comes before that write.
    const int32_t left = smaller (smaller (maxLength, length - start), ringLength - 1);
    return { start, readAt, writeAt, left < 1 ? 1 : left, inOrder };
}

// A chunk whose ring slots wrap runs on the plan's copy of them (Plan::ringCopy).
[[gnu::noinline]] void copyRingIn (const PreDelayLine& preDelay, const Chunk& c, int n, float* copy) noexcept
{
    const float* const ring = preDelay.buffer.get();
    const int32_t first = smaller (n, preDelay.length - c.readAt);
    std::memcpy (copy + 1, ring + c.readAt, sizeof (float) * (size_t) first);
    std::memcpy (copy + 1 + first, ring, sizeof (float) * (size_t) (n - first));
}

[[gnu::noinline]] void copyRingOut (PreDelayLine& preDelay, const Chunk& c, int n, const float* copy) noexcept
{
    float* const ring = preDelay.buffer.get();
    const int32_t first = smaller (n, preDelay.length - c.writeAt);
    std::memcpy (ring + c.writeAt, copy, sizeof (float) * (size_t) first);
    std::memcpy (ring, copy + first, sizeof (float) * (size_t) (n - first));
}

// Where a voice's chunks start, kept in registers across a block whose
// chunks all run in vector passes: the line slot and the ring slots the next
// chunk reads and writes. Checked once, when the block starts.
struct Cursor
{
    int32_t start, readAt, writeAt;
    int32_t lineLength, ringLength;
};

TIDEWELL_DRIVER bool cursorOf (const ModulatedDelayVoice& voice, const PreDelayLine& preDelay, Cursor& c) noexcept
{
    const Window w = windowOf (voice, preDelay);
    c = { w.start, w.readAt, w.writeAt, voice.lineLength, preDelay.length };
    return w.inOrder;
}

// The chunk at the cursor (openChunk says when one can run there).
TIDEWELL_DRIVER void chunkAt (const Cursor& at, ModulatedDelayVoice& voice, PreDelayLine& preDelay,
                              const Modulation& modulation, Plan& plan, Chunk& c) noexcept
{
    const int n = modulation.length;
    float* const ring = preDelay.buffer.get();
    float* const line = voice.line.get();
    const bool ringWraps = at.readAt > at.ringLength - n || at.writeAt > at.ringLength - n;
    c = { ring + at.readAt, ring + at.writeAt, line, line + at.start, at.lineLength, at.start, at.readAt, at.writeAt,
          at.start - modulation.mostWhole - 1 < 0, ringWraps };
    if (ringWraps)
    {
        copyRingIn (preDelay, c, n, plan.ringCopy);
        c.delayed = plan.ringCopy + 1;
        c.ringIn = plan.ringCopy;
    }
}

// Checks that the chunk can run in vector passes and describes it. False,
// with nothing changed but the plan's ring copy, when a read would need a
// sample written in the chunk or the line's writes would wrap inside it.
TIDEWELL_DRIVER bool openChunk (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const Window& w,
                                const Modulation& modulation, Plan& plan, Chunk& c) noexcept
{
    const int n = modulation.length;
    // Each sample j reads `whole` and `whole` + 1 back from slot start + j:
    // with at least n back, both were written before the chunk, and no chunk
    // is longer than the plan's shortest whole delay. Within the window's
    // room, a group can read its ring inputs and then write them.
    if (n > plan.longestChunk || ! w.inOrder || n > w.room)
        return false;

    chunkAt ({ w.start, w.readAt, w.writeAt, voice.lineLength, preDelay.length }, voice, preDelay, modulation, plan, c);
    return true;
}

// The voice and pre-delay state after the chunk, as the tick leaves it.
TIDEWELL_DRIVER void closeChunk (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const Plan& plan,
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

    if (! c.ringWraps)
    {
        preDelay.readIndex = c.readAt + last;
        preDelay.writeIndex = c.writeAt + last;
        return;
    }
    copyRingOut (preDelay, c, n, plan.ringCopy);
    const int32_t ringLength = preDelay.length, lastReadAt = c.readAt + last, lastWriteAt = c.writeAt + last;
    preDelay.readIndex = lastReadAt >= ringLength ? lastReadAt - ringLength : lastReadAt;
    preDelay.writeIndex = lastWriteAt >= ringLength ? lastWriteAt - ringLength : lastWriteAt;
}

// One chunk of one voice: the vector passes where they apply, the reference otherwise.
TIDEWELL_DRIVER void runChunk (const VectorKernels& kernels, Plan& plan, const Modulation* modulation,
                               const Window& w, ModulatedDelayVoice& voice, PreDelayLine& preDelay, const float* input,
                               const Output& output, int n) noexcept
{
    Chunk c;
    if (modulation != nullptr && openChunk (voice, preDelay, w, *modulation, plan, c))
    {
        kernels.run (c, plan, *modulation, output);
        closeChunk (voice, preDelay, plan, *modulation, c);
    }
    else
        runPerSample (voice, preDelay, input, output, n);
}
} // namespace

namespace
{
// One voice chunk by chunk, each chunk set up from the voice's state and its
// plan updated: every case, from sample `i` of the block on.
void runOneVoiceFrom (const VectorKernels& kernels, Plan& plan, ModulatedDelayVoice& voice, PreDelayLine& preDelay,
                      const std::atomic<float>& wetGain, float* io, float* minus, int i, int n) noexcept
{
    while (i < n)
    {
        plan.update (voice);
        const Window w = windowOf (voice, preDelay);
        const int len = (int) smaller (n - i, smaller (w.room, plan.longestChunk));
        const Output output { io + i, minus != nullptr ? minus + i : nullptr, wetGain.load() };
        Modulation modulation;
        const bool vector = kernels.modulate (plan, voice.phase, len, modulation);
        runChunk (kernels, plan, vector ? &modulation : nullptr, w, voice, preDelay, io + i, output, len);
        i += len;
    }
}

// Chunk by chunk, each one set up from the voices' state and its plan
// updated: every case, from sample `i` of the block on.
void runTwoVoicesFrom (const VectorKernels& kernels, Plans& plans, ModulatedDelayVoice& left,
                       PreDelayLine& preDelayLeft, ModulatedDelayVoice& right, PreDelayLine& preDelayRight,
                       const std::atomic<float>& wetGain, float* ch0, float* ch1, int i, int n) noexcept
{
    while (i < n)
    {
        const bool leftRemade = plans.left.update (left);
        const bool rightRemade = plans.right.update (right);
        if (leftRemade || rightRemade)
            plans.sameConfigurations = sameConfiguration (left, plans.left, right, plans.right);
        const Window wl = windowOf (left, preDelayLeft), wr = windowOf (right, preDelayRight);
        const int len = (int) smaller (n - i, smaller (smaller (wl.room, plans.left.longestChunk),
                                                       smaller (wr.room, plans.right.longestChunk)));

        Modulation leftStorage, rightStorage;
        const bool leftVector = kernels.modulate (plans.left, left.phase, len, leftStorage);
        // Voices in lock-step (after a rate change, while only this mode runs)
        // share one delay computation.
        const bool lockStep = leftVector && plans.sameConfigurations && sameBits (left.phase, right.phase);
        const bool rightVector = lockStep || kernels.modulate (plans.right, right.phase, len, rightStorage);
        const Modulation& leftModulation = leftStorage;
        const Modulation& rightModulation = lockStep ? leftStorage : rightStorage;

        const float g = wetGain.load();
        const Output toLeft { ch0 + i, nullptr, g }, toRight { nullptr, ch1 + i, g };
        Chunk a, b;
        // In or out of lock-step, two voices on the vector path share one pass.
        if (leftVector && rightVector && plans.left.fullyWet == plans.right.fullyWet
            && openChunk (left, preDelayLeft, wl, leftModulation, plans.left, a)
            && openChunk (right, preDelayRight, wr, rightModulation, plans.right, b))
        {
            kernels.runPair (a, plans.left, leftModulation, toLeft, b, plans.right, rightModulation, toRight);
            closeChunk (left, preDelayLeft, plans.left, leftModulation, a);
            closeChunk (right, preDelayRight, plans.right, rightModulation, b);
        }
        else
        {
            runChunk (kernels, plans.left, leftVector ? &leftModulation : nullptr, wl, left, preDelayLeft, ch0 + i,
                      toLeft, len);
            // The left chunk moved nothing of the right voice's.
            runChunk (kernels, plans.right, rightVector ? &rightModulation : nullptr, wr, right, preDelayRight,
                      ch1 + i, toRight, len);
        }
        i += len;
    }
}

TIDEWELL_DRIVER int32_t wrapped (int32_t index, int32_t length) noexcept
{
    return index >= length ? index - length : index;
}

// After a chunk: its ring copy back, and the cursor past it.
TIDEWELL_DRIVER void advance (Cursor& at, PreDelayLine& preDelay, const Plan& plan, const Chunk& c, int n) noexcept
{
    if (c.ringWraps)
        copyRingOut (preDelay, c, n, plan.ringCopy);
    at.start = wrapped (at.start + n, at.lineLength);
    at.readAt = wrapped (at.readAt + n, at.ringLength);
    at.writeAt = wrapped (at.writeAt + n, at.ringLength);
}

// What the voice keeps of the last chunk run: its last sample's whole delay
// and the voice state after it.
struct Ending
{
    int32_t lastWhole;
    float phase, delayMs, delaySamples;

    static Ending of (const Modulation& m) noexcept
    {
        return { m.whole[m.length - 1], m.endPhase, m.lastDelayMs, m.lastDelaySamples };
    }
};

// The voice and pre-delay state the tick leaves after the block's last chunk.
TIDEWELL_DRIVER void leave (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const Plan& plan, const Cursor& at,
                            const Ending& end) noexcept
{
    const int32_t lastSlot = at.start == 0 ? at.lineLength - 1 : at.start - 1;
    int32_t lastRead = lastSlot - end.lastWhole;
    if (lastRead < 0)
        lastRead += at.lineLength;
    voice.readIndex = lastRead + 1 == at.lineLength ? 0 : lastRead + 1;
    voice.writeIndex = at.start;
    voice.phase = end.phase;
    voice.delayMs = end.delayMs;
    voice.delaySamples = end.delaySamples;
    voice.feedbackGain.store (plan.feedbackGain, relaxed);
    voice.mixGain.store (plan.mixGain, relaxed);
    preDelay.readIndex = at.readAt == 0 ? at.ringLength - 1 : at.readAt - 1;
    preDelay.writeIndex = at.writeAt == 0 ? at.ringLength - 1 : at.writeAt - 1;
}
} // namespace

void runOneVoice (const VectorKernels& kernels, Plan& plan, ModulatedDelayVoice& voice, PreDelayLine& preDelay,
                  const std::atomic<float>& wetGain, float* io, float* minus, int n) noexcept
{
    // As runTwoVoices below, for one voice.
    plan.update (voice);
    Cursor at;
    if (! plan.vectorPath || ! cursorOf (voice, preDelay, at))
        return runOneVoiceFrom (kernels, plan, voice, preDelay, wetGain, io, minus, 0, n);

    const int32_t longest = smaller (plan.longestChunk, at.ringLength - 1);
    Modulation modulation;
    Ending end { 0, voice.phase, 0.0f, 0.0f };
    int i = 0;
    for (;;)
    {
        const int len = (int) smaller (smaller (n - i, longest), at.lineLength - at.start);
        if (! kernels.modulate (plan, end.phase, len, modulation))
            break;
        Chunk c;
        chunkAt (at, voice, preDelay, modulation, plan, c);
        kernels.run (c, plan, modulation, Output { io + i, minus != nullptr ? minus + i : nullptr, wetGain.load() });
        i += len;
        // The last chunk leaves the voice's state itself.
        if (i == n)
            return closeChunk (voice, preDelay, plan, modulation, c);
        advance (at, preDelay, plan, c, len);
        end = Ending::of (modulation);
    }
    if (i > 0)
        leave (voice, preDelay, plan, at, end);
    if (i < n)
        runOneVoiceFrom (kernels, plan, voice, preDelay, wetGain, io, minus, i, n);
}

void runTwoVoices (const VectorKernels& kernels, Plans& plans, ModulatedDelayVoice& left, PreDelayLine& preDelayLeft,
                   ModulatedDelayVoice& right, PreDelayLine& preDelayRight, const std::atomic<float>& wetGain,
                   float* ch0, float* ch1, int n) noexcept
{
    // The settings once per block, and the voices' positions checked once:
    // while every chunk runs in one pair pass, the positions stay here and
    // reach the voices when the block ends.
    const bool leftRemade = plans.left.update (left);
    const bool rightRemade = plans.right.update (right);
    if (leftRemade || rightRemade)
        plans.sameConfigurations = sameConfiguration (left, plans.left, right, plans.right);
    Cursor l, r;
    const Plan& pl = plans.left;
    const Plan& pr = plans.right;
    if (! (pl.vectorPath && pr.vectorPath && pl.fullyWet == pr.fullyWet && cursorOf (left, preDelayLeft, l)
           && cursorOf (right, preDelayRight, r)))
        return runTwoVoicesFrom (kernels, plans, left, preDelayLeft, right, preDelayRight, wetGain, ch0, ch1, 0, n);

    // The ring's slots: with fewer samples than slots, every read comes before its write.
    const int32_t longest = smaller (smaller (pl.longestChunk, pr.longestChunk), smaller (l.ringLength, r.ringLength) - 1);
    Modulation leftStorage, rightStorage;
    Ending endLeft { 0, left.phase, 0.0f, 0.0f }, endRight { 0, right.phase, 0.0f, 0.0f };
    int i = 0;
    for (;;)
    {
        const int len = (int) smaller (smaller (n - i, longest), smaller (l.lineLength - l.start, r.lineLength - r.start));
        const bool leftVector = kernels.modulate (pl, endLeft.phase, len, leftStorage);
        const bool lockStep = leftVector && plans.sameConfigurations && sameBits (endLeft.phase, endRight.phase);
        if (! leftVector || ! (lockStep || kernels.modulate (pr, endRight.phase, len, rightStorage)))
            break;
        const Modulation& ml = leftStorage;
        const Modulation& mr = lockStep ? leftStorage : rightStorage;

        Chunk a, b;
        chunkAt (l, left, preDelayLeft, ml, plans.left, a);
        chunkAt (r, right, preDelayRight, mr, plans.right, b);
        const float g = wetGain.load();
        kernels.runPair (a, pl, ml, Output { ch0 + i, nullptr, g }, b, pr, mr, Output { nullptr, ch1 + i, g });
        i += len;
        // The last chunk leaves the voices' state itself.
        if (i == n)
        {
            closeChunk (left, preDelayLeft, pl, ml, a);
            closeChunk (right, preDelayRight, pr, mr, b);
            return;
        }
        advance (l, preDelayLeft, pl, a, len);
        advance (r, preDelayRight, pr, b, len);
        endLeft = Ending::of (ml);
        endRight = Ending::of (mr);
    }
    if (i > 0)
    {
        leave (left, preDelayLeft, pl, l, endLeft);
        leave (right, preDelayRight, pr, r, endRight);
    }
    if (i < n)
        runTwoVoicesFrom (kernels, plans, left, preDelayLeft, right, preDelayRight, wetGain, ch0, ch1, i, n);
}

} // namespace VoiceChunk
} // namespace tidewell
