/*
 * Runs the render tool with factory presets and compares what it writes with what the plug-in's
 * own processor gives. The state saved by --save-state is the common thread: it is held against a
 * preset's state block as bytes, or unpacked into single values where options override the preset.
 * Audio is checked against a reference render from the same block. The last test covers the
 * printed list and the commands that must be refused without touching the directory.
 */
#include "RenderToolFixture.h"
#include "core/FactoryPresets.h"
#include "core/ParameterIds.h"
#include "render/CommandLine.h"

using namespace rendertest;
namespace ids = tidewell::ParameterIds;

// --preset NAME is the preset's state block loaded as --state loads one: the
// render equals a host restoring that block, for every preset.
TEST_F (RenderTool, PresetsRenderAsTheirStateBlocks)
{
    for (const auto& preset : tidewell::factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        const auto block = preset.stateBlock();
        // A preset that suits two channels in and two out gets the stereo file; any other gets the
        // mono file with --stereo-out. Both cases give two output channels, so one reference call
        // serves them. The tuple is a temporary whose life the const reference extends to the end
        // of the loop body.
        const auto& [input, outputs, args] = preset.suits (2, 2)
                                                 ? std::tuple { stereo, 2, Args { "stereo.wav", "out.wav" } }
                                                 : std::tuple { mono, 2, Args { "mono.wav", "out.wav", "--stereo-out" } };
        auto withPreset = args;
        withPreset.insert (withPreset.end(), { "--preset", preset.name, "--force", "--save-state", "out.state" });
        render (withPreset);

        // The value list is empty, so every setting in the reference comes from the block alone.
        // The match must be exact, with no tolerance.
        const auto expected = referenceRender (input, fixtureRate, outputs, {}, 512, false, &block);
        EXPECT_EQ (maxDifference (readAudio (dir / "out.wav").buffer, expected), 0.0f);
        juce::MemoryBlock saved;
        ASSERT_TRUE ((dir / "out.state").loadFileAsData (saved));
        EXPECT_EQ (saved, block);
        // Removed after each pass, so the state loaded for the next preset cannot be one left by
        // this preset.
        ASSERT_TRUE ((dir / "out.state").deleteFile());
    }
}

// Knob and switch options change single values of the preset, before or
// after --preset alike; the preset replaces the demo's own settings.
TEST_F (RenderTool, OptionsChangeSingleValuesOfAPreset)
{
    const auto* preset = tidewell::findFactoryPreset ("wide-ensemble");
    ASSERT_NE (preset, nullptr);
    // The same preset in two spellings and both argument forms, with the overrides after it and
    // before it. The commands name no audio file; the saved state alone is checked.
    for (const auto& args : { Args { "--preset", "Wide Ensemble", "--depth", "2", "--mono", "--save-state", "a.state" },
                              Args { "--depth", "2", "--mono", "--preset=WIDE-ENSEMBLE", "--save-state", "a.state" } })
    {
        SCOPED_TRACE (describe (args));
        render (args);
        juce::MemoryBlock block;
        ASSERT_TRUE ((dir / "a.state").loadFileAsData (block));
        auto values = stateValues (block);
        EXPECT_EQ (values[ids::chorusDepth], 2.0f);
        EXPECT_EQ (values[ids::stereoProc], 0.0f);
        // Speed and mix are not on the command line, so they must still hold the preset's values,
        // while depth and the stereo switch above hold the overrides.
        EXPECT_EQ (values[ids::chorusSpeed], preset->valueOf (ids::chorusSpeed));
        EXPECT_EQ (values[ids::chorusMix], preset->valueOf (ids::chorusMix));
        EXPECT_EQ (values[ids::chorusOn], 1.0f);
        ASSERT_TRUE ((dir / "a.state").deleteFile());
    }

    render ({ "--demo", "demo.wav", "--preset", "deep-tide", "--save-state", "demo.state" });
    juce::MemoryBlock demoState;
    ASSERT_TRUE ((dir / "demo.state").loadFileAsData (demoState));
    EXPECT_EQ (demoState, tidewell::findFactoryPreset ("Deep Tide")->stateBlock());
}

TEST_F (RenderTool, PresetListAndRefusals)
{
    const auto listed = tool ({ "--list-presets" });
    EXPECT_EQ (listed.exitCode, 0);
    EXPECT_EQ (listed.err, "");
    EXPECT_EQ (listed.out, tidewell::render::presetListText().toStdString());
    const juce::StringArray lines = juce::StringArray::fromLines (juce::String (listed.out).trimEnd());
    // Asserted before the loop, because the loop indexes the lines by preset number.
    ASSERT_EQ ((size_t) lines.size(), tidewell::factoryPresets().size());
    for (size_t i = 0; i < tidewell::factoryPresets().size(); ++i)
    {
        const auto& preset = tidewell::factoryPresets()[i];
        EXPECT_TRUE (lines[(int) i].startsWith (preset.name)) << lines[(int) i];
        EXPECT_TRUE (lines[(int) i].endsWith (preset.description)) << lines[(int) i];
        EXPECT_TRUE (lines[(int) i].contains ("--mix " + juce::String (preset.valueOf (ids::chorusMix), 1)));
    }

    // One snapshot spans all the refused commands: a file created, changed or removed by any of
    // them shows in the comparison after the loop.
    const auto before = snapshot (dir.get());
    const struct
    {
        Args args;
        const char* message;
    } cases[] {
        { { "mono.wav", "new.wav", "--preset", "Wobbly" }, "no factory preset 'Wobbly' (there are 'Subtle Double', " },
        { { "mono.wav", "new.wav", "--preset" }, "option '--preset' needs a value" },
        { { "mono.wav", "new.wav", "--preset", "deep-tide", "--state", "mono.wav" },
          "--preset and --state both give the starting state" },
        { { "--list-presets=all" }, "option '--list-presets' takes no value" },
        { { "mono.wav", "new.wav", "--presets", "deep-tide" }, "(did you mean '--preset'?)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c.args));
        const auto result = tool (c.args);
        // A mistake in the command line exits with 2, whereas input that cannot be read exits with
        // 1.
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ (snapshot (dir.get()), before) << "a refused command wrote something";
}
