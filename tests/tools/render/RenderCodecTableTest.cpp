// Every encoding libsndfile writes, in every container the tool reads that
// holds it, generated here with libsndfile itself: the tool renders (bypassed,
// to 32-bit float) exactly the frames and samples libsndfile's own decode of
// the file gives, from a file and from standard input.

#include "RenderToolFixture.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace rendertest;

namespace
{
// The containers the tool reads; libsndfile's other ones are refused.
const std::set<int> readContainers { SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_RF64, SF_FORMAT_W64, SF_FORMAT_AIFF,
                                     SF_FORMAT_CAF, SF_FORMAT_AU, SF_FORMAT_FLAC, SF_FORMAT_OGG, SF_FORMAT_MPEG };

struct Encoding
{
    int format = 0;   // container | encoding
    std::string name; // "WAV IMA ADPCM"
};

SF_FORMAT_INFO formatInfo (int command, int index)
{
    SF_FORMAT_INFO info {};
    info.format = index;
    sf_command (nullptr, command, &info, sizeof (info));
    return info;
}

// Every container × encoding pair libsndfile knows, for the containers read.
std::vector<Encoding> everyEncoding()
{
    int majors = 0, subtypes = 0;
    sf_command (nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &majors, sizeof (int));
    sf_command (nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &subtypes, sizeof (int));
    std::vector<Encoding> found;
    for (int m = 0; m < majors; ++m)
    {
        const auto major = formatInfo (SFC_GET_FORMAT_MAJOR, m);
        if (readContainers.count (major.format) == 0)
            continue;
        const std::string container (major.name, std::strcspn (major.name, " "));
        for (int s = 0; s < subtypes; ++s)
        {
            const auto subtype = formatInfo (SFC_GET_FORMAT_SUBTYPE, s);
            found.push_back ({ major.format | subtype.format, container + " " + subtype.name });
        }
    }
    return found;
}

// Writes `frames` of a test signal in `encoding`, stereo at 44.1 or 48 kHz
// where it holds that, else mono at 8 kHz (GSM 6.10, G.72x); false if
// libsndfile has no writer for it.
bool writeEncoded (const juce::File& file, const Encoding& encoding, int frames)
{
    for (const auto& [channels, rate] : { std::pair { 2, 44100 }, std::pair { 2, 48000 }, std::pair { 1, 8000 } })
    {
        SF_INFO info {};
        info.format = encoding.format;
        info.channels = channels;
        info.samplerate = rate;
        if (sf_format_check (&info) != SF_TRUE)
            continue;
        SNDFILE* out = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        if (out == nullptr)
            continue;
        const auto signal = testSignal (channels, frames, 7);
        std::vector<float> interleaved ((size_t) (frames * channels));
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch)
                interleaved[(size_t) (i * channels + ch)] = 0.7f * signal.getSample (ch, i);
        const bool written = sf_writef_float (out, interleaved.data(), frames) == frames;
        return sf_close (out) == 0 && written;
    }
    return false;
}

// libsndfile's own decode: every frame its reader gives, de-interleaved.
juce::AudioBuffer<float> decodeWithLibrary (const juce::File& file)
{
    SF_INFO info {};
    SNDFILE* in = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (in == nullptr)
        return {};
    std::vector<float> all, block ((size_t) (4096 * info.channels));
    for (sf_count_t n; (n = sf_readf_float (in, block.data(), 4096)) > 0;)
        all.insert (all.end(), block.begin(), block.begin() + n * info.channels);
    sf_close (in);
    const int frames = (int) (all.size() / (size_t) info.channels);
    juce::AudioBuffer<float> audio (info.channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < info.channels; ++ch)
            audio.setSample (ch, i, all[(size_t) (i * info.channels + ch)]);
    return audio;
}
} // namespace

TEST_F (RenderTool, EveryEncodingInEveryContainerRendersTheFramesTheFileHolds)
{
    // Not a multiple of any codec's block, so every last block is partial.
    constexpr int frames = 20011;
    std::set<std::string> rendered;
    for (const auto& encoding : everyEncoding())
    {
        SCOPED_TRACE (encoding.name);
        const auto input = dir / "in.audio";
        // Pairs libsndfile has no writer for (DWVW in AIFF) are left out.
        if (! writeEncoded (input, encoding, frames))
            continue;
        const auto expected = decodeWithLibrary (input);
        ASSERT_GT (expected.getNumSamples(), 0);

        const auto fromFile = tool ({ "in.audio", "from-file.wav", "--bypass", "--force", "-q" });
        RunOptions piped;
        piped.standardInput = input;
        const auto fromPipe = tool ({ "-", "from-pipe.wav", "--bypass", "--force", "-q" }, piped);
        for (const auto* result : { &fromFile, &fromPipe })
        {
            EXPECT_EQ (result->exitCode, 0) << result->err;
            EXPECT_EQ (result->err, "");
        }
        for (const char* output : { "from-file.wav", "from-pipe.wav" })
        {
            SCOPED_TRACE (output);
            const auto written = readAudio (dir / output).buffer;
            EXPECT_EQ (written.getNumSamples(), expected.getNumSamples());
            if (written.getNumSamples() == expected.getNumSamples())
            {
                EXPECT_EQ (maxDifference (written, expected), 0.0f);
            }
        }
        rendered.insert (encoding.name);
    }
    // The encodings whose frames the byte size does not give are among them.
    for (const char* kind : { "WAV IMA ADPCM", "WAV Microsoft ADPCM", "WAV GSM 6.10", "WAV 32kbs G721 ADPCM",
                              "WAV 32kbs NMS ADPCM", "AIFF 16 bit DWVW", "W64 IMA ADPCM", "W64 Microsoft ADPCM",
                              "W64 GSM 6.10", "AIFF IMA ADPCM", "AIFF GSM 6.10", "AU 32kbs G721 ADPCM", "AU 24kbs G723 ADPCM",
                              "AU 40kbs G723 ADPCM", "CAF U-Law", "CAF 16 bit ALAC", "WAV A-Law", "RF64 32 bit float",
                              "FLAC Signed 24 bit PCM", "OGG Vorbis", "OGG Opus", "MPEG-1/2 MPEG Layer III" })
        EXPECT_EQ (rendered.count (kind), 1u) << kind;
}
