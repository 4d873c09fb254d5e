#pragma once

#include "dsp/ModulatedDelayVoice.h"
#include "dsp/PreDelayLine.h"

#include <emmintrin.h>

#include <atomic>
#include <cstdint>

namespace tidewell
{

// A block kernel for one pre-delayed voice, bit for bit the same as running
// PreDelayLine::process and ModulatedDelayVoice::tick sample by sample and
// mixing the result into the channels the way the engine's routines do.
//
// A block is cut into chunks of at most maxLength samples. For each chunk the
// voice's settings and the wet gain are read once; when they lie on the
// engine's path (triangle, unipolar, type 2, depth 0..100 %, an increment below
// one entry per sample) and every read of the chunk lands on a line sample
// written before it, the chunk runs in two vector passes: the delay of every
// sample, then the reads, the line and ring writes and the outputs. Anything
// else is left to the per-sample reference: the caller falls back to it when
// modulate() or run() says no.
namespace VoiceChunk
{
    constexpr int maxLength = 32;

    // The voice settings a chunk reads, taken once at its start: eight 32-bit
    // words with no padding, so two vector compares tell whether they changed.
    struct alignas (16) Settings
    {
        float phaseIncrement;
        float depthPercent;
        float offsetMs;
        float feedbackPercent;
        float mixPercent;
        int32_t waveform;
        int32_t modulationType;
        int32_t invert;   // 0 or 1

        static Settings of (const ModulatedDelayVoice& voice) noexcept
        {
            constexpr auto relaxed = ModulatedDelayVoice::relaxed;
            return { voice.phaseIncrement.load (relaxed), voice.depthPercent.load (relaxed),
                     voice.minDelayOffsetMs.load (relaxed), voice.feedbackPercent.load (relaxed),
                     voice.mixPercent.load (relaxed), voice.waveform.load (relaxed),
                     voice.modulationType.load (relaxed), voice.invert.load (relaxed) ? 1 : 0 };
        }

        // Bit for bit (so -0 differs from +0, and a NaN is never the same).
        bool sameAs (const Settings& o) const noexcept
        {
            const auto* a = reinterpret_cast<const __m128i*> (this);
            const auto* b = reinterpret_cast<const __m128i*> (&o);
            const __m128i same = _mm_and_si128 (_mm_cmpeq_epi32 (_mm_load_si128 (a), _mm_load_si128 (b)),
                                                _mm_cmpeq_epi32 (_mm_load_si128 (a + 1), _mm_load_si128 (b + 1)));
            return _mm_movemask_epi8 (same) == 0xffff;
        }
    };
    static_assert (sizeof (Settings) == 32, "Settings compares as two vectors of four words");

    // What chunks with unchanged settings share: the settings it was made for,
    // whether they lie on the vector path, and what follows from them. A block
    // keeps one per voice and remakes it whenever a chunk reads other settings.
    struct Plan
    {
        Settings settings {};
        bool made = false;
        bool vectorPath = false;
        bool fullyWet = false;
        float range = 0.0f;
        float feedbackGain = 0.0f;
        float mixGain = 0.0f;
        double baseMs = 0.0;
        double depth = 0.0;
        double rate = 0.0;
        double dryGain = 0.0;

        // Takes the settings read for the next chunk; true when the plan was remade.
        bool update (const ModulatedDelayVoice& voice, const Settings& now) noexcept
        {
            if (made && settings.sameAs (now))
                return false;
            remake (voice, now);
            return true;
        }

        void remake (const ModulatedDelayVoice& voice, const Settings& now) noexcept;
    };

    // Per-sample delays of one chunk, whole samples and fraction, as the
    // reference tick derives them, plus the voice state that follows the chunk.
    struct Modulation
    {
        alignas (16) int32_t whole[maxLength];
        alignas (16) float fraction[maxLength];
        float endPhase;
        float lastDelayMs;
        float lastDelaySamples;
        int32_t fewestWhole;
        int32_t mostWhole;
        int length;
    };

    // Where a voice's output goes: plus[j] = input[j] + gain * wet[j] and
    // minus[j] = input[j] - gain * wet[j]; either may be null, and plus may be
    // the input itself.
    struct Output
    {
        float* plus;
        float* minus;
        float gain;
    };

    // The delays of the next `n` (1..maxLength) samples of `voice`. False, with
    // `out` unspecified, when the voice is off the vector path.
    bool modulate (const ModulatedDelayVoice& voice, const Plan& plan, int n, Modulation& out) noexcept;

    // True when `b`, at the phase of `a`, would compute exactly the delays `a`
    // computes: the same plan settings and the same fields that only prepare()
    // writes. So within a block it changes only when a plan is remade; with
    // equal phases too, the voices are in lock-step.
    bool sameConfiguration (const ModulatedDelayVoice& a, const Plan& pa, const ModulatedDelayVoice& b, const Plan& pb) noexcept;

    // Samples the next chunk may hold so that neither the voice's line nor the
    // pre-delay ring wraps inside it (1..maxLength).
    int room (const ModulatedDelayVoice& voice, const PreDelayLine& preDelay) noexcept;

    // Runs `modulation.length` samples of `input` through `preDelay` and
    // `voice` into `output`, in place: `input` is output.plus, or output.minus
    // when there is no plus. False, with nothing changed, when a read would
    // need a sample written in the chunk, a ring would wrap, or the output is
    // not in place.
    bool run (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const Plan& plan,
              const Modulation& modulation, const float* input, const Output& output) noexcept;

    // Two voices in lock-step through one shared modulation: voice A's output
    // added (outputA.plus), voice B's subtracted (outputB.minus), as the stereo
    // routine mixes them, both in place (outputA.plus is inputA, outputB.minus
    // is inputB). False, with nothing changed, when the two do not sit
    // at the same line position or either could not run alone.
    bool runPair (ModulatedDelayVoice& voiceA, PreDelayLine& preDelayA, const Plan& planA, const float* inputA,
                  const Output& outputA, ModulatedDelayVoice& voiceB, PreDelayLine& preDelayB, const Plan& planB,
                  const float* inputB, const Output& outputB, const Modulation& modulation) noexcept;

    // The reference, sample by sample.
    void runPerSample (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const float* input,
                       const Output& output, int n) noexcept;

    // A whole block through one voice, chunk by chunk: channel `io` gets its
    // wet signal added; `minus`, when given, gets io's input minus the wet
    // signal. The wet gain is loaded once per chunk.
    void runOneVoice (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const std::atomic<float>& wetGain,
                      float* io, float* minus, int n) noexcept;

    // A whole block through two voices: channel 0 plus the left voice's wet
    // signal, channel 1 minus the right's.
    void runTwoVoices (ModulatedDelayVoice& left, PreDelayLine& preDelayLeft, ModulatedDelayVoice& right,
                       PreDelayLine& preDelayRight, const std::atomic<float>& wetGain, float* ch0, float* ch1,
                       int n) noexcept;
} // namespace VoiceChunk

} // namespace tidewell
