// dsp_flush_dump <flush|keep>: writes to standard output the engine's output,
// raw 32-bit floats, for a fixed input full of denormals, tiny normals and
// signed zeros, with the denormal flags a host may leave set: "flush" sets
// FTZ and DAZ on x86-64 and FZ on aarch64, "keep" clears them. The ARM CI
// stage compares the bytes the two machines write (tools/ci/arm64.sh), so
// that a host that sets FZ is seen to get the bits of an x86-64 host that
// sets FTZ and DAZ.

#include "DenormalMode.h"
#include "dsp/ChorusEngine.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

namespace
{
using tidewell::ChorusEngine;
namespace kernels = tidewell::kernels;

float fromBits (uint32_t b)
{
    float v;
    std::memcpy (&v, &b, sizeof v);
    return v;
}

// Built from the generator's integers only, so both machines make the same
// samples (no library distribution in between).
float inputSample (std::mt19937& rng)
{
    const auto bits = static_cast<uint32_t> (rng());
    switch (rng() % 4)
    {
        case 0: return fromBits (bits & 0x807fffffu);                                           // denormal or zero
        case 1: return fromBits ((bits & 0x807fffffu) | ((1u + (uint32_t) (rng() % 3)) << 23)); // tiny normal
        case 2: return (float) static_cast<int32_t> (bits) * 0x1p-32f;                          // audio, |x| < 0.5
        default: return (bits & 1u) ? -0.0f : 0.0f;
    }
}

struct Setting
{
    float depth, rate, feedback, wet;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 || (std::strcmp (argv[1], "flush") != 0 && std::strcmp (argv[1], "keep") != 0))
    {
        std::fprintf (stderr, "usage: dsp_flush_dump flush|keep\n");
        return 2;
    }
    const bool flush = std::strcmp (argv[1], "flush") == 0;
    tidewell::testing::ScopedDenormalMode mode (flush, flush);

    // On the vector path, and with feedback, which leaves it for the reference.
    const Setting settings[] = { { 50.0f, 0.5f, 0.0f, 0.75f }, { 100.0f, 3.0f, 0.0f, 0.3f }, { 20.0f, 1.0f, 40.0f, 0.6f } };
    constexpr int blockSize = 512, blocks = 12;
    std::mt19937 rng (20270104);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (const uint32_t rate : { 44100u, 48000u, 96000u })
        for (const auto row : { kernels::mono, kernels::monoToStereo, kernels::stereo })
            for (const auto& s : settings)
            {
                auto engine = std::make_unique<ChorusEngine> ((double) rate);
                engine->depthControl = s.depth;
                engine->rateControl = s.rate;
                engine->feedbackControl = s.feedback;
                engine->wetGain = s.wet;
                engine->refresh();
                for (int b = 0; b < blocks; ++b)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample (ch, i, inputSample (rng));
                    engine->process (row, buffer);
                    for (int ch = 0; ch < 2; ++ch)
                        if (std::fwrite (buffer.getReadPointer (ch), sizeof (float), blockSize, stdout) != blockSize)
                            return 1;
                }
            }
    return std::fflush (stdout) == 0 ? 0 : 1;
}
