#pragma once

#include "dsp/ModulatedDelayVoice.h"
#include "dsp/PreDelayLine.h"

namespace tidewell
{
namespace VoiceChunk
{
// The one per-sample loop: the reference routines and every chunk off the
// vector path. plus[j] = x + g * w and minus[j] = x - g * w for the input
// x and the voice's output w, g from gain() for each product; plus or
// minus may be the input itself. For the baseline units only (it inlines
// the voice's tick; see VoiceChunk.h).
template <bool Plus, bool Minus, typename Gain>
inline void perSample (ModulatedDelayVoice& voice, PreDelayLine& preDelay, const float* input, float* plus,
                       float* minus, Gain&& gain, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const float x = input[j];
        const float w = voice.tick (preDelay.process (x));
        if constexpr (Plus)
            plus[j] = x + gain() * w;
        if constexpr (Minus)
            minus[j] = x - gain() * w;
    }
}
} // namespace VoiceChunk
} // namespace tidewell
