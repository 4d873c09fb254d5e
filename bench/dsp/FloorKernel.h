// The floor the chorus benchmarks measure against: the least a per-sample
// chorus can do. Shared by the engine's benchmark and the hosted plug-in's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tidewell::bench
{

// The benchmarks' input: a reproducible noise at half scale.
inline std::vector<float> makeInput (int n, uint32_t seed)
{
    std::vector<float> v ((std::size_t) n);
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = (float) ((int32_t) (seed >> 8) - (1 << 23)) / (float) (1 << 23) * 0.5f;
    }
    return v;
}

// The floor: per channel a 1024-entry triangle LFO read with linear
// interpolation, one interpolated read from a power-of-two ring, one write and
// the wet add. Plain floats, no atomics, no pre-delay, no double precision;
// at 48 kHz, the rate the chorus benchmarks run at.
class FloorKernel
{
public:
    static constexpr uint32_t rate = 48000;

    FloorKernel()
    {
        for (int i = 0; i < 1024; ++i)
        {
            const auto x = (float) i; // exact: far below 2^24
            triangle[i] = x < 256 ? x / 256.0f : (x < 768 ? 1.0f - (x - 256) / 256.0f : (x - 768) / 256.0f - 1.0f);
        }
        for (auto& ch : channels)
        {
            ch.ring.assign (ringSize, 0.0f);
            ch.increment = 2.5f * 1024.0f / (float) rate;
        }
        channels[1].phase = 300.0f;
    }

    void process (float* left, float* right, int n) noexcept
    {
        run (channels[0], left, n, wet);
        run (channels[1], right, n, -wet);
    }

private:
    static constexpr int ringSize = 1 << 17;
    static constexpr int ringMask = ringSize - 1;

    struct Channel
    {
        std::vector<float> ring;
        float phase = 0.0f, increment = 0.0f;
        int write = 0;
    };

    // The channel's state is held in locals for the loop: a store through io
    // or ring may alias a member, so the compiler would otherwise carry the
    // phase through memory in some units and not in others, and the floor's
    // speed would depend on how it happened to be compiled.
    void run (Channel& c, float* io, int n, float gain) noexcept
    {
        const float base = 0.005f * rate + 959.0f, span = 0.0125f * rate;
        float* const ring = c.ring.data();
        float phase = c.phase;
        const float increment = c.increment;
        int write = c.write;
        for (int i = 0; i < n; ++i)
        {
            const int p = (int) phase;
            const float pf = phase - (float) p;
            const float lfo = triangle[p] + pf * (triangle[(p + 1) & 1023] - triangle[p]);
            phase += increment;
            if (phase >= 1024.0f)
                phase -= 1024.0f;

            const float delay = base + span * (lfo + 1.0f);
            const int d = (int) delay;
            const float f = delay - (float) d;
            const int r0 = (write - d) & ringMask;
            const float y0 = ring[r0], y1 = ring[(r0 - 1) & ringMask];
            const float y = y0 + f * (y1 - y0);

            const float x = io[i];
            ring[write] = x;
            write = (write + 1) & ringMask;
            io[i] = x + gain * y;
        }
        c.phase = phase;
        c.write = write;
    }

    float triangle[1024];
    Channel channels[2];
    float wet = 0.75f;
};

} // namespace tidewell::bench
