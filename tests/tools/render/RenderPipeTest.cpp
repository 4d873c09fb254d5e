// "-" as the input and the output: audio through pipes, as with sox.

#include "RenderToolFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace rendertest;

namespace
{
// Runs a shell pipeline in `dir`; its exit status.
int shell (const juce::File& dir, const std::string& pipeline)
{
    const auto command = "cd '" + dir.getFullPathName().toStdString() + "' && set -o pipefail && " + pipeline;
    const auto status = std::system (("bash -c \"" + command + "\" 2>/dev/null").c_str());
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST_F (RenderTool, PipesCarryTheSameAudioAsFiles)
{
    writeAudio (dir / "stereo.flac", stereo, fixtureRate, 24);
    render ({ "stereo.wav", "from-wav.wav", "--depth", "4", "--speed", "2" });
    render ({ "stereo.flac", "from-flac.wav", "--depth", "4", "--speed", "2" });

    struct Case
    {
        const char* name;
        const char* input; // fed to stdin when the tool's input is "-"
        Args files;
        const char* sameAs;
    };
    const Case cases[] {
        { "WAV on stdin", "stereo.wav", { "-", "out.wav" }, "from-wav.wav" },
        { "FLAC on stdin", "stereo.flac", { "-", "out.wav" }, "from-flac.wav" },
        { "WAV on stdout", nullptr, { "stereo.wav", "-" }, "from-wav.wav" },
        { "both", "stereo.flac", { "-", "-" }, "from-flac.wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (! canDecodeFlac && c.input != nullptr && decodesFlac (c.input))
            continue;
        (dir / "out.wav").deleteFile();
        RunOptions options;
        if (c.input != nullptr)
            options.standardInput = dir / c.input;
        auto args = c.files;
        args.insert (args.end(), { "--depth", "4", "--speed", "2" });
        const auto result = tool (args, options);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        if (c.files[1] == "-")
        {
            // Only audio on stdout; the summary moves to stderr.
            (dir / "out.wav").replaceWithData (result.out.data(), result.out.size());
            EXPECT_NE (result.err.find (" -> stdout (stereo, 32-bit float WAV)"), std::string::npos) << result.err;
        }
        else
        {
            EXPECT_NE (result.out.find ("rendered stdin (stereo, 44100 Hz) -> out.wav"), std::string::npos) << result.out;
        }
        // Sample for sample; a stream's header carries the true sizes, known
        // before the first sample, so the reader finds every frame and no more.
        const auto expected = readAudio (dir / c.sameAs).buffer;
        const auto written = readAudio (dir / "out.wav").buffer;
        EXPECT_EQ (written.getNumSamples(), fixtureLength);
        EXPECT_EQ (maxDifference (written, expected), 0.0f);
    }
}

// The pipeline from the manual, with sox on both sides. sox writes a WAV
// header whose sizes are placeholders; it reads ours without a warning.
TEST_F (RenderTool, PipelineWithSoxOnBothSides)
{
    ASSERT_EQ (shell (dir.get(), "sox stereo.wav -t wav - | " TIDEWELL_RENDER_EXE " - - --depth 4 --mix 7 > out.wav"), 0);
    ASSERT_EQ (shell (dir.get(), "sox stereo.wav -t wav - > sent.wav"), 0);
    render ({ "sent.wav", "direct.wav", "--depth", "4", "--mix", "7" });
    EXPECT_EQ (maxDifference (readAudio (dir / "out.wav").buffer, readAudio (dir / "direct.wav").buffer), 0.0f);

    ASSERT_EQ (shell (dir.get(), TIDEWELL_RENDER_EXE " stereo.wav - -q | sox -V2 -t wav - -e floating-point back.wav 2> sox.txt"), 0);
    EXPECT_EQ ((dir / "sox.txt").loadFileAsString(), "");
    EXPECT_EQ (readAudio (dir / "back.wav").buffer.getNumSamples(), fixtureLength);

    // Nothing on stdin is an error, not an empty render.
    const auto result = tool ({ "-", "new.wav" });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_NE (result.err.find ("cannot read 'stdin'"), std::string::npos) << result.err;
    EXPECT_FALSE ((dir / "new.wav").exists());
}
