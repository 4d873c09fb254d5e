#pragma once

// The tool run as a subprocess in a fresh folder that holds two small inputs.

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Args = std::vector<std::string>;

namespace rendertest
{
#if TIDEWELL_SKIP_FLAC_DECODING
inline constexpr bool canDecodeFlac = false;
#else
inline constexpr bool canDecodeFlac = true;
#endif

inline bool decodesFlac (const char* file)
{
    return juce::String (file).endsWithIgnoreCase (".flac");
}

inline constexpr double fixtureRate = 44100.0;
inline constexpr int fixtureLength = 11025; // a quarter of a second

inline std::string describe (const Args& args)
{
    std::string s;
    for (auto& a : args)
        s += (s.empty() ? "" : " ") + a;
    return s;
}

struct RenderTool : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempDir dir;
    juce::AudioBuffer<float> mono = testSignal (1, fixtureLength, 1);
    juce::AudioBuffer<float> stereo = testSignal (2, fixtureLength, 2);

    void SetUp() override
    {
        writeAudio (dir / "mono.wav", mono, fixtureRate);
        writeAudio (dir / "stereo.wav", stereo, fixtureRate);
    }

    ToolResult tool (const Args& args, RunOptions options = {}) { return runTool (args, dir.get(), options); }

    // Runs the tool and expects it to succeed quietly.
    void render (const Args& args)
    {
        auto args2 = args;
        args2.push_back ("--quiet");
        const auto result = tool (args2);
        ASSERT_EQ (result.exitCode, 0) << describe (args) << "\n"
                                       << result.err;
        ASSERT_EQ (result.err, "") << describe (args);
    }
};
} // namespace rendertest
