#include "render/Resampler.h"

#include "render/Failure.h"

#include <samplerate.h>

#include <cmath>

namespace tidewell::render
{

struct Resampler::State
{
    SRC_STATE* converter = nullptr;
    ~State() { src_delete (converter); }
};

Resampler::Resampler (int numChannels, double fromRate, double toRate)
    : state (std::make_unique<State>()), channels (numChannels), ratio (toRate / fromRate)
{
    int error = 0;
    state->converter = src_new (SRC_SINC_MEDIUM_QUALITY, channels, &error);
    if (state->converter == nullptr)
        ioError ("cannot resample to " + juce::String (toRate, 0) + " Hz: " + src_strerror (error));
}

Resampler::~Resampler() = default;

std::vector<float>& Resampler::process (const float* interleaved, long frames, bool last)
{
    converted.clear();
    // Room for this call's share and the filter's delay; the loop takes
    // what does not fit in the next round.
    const long room = (long) std::ceil ((double) frames * ratio) + 256;
    std::vector<float>::size_type done = 0;
    SRC_DATA data {};
    static const float none = 0.0f; // the flush at the end may come without input
    data.data_in = interleaved != nullptr ? interleaved : &none;
    data.input_frames = frames;
    data.src_ratio = ratio;
    data.end_of_input = last ? 1 : 0;
    for (;;)
    {
        converted.resize (done + (size_t) room * (size_t) channels);
        data.data_out = converted.data() + done;
        data.output_frames = room;
        if (const int error = src_process (state->converter, &data); error != 0)
            ioError (juce::String ("resampling failed: ") + src_strerror (error));
        done += (size_t) data.output_frames_gen * (size_t) channels;
        data.data_in += data.input_frames_used * channels;
        data.input_frames -= data.input_frames_used;
        // Done when the input is used and, at the end, nothing more comes out.
        if (data.input_frames == 0 && (! last || data.output_frames_gen == 0))
            break;
    }
    converted.resize (done);
    return converted;
}

} // namespace tidewell::render
