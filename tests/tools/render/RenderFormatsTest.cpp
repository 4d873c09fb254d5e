// Every input format the tool reads, against sox's (or, where sox has no
// reader or decodes differently, ffmpeg's) decode of the same file, from a
// file and from a pipe.

#include "RenderToolFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

using namespace rendertest;

namespace
{
// Runs a shell command in `dir`; its exit status.
int shell (const juce::File& dir, const std::string& command)
{
    const auto line = "cd '" + dir.getFullPathName().toStdString() + "' && set -o pipefail && " + command;
    const auto status = std::system (("bash -c \"" + line + "\" >/dev/null 2>&1").c_str());
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

const std::string renderer = TIDEWELL_RENDER_EXE;
} // namespace

TEST_F (RenderTool, EveryInputFormatReadsAsSoxDecodesItFromAFileAndFromAPipe)
{
    ASSERT_EQ (shell (dir.get(), "sox stereo.wav -b 16 s16.wav"), 0);
    struct Case
    {
        const char* file;
        const char* make; // from s16.wav (or stereo.wav, the float original)
        bool soxDecodes;  // the reference: sox, or else ffmpeg
        float tolerance;  // 0 where both decode to the same samples
    };
    const Case cases[] {
        { "u8.wav", "sox stereo.wav -b 8 u8.wav", true, 0.0f },
        { "s24.wav", "sox stereo.wav -b 24 s24.wav", true, 0.0f }, // WAVE_FORMAT_EXTENSIBLE
        { "s32.wav", "sox stereo.wav -b 32 s32.wav", true, 0.0f },
        // sox carries samples as 32-bit integers: a float's last bit at full scale.
        { "f64.wav", "sox stereo.wav -e floating-point -b 64 f64.wav", true, 6.0e-8f },
        { "ulaw.wav", "sox s16.wav -e mu-law ulaw.wav", true, 0.0f },
        { "alaw.wav", "sox s16.wav -e a-law alaw.wav", true, 0.0f },
        { "rf64.wav", "ffmpeg -nostdin -y -i s16.wav -rf64 always rf64.wav", false, 0.0f },
        { "wave64.w64", "sox s16.wav wave64.w64", true, 0.0f },
        { "s16.aiff", "sox s16.wav s16.aiff", true, 0.0f },
        { "s24.aifc", "sox stereo.wav -b 24 s24.aifc", true, 0.0f },
        { "s16.caf", "sox s16.wav s16.caf", true, 0.0f },
        { "s24.flac", "sox stereo.wav -b 24 s24.flac", true, 0.0f },
        // sox decodes Vorbis to 16 bits: half a step of those.
        { "vorbis.ogg", "sox s16.wav -C 6 vorbis.ogg", true, 1.6e-5f },
        // sox here has no Opus reader, and its MP3 reader keeps the encoder's
        // delay that ffmpeg and the tool trim.
        { "opus.opus", "ffmpeg -nostdin -y -i s16.wav -c:a libopus -b:a 160k opus.opus", false, 1.0e-3f },
        { "lame.mp3", "ffmpeg -nostdin -y -i s16.wav -c:a libmp3lame -b:a 192k lame.mp3", false, 1.0e-3f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        ASSERT_EQ (shell (dir.get(), c.make), 0);
        const std::string reference = c.soxDecodes
                                          ? std::string ("sox ") + c.file + " -e floating-point -b 32 ref.wav"
                                          : std::string ("ffmpeg -nostdin -y -i ") + c.file + " -c:a pcm_f32le ref.wav";
        ASSERT_EQ (shell (dir.get(), "rm -f ref.wav && " + reference), 0);
        const auto expected = readAudio (dir / "ref.wav").buffer;
        ASSERT_GT (expected.getNumSamples(), 0);

        render ({ c.file, "from-file.wav", "--bypass", "--force" });
        ASSERT_EQ (shell (dir.get(), "cat " + std::string (c.file) + " | " + renderer + " - from-pipe.wav --bypass --force -q"), 0);
        for (const char* output : { "from-file.wav", "from-pipe.wav" })
        {
            SCOPED_TRACE (output);
            const auto written = readAudio (dir / output).buffer;
            ASSERT_EQ (written.getNumSamples(), expected.getNumSamples());
            EXPECT_LE (maxDifference (written, expected), c.tolerance);
        }
    }
}

// What sox and ffmpeg write to a pipe: headers whose sizes are placeholders.
TEST_F (RenderTool, StreamsWithUnknownLengthHeadersRenderWhole)
{
    ASSERT_EQ (shell (dir.get(), "sox stereo.wav -b 16 s16.wav && sox s16.wav -e floating-point -b 32 ref.wav"), 0);
    const auto expected = readAudio (dir / "ref.wav").buffer;
    for (const char* writer : { "sox s16.wav -t wav -", "sox s16.wav -t aiff -", "ffmpeg -nostdin -y -i s16.wav -f wav -",
                                "ffmpeg -nostdin -y -i s16.wav -f aiff -", "sox s16.wav -t flac -", "ffmpeg -nostdin -y -i s16.wav -f flac -" })
    {
        SCOPED_TRACE (writer);
        ASSERT_EQ (shell (dir.get(), std::string (writer) + " | " + renderer + " - out.wav --bypass --force -q"), 0);
        const auto written = readAudio (dir / "out.wav").buffer;
        ASSERT_EQ (written.getNumSamples(), fixtureLength);
        EXPECT_EQ (maxDifference (written, expected), 0.0f);
    }
}
