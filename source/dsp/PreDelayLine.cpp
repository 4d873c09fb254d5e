/*
 * Sizes and resets the pre-delay ring, with the allocation that may throw kept apart from the
 * commit that changes state.
 */
#include "dsp/PreDelayLine.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tidewell
{

PreDelayLine::PreDelayLine (uint32_t sampleRate, int32_t lengthMsToUse)
    : lengthMs (lengthMsToUse)
{
    commitRebuild (sampleRate, allocateFor (sampleRate));
}

SampleAllocator::Buffer PreDelayLine::allocateFor (uint32_t sampleRate) const
{
    const auto newLength = lengthFor (sampleRate, lengthMs);
    // A ring without a position cannot run; neither can one the index type cannot address.
    if (newLength == 0)
        throw std::invalid_argument ("pre-delay shorter than one sample");
    if (newLength > (uint32_t) std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();

    if (buffer != nullptr && (uint32_t) length == newLength)
        return {};
    return SampleAllocator::allocateZeroed (newLength);
}

void PreDelayLine::commitRebuild (uint32_t sampleRate, SampleAllocator::Buffer freshBuffer) noexcept
{
    length = (int32_t) lengthFor (sampleRate, lengthMs);
    if (freshBuffer != nullptr)
        buffer = std::move (freshBuffer);
    else
        std::fill (buffer.get(), buffer.get() + length, 0.0f);
    // The first process() call moves the positions to 1 and 0 (both 0 in a ring of one), so reads
    // stay one slot ahead of writes: 44100 Hz and 20 ms give 882 slots and a delay of 881 samples.
    readIndex = 0;
    writeIndex = length - 1;
}

} // namespace tidewell
