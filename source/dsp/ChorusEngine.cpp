/*
 * Adds a modulated, delayed copy of the input to the input itself, in place. Each sample passes
 * through a pre-delay and then a voice, and the result is scaled by wetGain. The mono and
 * mono-to-stereo routines use the left pair alone, the stereo routine both pairs. Blocks of four
 * or more samples normally go to VoiceChunk and shorter ones to the loops here; both advance the
 * same voices and pre-delays, so the sound carries on from block to block. The process routines do
 * not call refresh, so they do not pass changed depth, rate or feedback controls on to the voices.
 */
#include "dsp/ChorusEngine.h"

#include "dsp/VoiceChunk.h"


#include <utility>

// A reference-only build runs every routine sample by sample.
#if defined(TIDEWELL_REFERENCE_DSP) && TIDEWELL_REFERENCE_DSP
#define TIDEWELL_REFERENCE_ONLY true
#else
#define TIDEWELL_REFERENCE_ONLY false
#endif

namespace tidewell
{

// Gives the constructor a rate the pre-delay accepts: 48000.7 is cut to 48000, and a rate for
// which lengthFor finds no positive length becomes 44100.
uint32_t ChorusEngine::initialRate (double currentSampleRate) noexcept
{
    // The range is checked before the cast because converting a double that does not fit into
    // uint32_t is undefined. NaN fails the comparisons too and becomes 0.
    const auto truncated = currentSampleRate >= 1.0 && currentSampleRate < 4294967296.0
                               ? (uint32_t) currentSampleRate
                               : 0u;
    return PreDelayLine::lengthFor (truncated, PreDelayLine::defaultLengthMs) > 0 ? truncated : 44100u;
}

// Stores the settings that refresh does not write. The constructor calls this before prepare, so
// they are in place when applySettings first runs from there.
void ChorusEngine::configure (ModulatedDelayVoice& voice) noexcept
{
    voice.modulationType.store (2, ModulatedDelayVoice::relaxed);
    voice.waveformSetting.store (2, ModulatedDelayVoice::relaxed);
    voice.invert.store (false, ModulatedDelayVoice::relaxed);
    voice.mixSetting.store (100.0f, ModulatedDelayVoice::relaxed);
}

ChorusEngine::ChorusEngine (double currentSampleRate)
    : preDelayLeft (initialRate (currentSampleRate)),
      preDelayRight (initialRate (currentSampleRate))
{
    configure (voiceLeft);
    configure (voiceRight);
    // If sampleRate already equals this rate, prepare skips the rebuild and just refreshes the
    // voices.
    prepare (initialRate (currentSampleRate));
}

void ChorusEngine::prepare (uint32_t newSampleRate)
{
    // A rate that either pre-delay cannot take at its current length is ignored: the engine stays
    // at its old rate, and the controls are still refreshed below.
    if (newSampleRate != sampleRate
        && PreDelayLine::lengthFor (newSampleRate, preDelayLeft.lengthMs) > 0
        && PreDelayLine::lengthFor (newSampleRate, preDelayRight.lengthMs) > 0)
    {
        // All four buffers are allocated into locals before anything is committed. If one
        // allocation throws, the voices, the pre-delays and sampleRate still agree on the old
        // rate.
        auto lineLeft = voiceLeft.allocateLineFor (newSampleRate);
        auto lineRight = voiceRight.allocateLineFor (newSampleRate);
        auto ringLeft = preDelayLeft.allocateFor (newSampleRate);
        auto ringRight = preDelayRight.allocateFor (newSampleRate);

        // Nothing below can fail.
        voiceLeft.commitPrepare (newSampleRate, std::move (lineLeft));
        voiceRight.commitPrepare (newSampleRate, std::move (lineRight));
        preDelayLeft.commitRebuild (newSampleRate, std::move (ringLeft));
        preDelayRight.commitRebuild (newSampleRate, std::move (ringRight));
        sampleRate = newSampleRate;
    }

    refresh();
}

// Copies the engine's controls into both voices, so left and right run with the same depth, rate
// and feedback. applySettings has to come after the three stores, as it is what puts them to use.
void ChorusEngine::refresh() noexcept
{
    for (auto* voice : { &voiceLeft, &voiceRight })
    {
        voice->depthPercent.store (depthControl.load(), ModulatedDelayVoice::relaxed);
        voice->rateSetting.store (rateControl.load(), ModulatedDelayVoice::relaxed);
        voice->feedbackSetting.store (feedbackControl.load(), ModulatedDelayVoice::relaxed);
        voice->applySettings();
    }
}

// Overwrites every channel after the first with channel 0. A buffer with one channel or no samples
// is left as it is.
void ChorusEngine::copyFirstChannel (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || n <= 0)
        return;
    for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, buffer, 0, 0, n);
}

namespace
{
    // Blocks this short cost more in chunk set-up than the per-sample path.
    constexpr int shortestChunkedBlock = 4;

