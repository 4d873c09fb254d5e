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

// What ffmpeg and sox write to a pipe leaves the length open: placeholder
// sizes (WAV, AIFF, RF64's ds64, Wave64's INT64_MAX, CAF's -1) and MP3
// without a Xing header. Each reads to the stream's end, saved to a file and
// piped in, against ffmpeg's decode of the same bytes. A 10-second stream is
// longer than what standard input keeps in memory, so it goes through the
// temporary file.
TEST_F (RenderTool, StreamsOfOpenLengthReadToTheirEndFromAFileAndFromAPipe)
{
    struct Case
    {
        const char* file;
        const char* make;
        float tolerance;           // ffmpeg's MP3 decoder is not mpg123
        const char* raw = nullptr; // the reference: ffmpeg's decode of the file, or of stereo.wav as this raw PCM
    };
    const Case cases[] {
        { "ffmpeg.wav", "ffmpeg -nostdin -i stereo.wav -c:a pcm_s16le -f wav - | cat > ffmpeg.wav", 0.0f },
        // ffmpeg reads neither back: the reference is its samples as raw PCM.
        { "ffmpeg.aiff", "ffmpeg -nostdin -i stereo.wav -f aiff - | cat > ffmpeg.aiff", 0.0f, "s16le" },
        { "ffmpeg.rf64", "ffmpeg -nostdin -i stereo.wav -c:a pcm_s24le -f wav -rf64 always - | cat > ffmpeg.rf64", 0.0f, "s24le" },
        { "ffmpeg.w64", "ffmpeg -nostdin -i stereo.wav -f w64 - | cat > ffmpeg.w64", 0.0f, "s16le" },
        { "ffmpeg.caf", "ffmpeg -nostdin -i stereo.wav -c:a pcm_s16le -f caf - | cat > ffmpeg.caf", 0.0f },
        { "ffmpeg.mp3", "ffmpeg -nostdin -i stereo.wav -f mp3 - | cat > ffmpeg.mp3", 1.0e-3f },
        { "no-xing.mp3", "ffmpeg -nostdin -i stereo.wav -write_xing 0 no-xing.mp3", 1.0e-3f },
        { "xing.mp3", "ffmpeg -nostdin -i stereo.wav xing.mp3", 1.0e-3f },
        { "sox.wav", "sox stereo.wav -b 16 -t wav - | cat > sox.wav", 0.0f },
        { "sox.aiff", "sox stereo.wav -t aiff - | cat > sox.aiff", 0.0f },
        { "long.wav", "sox -n -r 44100 -c 2 -b 16 -t wav - synth 10 pluck 220 | cat > long.wav", 0.0f },
        { "long.caf", "ffmpeg -nostdin -f lavfi -i sine=440:d=10 -ac 2 -c:a pcm_s16le -f caf - | cat > long.caf", 0.0f },
        // Decoded whole before the render, then read again: both from the temporary file.
        { "long.flac", "sox -n -r 44100 -c 2 -b 24 long.flac synth 10 whitenoise", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        ASSERT_EQ (shell (dir.get(), std::string (c.make) + " 2>/dev/null"), 0);
        const auto reference = c.raw == nullptr ? std::string ("ffmpeg -nostdin -i ") + c.file + " -c:a pcm_f32le ref.wav"
                                                : std::string ("ffmpeg -nostdin -i stereo.wav -f ") + c.raw + " - | ffmpeg -f " + c.raw
                                                      + " -ar 44100 -ac 2 -i - -c:a pcm_f32le ref.wav";
        ASSERT_EQ (shell (dir.get(), "rm -f ref.wav && " + reference), 0);
        const auto expected = readAudio (dir / "ref.wav").buffer;
        ASSERT_GT (expected.getNumSamples(), 0);
        render ({ c.file, "from-file.wav", "--bypass", "--force" });
        RunOptions piped;
        piped.standardInput = dir / c.file;
        const auto result = tool ({ "-", "from-pipe.wav", "--bypass", "--force", "-q" }, piped);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.err, "");
        for (const char* output : { "from-file.wav", "from-pipe.wav" })
        {
            SCOPED_TRACE (output);
            const auto written = readAudio (dir / output).buffer;
            ASSERT_EQ (written.getNumSamples(), expected.getNumSamples());
            EXPECT_LE (maxDifference (written, expected), c.tolerance);
        }
    }
    // With nowhere to keep it, a long stream is refused with the reason.
    ASSERT_EQ (shell (dir.get(), "TMPDIR=/nonexistent " TIDEWELL_RENDER_EXE " - spilled.wav < long.wav 2> err.txt; test \\$? = 1"), 0);
    EXPECT_EQ ((dir / "err.txt").loadFileAsString(), "tidewell1-render: error: cannot keep standard input in a temporary file in "
                                                     "/nonexistent: No such file or directory\n");
    EXPECT_FALSE ((dir / "spilled.wav").exists());
}
