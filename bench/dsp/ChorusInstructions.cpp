// Runs one channel routine over noise in blocks of a given size, counting only
// the routine's own instructions under callgrind (collection is switched on
// around each call, so the input refill and the set-up stay out).
//
//   dsp_instructions <routine> <block> <frames>
//   routine: mono | mono_to_stereo | stereo, or one of them with _per_sample
//            (the reference the block kernel is held to)
//
// instructions.sh runs it for every routine and block size and prints Ir per frame.

#include "dsp/ChorusEngine.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using tidewell::ChannelRoutine;
using tidewell::ChorusEngine;

struct NamedRoutine
{
    const char* name;
    ChannelRoutine routine;
};

const NamedRoutine routines[] = {
    { "mono", &ChorusEngine::processMono },
    { "mono_to_stereo", &ChorusEngine::processMonoToStereo },
    { "stereo", &ChorusEngine::processStereo },
    { "mono_per_sample", &ChorusEngine::processMonoPerSample },
    { "mono_to_stereo_per_sample", &ChorusEngine::processMonoToStereoPerSample },
    { "stereo_per_sample", &ChorusEngine::processStereoPerSample },
};

std::vector<float> noise (std::size_t n, uint32_t seed)
{
    std::vector<float> v (n);
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = (float) ((int32_t) (seed >> 8) - (1 << 23)) / (float) (1 << 23) * 0.5f;
    }
    return v;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <routine> <block> <frames>\n", argv[0]);
        return 2;
    }
    ChannelRoutine routine = nullptr;
    for (const auto& r : routines)
        if (std::strcmp (r.name, argv[1]) == 0)
            routine = r.routine;
    const int block = std::atoi (argv[2]);
    const long frames = std::atol (argv[3]);
    if (routine == nullptr || block <= 0 || frames <= 0)
    {
        std::fprintf (stderr, "%s: unknown routine or bad size\n", argv[0]);
        return 2;
    }

    // The knobs at depth 5, speed 5 and mix 10, as the parameter bridge writes them.
    auto engine = std::make_unique<ChorusEngine>();
    engine->prepare (48000);
    engine->depthControl = 5.0f * 10.0f;
    engine->rateControl = 5.0f * 0.498f + 0.02f;
    engine->wetGain = 10.0f * 0.075f;
    engine->refresh();

    const auto left = noise ((std::size_t) block, 1), right = noise ((std::size_t) block, 2);
    juce::AudioBuffer<float> buffer (2, block);
    float sink = 0.0f;
    for (long done = 0; done < frames; done += block)
    {
        std::memcpy (buffer.getWritePointer (0), left.data(), sizeof (float) * (std::size_t) block);
        std::memcpy (buffer.getWritePointer (1), right.data(), sizeof (float) * (std::size_t) block);
        CALLGRIND_TOGGLE_COLLECT;
        ((*engine).*routine) (buffer);
        CALLGRIND_TOGGLE_COLLECT;
        sink += buffer.getReadPointer (1)[block - 1];
    }
    std::printf ("%g\n", (double) sink);
    return 0;
}