    // One unsigned comparison tells a short block (1 to 3 samples) from an
    // empty or a chunked one, so a short block costs what it did before the
    // block kernel. (A branch hint either way costs it two instructions.)
    bool shortBlock (int n) noexcept
    {
        // For n = 3 the left side is 2, below 3, so the block is short; n = 4 gives 3 and is not.
        // n = 0 wraps to 4294967295 and is not short either, so callers must still rule out empty
        // blocks before chunking. In a reference-only build every non-empty block counts as short,
        // which keeps it off the chunk path.
        return TIDEWELL_REFERENCE_ONLY ? n > 0 : (unsigned) n - 1u < (unsigned) shortestChunkedBlock - 1u;
    }

    // Out of line with few enough arguments to be reached by a jump, so the
    // stereo routine's per-sample path for short blocks keeps the frame it had
    // before the block kernel.
    [[gnu::noinline]] void stereoChunks (ChorusEngine& e, float* ch0, float* ch1, int n) noexcept
    {
        VoiceChunk::runTwoVoices (e.voiceLeft, e.preDelayLeft, e.voiceRight, e.preDelayRight, e.wetGain, ch0, ch1, n);
    }
} // namespace

// The per-sample loops, the reference; defined first so every routine inlines them.
inline void ChorusEngine::monoSamples (float* ch0, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float x = ch0[i];
        const float w = voiceLeft.tick (preDelayLeft.process (x));
        // wetGain is loaded again for each sample, so a change can take effect in the middle of a
        // block.
        ch0[i] = x + wetGain.load() * w;
    }
}

// Channel 0 is the only input; whatever channel 1 held is overwritten.
inline void ChorusEngine::monoToStereoSamples (float* ch0, float* ch1, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float x = ch0[i];
        const float w = voiceLeft.tick (preDelayLeft.process (x));
        ch0[i] = x + wetGain.load() * w;
        // The opposite sign spreads the wet signal between the channels: with x = 0.5 and a scaled
        // wet value of 0.2, channel 0 gets 0.7 and channel 1 gets 0.3.
        ch1[i] = x - wetGain.load() * w;
    }
}

inline void ChorusEngine::stereoSamples (float* ch0, float* ch1, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float x0 = ch0[i];
        const float w0 = voiceLeft.tick (preDelayLeft.process (x0));
        ch0[i] = x0 + wetGain.load() * w0;

        // The right channel has its own pre-delay and voice, so its history stays separate from
        // the left. Its wet part is subtracted, as in monoToStereoSamples.
        const float x1 = ch1[i];
        const float w1 = voiceRight.tick (preDelayRight.process (x1));
        ch1[i] = x1 - wetGain.load() * w1;
    }
}

void ChorusEngine::processMono (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1)
        return;
    if (shortBlock (n))
        return monoSamples (buffer.getWritePointer (0), n);
    // The null pointer stands where processMonoToStereo passes its second output channel.
    if (n > 0)
        VoiceChunk::runOneVoice (voiceLeft, preDelayLeft, wetGain, buffer.getWritePointer (0), nullptr, n);
}

void ChorusEngine::processMonoToStereo (juce::AudioBuffer<float>& buffer)
{
    // A single-channel buffer has no second channel to write, so it gets the mono result instead.
    if (buffer.getNumChannels() == 1)
        return processMono (buffer);
    const auto n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2)
        return;
    if (shortBlock (n))
        return monoToStereoSamples (buffer.getWritePointer (0), buffer.getWritePointer (1), n);
    // Comes after the short-block test, so short blocks do not pay for it; shortBlock is false for
    // n <= 0, and such blocks stop here.
    if (n <= 0)
        return;
    float* const ch0 = buffer.getWritePointer (0);
    float* const ch1 = buffer.getWritePointer (1);
    VoiceChunk::runOneVoice (voiceLeft, preDelayLeft, wetGain, ch0, ch1, n);
}

// Channels beyond the second are not touched, and a buffer without channels is left alone.
void ChorusEngine::processStereo (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 1)
        return processMono (buffer);
    const auto n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2)
        return;
    if (shortBlock (n))
        return stereoSamples (buffer.getWritePointer (0), buffer.getWritePointer (1), n);
    if (n <= 0)
        return;
    float* const ch0 = buffer.getWritePointer (0);
    float* const ch1 = buffer.getWritePointer (1);
    stereoChunks (*this, ch0, ch1, n);
}

// Runs the reference loop whatever the block length. It advances the same left voice and pre-delay
// as processMono, so running both over one block would move that state on twice.
void ChorusEngine::processMonoPerSample (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 1)
        return;
    monoSamples (buffer.getWritePointer (0), n);
}

void ChorusEngine::processMonoToStereoPerSample (juce::AudioBuffer<float>& buffer)
{
    // Falls back to the per-sample mono routine, not processMono, so that long blocks stay off the
    // chunk path here too.
    if (buffer.getNumChannels() == 1)
        return processMonoPerSample (buffer);
    const auto n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 2)
        return;
    float* const ch0 = buffer.getWritePointer (0);
    monoToStereoSamples (ch0, buffer.getWritePointer (1), n);
}

// Follows the channel rules of processStereo, but sends blocks of every length through
// stereoSamples.
void ChorusEngine::processStereoPerSample (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 1)
        return processMonoPerSample (buffer);
    const auto n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 2)
        return;
    float* const ch0 = buffer.getWritePointer (0);
    stereoSamples (ch0, buffer.getWritePointer (1), n);
}

} // namespace tidewell
