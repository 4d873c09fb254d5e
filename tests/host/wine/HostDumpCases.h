// The render cases of host_vst3_dump: every configuration at several sample
// rates and block lengths, with the parameters moving between blocks so that
// every processing mode runs. Shared by the Linux and the Windows build of
// the program, so both render exactly the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tidewell::hostdump
{
struct Case
{
    int inputs, outputs;
    double sampleRate;
    int blockLength;
    int numBlocks;

    std::string name() const
    {
        return std::to_string (inputs) + "-" + std::to_string (outputs) + " " + std::to_string ((int) sampleRate)
               + " Hz " + std::to_string (blockLength);
    }
};

inline std::vector<Case> cases()
{
    std::vector<Case> all;
    const std::pair<int, int> layouts[] { { 2, 2 }, { 1, 2 }, { 1, 1 } };
    const double rates[] { 44100.0, 48000.0, 96000.0 };
    const int lengths[] { 64, 441, 1024 };
    for (auto [ins, outs] : layouts)
        for (auto rate : rates)
            for (auto length : lengths)
            {
                // At least 16384 samples, past the chorus's first delayed
                // samples at every rate, in whole rounds of the switches.
                const int blocks = (16384 / length + 32) / 32 * 32;
                all.push_back ({ ins, outs, rate, length, blocks });
            }
    return all;
}

// The normalised value parameter `index` (creation order: chorus_on,
// chorus_depth, chorus_speed, chorus_mix, stereo_proc) gets before block
// `block`, or -1 to leave it. The knobs move every block; the two switches
// step through their four combinations every eight blocks, so each
// configuration runs all of its processing modes (chorus off among them).
inline float valueAt (const Case&, int index, int block)
{
    const int combination = (block / 8) % 4;
    switch (index)
    {
        case 0: return block % 8 == 0 ? (combination == 2 ? 0.0f : 1.0f) : -1.0f;
        case 4: return block % 8 == 0 ? ((combination & 1) != 0 ? 0.0f : 1.0f) : -1.0f;
        default: return (float) ((block * (index + 3) + 4) % 11) / 10.0f;
    }
}

// Sample i of input channel c: two triangle waves of different periods and a
// little hashed noise, from integers and exact float operations only.
inline float input (int c, int i)
{
    auto triangle = [] (int n, int period) {
        const int p = n % period;
        const int half = period / 2;
        return (float) (p < half ? p : period - p) / (float) half * 2.0f - 1.0f;
    };
    uint32_t x = (uint32_t) i * 2654435761u + (uint32_t) c * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    const float noise = ((float) (x & 0xffff) / 65535.0f - 0.5f) * 0.02f;
    return 0.3f * triangle (i, c == 0 ? 218 : 331) + 0.1f * triangle (i, 57 + 13 * c) + noise;
}
} // namespace tidewell::hostdump
