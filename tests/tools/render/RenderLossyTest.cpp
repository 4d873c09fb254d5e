// Lossy output: the bitrates that the defaults, --quality and --bitrate give,
// measured in the files; and Opus at a rate its encoder does not hold.

#include "RenderToolFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace rendertest;

namespace
{
constexpr int seconds = 4;

// The bitrate of a file holding `seconds` of audio, in kb/s.
double kbps (const juce::File& file) { return (double) file.getSize() * 8.0 / 1000.0 / seconds; }

// Signal-to-error ratio in dB of `decoded` against `expected`, over the
// frames both hold.
double snrDb (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& decoded)
{
    double signal = 0.0, error = 0.0;
    const int frames = std::min (expected.getNumSamples(), decoded.getNumSamples());
    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        for (int i = 0; i < frames; ++i)
        {
            const double e = expected.getSample (ch, i);
            signal += e * e;
            error += (e - decoded.getSample (ch, i)) * (e - decoded.getSample (ch, i));
        }
    return 10.0 * std::log10 (signal / std::max (error, 1.0e-30));
}
} // namespace

TEST_F (RenderTool, LossyBitratesFollowTheDefaultsAndTheOptions)
{
    writeAudio (dir / "stereo44.wav", testSignal (2, seconds * 44100, 3), 44100.0);
    writeAudio (dir / "mono48.wav", testSignal (1, seconds * 48000, 4), 48000.0);
    writeAudio (dir / "stereo22.wav", testSignal (2, seconds * 22050, 5), 22050.0);

    struct Case
    {
        const char* input;
        Args options;
        const char* output;
        double expectedKbps;
        double tolerance; // share of expectedKbps
    };
    // Constant-bitrate MP3 holds its rate to the frame; Opus's constrained
    // variable bitrate stays near its target.
    const Case cases[] {
        { "stereo44.wav", {}, "out.opus", 96.0, 0.15 },
        { "mono48.wav", {}, "out.opus", 64.0, 0.15 },
        { "stereo44.wav", { "--bitrate", "160" }, "out.opus", 160.0, 0.15 },
        { "mono48.wav", { "--bitrate", "24k" }, "out.opus", 24.0, 0.15 },
        { "stereo44.wav", {}, "out.mp3", 128.0, 0.03 },
        { "stereo44.wav", { "--bitrate", "192" }, "out.mp3", 192.0, 0.03 },
        { "mono48.wav", { "--bitrate", "32" }, "out.mp3", 32.0, 0.03 },
        { "stereo22.wav", {}, "out.mp3", 128.0, 0.03 },
        { "stereo22.wav", { "--bitrate", "56" }, "out.mp3", 56.0, 0.03 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.input) + " -> " + c.output + " " + describe (c.options));
        auto args = c.options;
        args.insert (args.begin(), { c.input, c.output, "--force", "--depth", "3" });
        render (args);
        EXPECT_NEAR (kbps (dir / c.output), c.expectedKbps, c.expectedKbps * c.tolerance);
    }

    // Vorbis and variable-bitrate MP3 follow the quality: more for more.
    // The default Vorbis file is what ffmpeg (oggenc's quality 3, as
    // ours) makes of the same audio.
    struct Steps
    {
        const char* output;
        const char* lower;
        const char* higher;
    };
    for (const auto& s : { Steps { "out.ogg", "1", "6" }, Steps { "out.mp3", "2", "8" } })
    {
        SCOPED_TRACE (s.output);
        render ({ "stereo44.wav", s.output, "--force", "--quality", s.lower });
        const double low = kbps (dir / s.output);
        render ({ "stereo44.wav", s.output, "--force", "--quality", s.higher });
        EXPECT_GT (kbps (dir / s.output), 1.3 * low);
    }
    render ({ "stereo44.wav", "wet.wav", "--force" });
    render ({ "stereo44.wav", "ours.ogg", "--force" });
    ASSERT_EQ (runShell (dir.get(), "ffmpeg -nostdin -y -i wet.wav -c:a libvorbis ffmpeg.ogg"), 0);
    EXPECT_NEAR (kbps (dir / "ours.ogg"), kbps (dir / "ffmpeg.ogg"), 0.05 * kbps (dir / "ffmpeg.ogg"));
}

TEST_F (RenderTool, OpusAtARateItsEncoderLacksIsResampledAndKeepsTheRateInItsHeader)
{
    constexpr int frames = seconds * 44100;
    writeAudio (dir / "in.wav", testSignal (2, frames, 6), 44100.0);
    const auto result = tool ({ "in.wav", "out.opus", "--depth", "5", "--speed", "2" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.out.find ("Ogg Opus, 96 kb/s, resampled to 48000 Hz"), std::string::npos) << result.out;

    // The identification header keeps the rate the audio came at, as opusenc
    // writes it: "OpusHead", version, channels, pre-skip, then the rate.
    juce::MemoryBlock bytes;
    ASSERT_TRUE ((dir / "out.opus").loadFileAsData (bytes));
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    const std::string magic = "OpusHead";
    const auto* found = std::search (data, data + bytes.getSize(), magic.begin(), magic.end());
    ASSERT_LE (found + 16, data + bytes.getSize());
    const auto head = found - data;
    const auto rate = (juce::uint32) data[head + 12] | (juce::uint32) data[head + 13] << 8
                      | (juce::uint32) data[head + 14] << 16 | (juce::uint32) data[head + 15] << 24;
    EXPECT_EQ (rate, 44100u);

    // Decoded at 48 kHz, it holds as long a stream as the render, and is the
    // render (resampled by sox for the comparison) to within the codec's
    // error.
    render ({ "in.wav", "wet.wav", "--depth", "5", "--speed", "2" });
    ASSERT_EQ (runShell (dir.get(), "sox wet.wav -r 48000 wet48.wav && "
                                    "ffmpeg -nostdin -y -i out.opus -c:a pcm_f32le decoded.wav"),
               0);
    const auto decoded = readAudio (dir / "decoded.wav");
    const auto expected = readAudio (dir / "wet48.wav");
    EXPECT_EQ (decoded.sampleRate, 48000.0);
    EXPECT_NEAR (decoded.buffer.getNumSamples(), expected.buffer.getNumSamples(), 48);
    EXPECT_GT (snrDb (expected.buffer, decoded.buffer), 15.0);
}
