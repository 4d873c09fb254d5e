#pragma once

#include <memory>
#include <vector>

namespace tidewell::render
{

// Interleaved audio converted from one sample rate to another as it streams
// by, with libsamplerate's best sinc converter (the Opus encoder holds only
// 8, 12, 16, 24 and 48 kHz). The same input always gives the same output.
class Resampler
{
public:
    // Throws an I/O Failure when the converter cannot be made.
    Resampler (int channels, double fromRate, double toRate);
    ~Resampler();

    Resampler (const Resampler&) = delete;
    Resampler& operator= (const Resampler&) = delete;

    // Converts `frames` interleaved frames; `last` also flushes what the
    // filter still holds. Returns the frames made (interleaved, valid until
    // the next call, the caller's to change): about `frames` times the
    // ratio in all.
    std::vector<float>& process (const float* interleaved, long frames, bool last);

    int getNumChannels() const noexcept { return channels; }

private:
    struct State;
    std::unique_ptr<State> state;
    int channels;
    double ratio;
    std::vector<float> converted;
};

} // namespace tidewell::render
