#pragma once

#include "dsp/SampleAllocator.h"

#include <cstdint>

namespace tidewell
{

// A fixed ring that delays its input by `length` - 1 samples.
// process() runs on the audio thread; construction and rebuild() only while
// no process() runs.
class PreDelayLine
{
public:
    static constexpr int32_t defaultLengthMs = 20;

    // Ring of sampleRate * lengthMs / 1000 samples (unsigned 32-bit integer
    // arithmetic, truncated), zeroed. Throws std::bad_alloc.
    explicit PreDelayLine (uint32_t sampleRate, int32_t lengthMsToUse = defaultLengthMs);

    PreDelayLine (const PreDelayLine&) = delete;
    PreDelayLine& operator= (const PreDelayLine&) = delete;

    static uint32_t lengthFor (uint32_t sampleRate, int32_t lengthMs) noexcept
    {
        return sampleRate * (uint32_t) lengthMs / 1000u;
    }

    // Rebuilding in two halves lets the engine obtain every buffer before it
    // changes anything. allocateFor() may throw and changes nothing; it returns
    // an empty buffer when the current ring already has the length.
    SampleAllocator::Buffer allocateFor (uint32_t sampleRate) const;
    void commitRebuild (uint32_t sampleRate, SampleAllocator::Buffer freshBuffer) noexcept;

    // One step: advance both positions, store x, return the sample written
    // `length` - 1 steps ago (x itself when `length` is 1). Audio thread.
    float process (float x) noexcept
    {
        readIndex = (readIndex + 1) % length;
        writeIndex = (writeIndex + 1) % length;
        float* const ring = buffer.get();
        ring[writeIndex] = x;
        return ring[readIndex];
    }

    int32_t length = 0;
    SampleAllocator::Buffer buffer;
    int32_t readIndex = 0;
    int32_t writeIndex = 0;
    int32_t lengthMs = defaultLengthMs;
};

} // namespace tidewell
