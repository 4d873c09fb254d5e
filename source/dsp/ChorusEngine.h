#pragma once

#include "dsp/ChannelRoutine.h"
#include "dsp/EngineControl.h"
#include "dsp/KernelTable.h"
#include "dsp/ModulatedDelayVoice.h"
#include "dsp/PreDelayLine.h"
#include "dsp/VoiceChunk.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace tidewell
{

// The chorus signal path: two pre-delayed modulated voices (channel 0 and
// channel 1), the controls the parameter bridge writes, and the four channel
// routines the processor runs on each block in place.
//
// The routines run one column of the kernel table (KernelTable.h): the
// per-sample reference, or chunks of up to 128 samples through SSE2, AVX2 or
// AVX-512 vector passes (VoiceChunk) that give the reference's output bit for
// bit, with the voice settings read once per block and the wet gain once per
// chunk.
//
// Threads: the routines run on the audio thread. prepare() runs at
// construction or while processing is suspended. refresh() and the control
// stores may come from the parameter thread while a routine runs.
class ChorusEngine
{
public:
    // Prepared for `currentSampleRate` truncated to an integer, or 44100 Hz
    // when that is 0 (or too low for a pre-delay). Throws std::bad_alloc.
    explicit ChorusEngine (double currentSampleRate = 0.0);

    ChorusEngine (const ChorusEngine&) = delete;
    ChorusEngine& operator= (const ChorusEngine&) = delete;

    // A new rate rebuilds the voices' lines and the pre-delay rings (cleared,
    // LFOs restarted); the same rate only refreshes. All memory is obtained
    // before anything changes: on std::bad_alloc the engine is as it was.
    // A rate below 50 Hz (a pre-delay without a sample) is refused the same way,
    // without an exception.
    void prepare (uint32_t newSampleRate);

    // Hands depth, rate and feedback controls to both voices. Any thread.
    void refresh() noexcept;

    // The control value of that name (never EngineControl::none): what the
    // parameter bridge writes. A value taken over on refresh() (see
    // takenOverOnRefresh) reaches the voices only then.
    std::atomic<float>& control (EngineControl which) noexcept;

    // Mode 0: channel 0 copied into every other channel; no voice runs.
    void copyFirstChannel (juce::AudioBuffer<float>& buffer);
    // Mode 1: channel 0 plus its wet signal.
    void processMono (juce::AudioBuffer<float>& buffer);
    // Mode 2: channel 0's wet signal added to channel 0 and subtracted from a
    // copy of channel 0 on channel 1 (channel 1's input is discarded).
    void processMonoToStereo (juce::AudioBuffer<float>& buffer);
    // Mode 3: each of channels 0 and 1 through its own pre-delay and voice.
    void processStereo (juce::AudioBuffer<float>& buffer);

    // Modes 1 to 3 by their row of the kernel table, through `column`: a
    // one-channel block runs as mono; an empty block changes nothing.
    void process (kernels::RowIndex row, juce::AudioBuffer<float>& buffer);

    PreDelayLine preDelayLeft;
    PreDelayLine preDelayRight;
    ModulatedDelayVoice voiceLeft;
    ModulatedDelayVoice voiceRight;
    std::atomic<float> wetGain { 0.75f };
    std::atomic<float> depthControl { 50.0f };
    std::atomic<float> rateControl { 0.0f };
    std::atomic<float> feedbackControl { 0.0f };
    uint32_t sampleRate = 0;

    // The kernel column the routines run (tests and benchmarks pick others).
    kernels::Column column = kernels::chosen();
    // The block kernel's plans, kept across blocks; audio thread only,
    // forgotten by prepare().
    VoiceChunk::Plans plans;

private:
    static uint32_t initialRate (double currentSampleRate) noexcept;
    static void configure (ModulatedDelayVoice& voice) noexcept;
};

} // namespace tidewell
