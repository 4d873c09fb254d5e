// Several inputs with --output-dir, rendered in parallel.

#include "RenderToolFixture.h"

#include "core/ParameterIds.h"

#include <gtest/gtest.h>

using namespace rendertest;

namespace
{
// Counts the lines that begin with `start`: a match counts only at the beginning of the text or
// just after a newline, so the same words inside a line are ignored. `start` must not be empty,
// because the search moves on by its length and would never advance.
size_t countLines (const std::string& text, const std::string& start)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find (start, at)) != std::string::npos; at += start.size())
        if (at == 0 || text[at - 1] == '\n')
            ++n;
    return n;
}
} // namespace

// Renders the same four inputs under three job settings and expects the same reports and samples
// each time, then checks a batch with no failure and one where every output already exists.
TEST_F (RenderTool, BatchRendersEveryFileAndOneFailureStopsNoOther)
{
    ASSERT_TRUE ((dir / "out").createDirectory());
    writeAudio (dir / "third.wav", testSignal (2, 5000, 3), fixtureRate);
    (dir / "broken.wav").replaceWithText ("not audio");
    // The broken file comes second, so even with one job there are files left to render after the
    // failure.
    const Args inputs { "mono.wav", "broken.wav", "stereo.wav", "third.wav" };

    for (const char* jobs : std::initializer_list<const char*> { "1", "3", nullptr }) // one at a time, several, the default (cores)
    {
        SCOPED_TRACE (jobs != nullptr ? jobs : "default");
        // Needed from the second pass on, when the outputs of the pass before are still in the
        // directory.
        Args args { "--output-dir", "out", "--depth", "6", "--force" };
        if (jobs != nullptr)
            args.insert (args.end(), { "--jobs", jobs });
        args.insert (args.end(), inputs.begin(), inputs.end());
        const auto result = tool (args);

        EXPECT_EQ (result.exitCode, 1) << "one file failed";
        EXPECT_EQ (countLines (result.out, "rendered "), 4u) << result.out; // three files and the total
        for (const char* name : { "mono.wav", "stereo.wav", "third.wav" })
            EXPECT_NE (result.out.find ("rendered " + std::string (name) + " ("), std::string::npos) << result.out;
        EXPECT_NE (result.out.find ("-> out/stereo.wav (stereo, 32-bit float WAV)"), std::string::npos) << result.out;
        EXPECT_NE (result.out.find ("rendered 3 of 4 files: "), std::string::npos) << result.out;
        EXPECT_NE (result.out.find (", 1 failed\n"), std::string::npos) << result.out;
        // Compares the whole error output, so a warning or a second error from any of the other
        // files would fail here too.
        EXPECT_EQ (result.err, "tidewell1-render: error: cannot read 'broken.wav': not audio in a format the tool reads (WAV, "
                               "RF64, Wave64, AIFF, CAF, AU, FLAC, Ogg Vorbis, Opus, MP3): Format not recognised\n");

        const Values depth { { tidewell::ParameterIds::chorusDepth, 6.0f } };
        // A difference of exactly zero is required, so neither the number of jobs nor the
        // neighbouring files may change a single sample.
        EXPECT_EQ (maxDifference (readAudio (dir / "out/mono.wav").buffer, referenceRender (mono, fixtureRate, 1, depth)), 0.0f);
        EXPECT_EQ (maxDifference (readAudio (dir / "out/stereo.wav").buffer, referenceRender (stereo, fixtureRate, 2, depth)), 0.0f);
        EXPECT_EQ (maxDifference (readAudio (dir / "out/third.wav").buffer,
                                  referenceRender (testSignal (2, 5000, 3), fixtureRate, 2, depth)),
                   0.0f);
        EXPECT_FALSE ((dir / "out/broken.wav").exists());
    }

    // All good: exit 0. Existing outputs without --force fail one by one.
    auto result = tool ({ "--output-dir=out", "--quiet", "--force", "mono.wav", "stereo.wav" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out, "");
    // Both outputs are left over from the runs above. Each file is refused with its own error
    // line, and the summary is still printed, with 0 of 2 rendered.
    result = tool ({ "--output-dir", "out", "mono.wav", "stereo.wav" });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_EQ (countLines (result.err, "tidewell1-render: error: "), 2u) << result.err;
    EXPECT_NE (result.out.find ("rendered 0 of 2 files"), std::string::npos) << result.out;
}

// Each file's warnings name it: lines of files that end in any order still
// say which file clipped.
TEST_F (RenderTool, BatchWarningsNameTheirFiles)
{
    // Two inputs are amplified by 4 and 8 so that they clip, and one is reduced to a quarter so
    // that it does not.
    juce::AudioBuffer<float> loud (stereo);
    loud.applyGain (4.0f);
    writeAudio (dir / "loud.wav", loud, fixtureRate);
    juce::AudioBuffer<float> quiet (testSignal (2, 5000, 3));
    quiet.applyGain (0.25f);
    writeAudio (dir / "quiet.wav", quiet, fixtureRate);
    juce::AudioBuffer<float> louder (testSignal (1, 5000, 4));
    louder.applyGain (8.0f);
    writeAudio (dir / "louder.wav", louder, fixtureRate);

    // 16-bit samples cannot hold values beyond full scale, while the default 32-bit float output
    // can, so the clipping depends on this option. The warnings must appear despite --quiet and
    // leave the exit code at 0.
    const auto result = tool ({ "--output-dir", "out", "--bits", "16", "--quiet", "--jobs", "3", "loud.wav", "quiet.wav", "louder.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (countLines (result.err, "tidewell1-render: warning: "), 2u) << result.err;
    for (const char* name : { "out/loud.wav", "out/louder.wav" })
        EXPECT_NE (result.err.find ("tidewell1-render: warning: '" + std::string (name) + "': "), std::string::npos) << result.err;
    // The file that did not clip must not be mentioned at all, which shows that a warning is not
    // pinned on another file of the batch.
    EXPECT_EQ (result.err.find ("quiet.wav"), std::string::npos) << result.err;
}
