// --automation: parameter changes applied at their sample, the block split
// there as hosts split theirs.

#include "RenderToolFixture.h"

#include "core/ParameterIds.h"

#include <gtest/gtest.h>

using namespace rendertest;
namespace ids = tidewell::ParameterIds;

TEST_F (RenderTool, AutomationAppliesEachChangeAtItsSample)
{
    // A depth sweep, then the mix, then the chorus switched off; out of order
    // on purpose, with comments and blank lines.
    (dir / "sweep.txt").replaceWithText ("# time  parameter     value\n"
                                         "0       chorus_depth  2\n"
                                         "\n"
                                         "0.1     chorus_mix    3   # then less of it\n"
                                         "0.05    chorus_depth  6.5\n"
                                         "0.15\tchorus_on\t0\n");
    render ({ "stereo.wav", "out.wav", "--automation", "sweep.txt", "--speed", "3" });

    // 0.05 s at 44100 Hz is sample 2205; the block of 512 that holds it is split there.
    const std::vector<Change> changes { { 0, ids::chorusDepth, 2.0f }, { 2205, ids::chorusDepth, 6.5f }, { 4410, ids::chorusMix, 3.0f }, { 6615, ids::chorusOn, 0.0f } };
    const auto expected = referenceRender (stereo, fixtureRate, 2, { { ids::chorusSpeed, 3.0f } }, changes, 512);
    const auto written = readAudio (dir / "out.wav").buffer;
    ASSERT_EQ (written.getNumSamples(), fixtureLength);
    EXPECT_EQ (maxDifference (written, expected), 0.0f);

    // Without the split the same changes land at a block boundary instead,
    // and the render differs: the comparison can tell.
    const auto unsplit = referenceRender (stereo, fixtureRate, 2, { { ids::chorusSpeed, 3.0f } },
                                          { { 0, ids::chorusDepth, 2.0f }, { 2560, ids::chorusDepth, 6.5f }, { 4608, ids::chorusMix, 3.0f }, { 6656, ids::chorusOn, 0.0f } }, 512);
    EXPECT_GT (maxDifference (written, unsplit), 0.0f);

    // The switch sample exactly: the chorus runs up to sample 6614; from
    // 6615 on the plug-in copies the left input to both outputs.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NE (written.getSample (ch, 6614), stereo.getSample (0, 6614)) << ch;
        for (int i = 6615; i < fixtureLength; ++i)
            ASSERT_EQ (written.getSample (ch, i), stereo.getSample (0, i)) << ch << " at " << i;
    }
}

// A change that falls at or after the last sample is never heard: the
// render goes on, and a warning names the file and the lines.
TEST_F (RenderTool, AutomationChangesPastTheEndAreWarnedAbout)
{
    // The fixture is 11025 samples (0.25 s); 0.2499 s is sample 11021, heard.
    (dir / "late.txt").replaceWithText ("0.2499 chorus_depth 4\n"
                                        "0.25 chorus_mix 2\n"
                                        "# the end and after\n"
                                        "3 chorus_on 0\n");
    const auto result = tool ({ "stereo.wav", "out.wav", "--automation", "late.txt", "--quiet" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "tidewell1-render: warning: 'late.txt': 2 changes come at or after the end of the audio "
                           "(0.25 s) and are not heard: line 2 (chorus_mix at 0.25 s), line 4 (chorus_on at 3 s)\n");
    const auto expected = referenceRender (stereo, fixtureRate, 2, {}, { { 11021, ids::chorusDepth, 4.0f } }, 512);
    EXPECT_EQ (maxDifference (readAudio (dir / "out.wav").buffer, expected), 0.0f);

    // Every change heard: no warning.
    (dir / "heard.txt").replaceWithText ("0.2499 chorus_depth 4\n");
    const auto quiet = tool ({ "stereo.wav", "out.wav", "--automation", "heard.txt", "--quiet", "--force" });
    ASSERT_EQ (quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ (quiet.err, "");
}

TEST_F (RenderTool, AutomationFilesThatCannotBeRightAreRefused)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] {
        { "0 chorus_depth 2\n0.5 chorus_dept 3\n", "'auto.txt' line 2: unknown parameter 'chorus_dept' (chorus_on, chorus_depth" },
        { "0 chorus_depth 11\n", "'auto.txt' line 1: chorus_depth takes a number from 0 to 10, not '11'" },
        { "# on\n0 chorus_on 0.5\n", "'auto.txt' line 2: chorus_on is a switch: 0 or 1, not '0.5'" },
        { "-1 chorus_mix 2\n", "'auto.txt' line 1: the time must be a number of seconds from 0 on, not '-1'" },
        { "1e3 chorus_mix 2\n", "the time must be a number of seconds from 0 on, not '1e3'" },
        { "1 chorus_mix\n", "'auto.txt' line 1: expected TIME PARAMETER VALUE, found 2 fields" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        (dir / "auto.txt").replaceWithText (c.text);
        const auto result = tool ({ "stereo.wav", "out.wav", "--automation", "auto.txt", "--force" });
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_EQ (result.err.rfind ("tidewell1-render: error: ", 0), 0u) << result.err;
        EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
        EXPECT_FALSE ((dir / "out.wav").exists());
    }
    const auto missing = tool ({ "stereo.wav", "out.wav", "--automation", "none.txt" });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_NE (missing.err.find ("cannot read 'none.txt': no such file"), std::string::npos) << missing.err;
    const auto alone = tool ({ "--save-state", "s.state", "--automation", "auto.txt" });
    EXPECT_EQ (alone.exitCode, 2);
    EXPECT_NE (alone.err.find ("--automation changes parameters while rendering"), std::string::npos) << alone.err;
}
