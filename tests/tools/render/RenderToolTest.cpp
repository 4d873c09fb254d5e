// The tidewell1-render executable, run as a subprocess, against the processor
// driven directly in the test.

#include "RenderToolFixture.h"

#include "core/ControlLaws.h"
#include "core/ParameterIds.h"
#include "core/ParameterTable.h"
#include "core/StateBlock.h"
#include "render/CommandLine.h"
#include "render/DemoSignal.h"
#include "render/KnobWords.h"
#include "render/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <csignal>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace rendertest;
namespace ids = tidewell::ParameterIds;


//==============================================================================
TEST_F (RenderTool, OutputEqualsTheProcessorDrivenDirectly)
{
    // A row gives its settings twice: `flags` for the tool's command line and `values`, `block`
    // and `bypass` for the reference render. The two must agree, or the exact comparison fails
    // although the tool is right. A parameter left out of both keeps the processor's default on
    // either side.
    struct Case
    {
        const char* name;
        const char* input;
        Args flags;
        int outputs;
        Values values;
        // Must match the `--block` in `flags`. Rows without that flag use 512, so they also pin
        // the tool's default block to give the same samples as 512.
        int block;
        bool bypass;
        // False just for the bypass row, where the output must equal the input sample for sample;
        // the other rows must differ from it audibly.
        bool changesAudio;
    };
    // The rows cover the block extremes: 1 sample, 333 (which does not divide the 11025 samples),
    // and 65536, longer than the whole file. Switching the chorus off is not the same as bypassing
    // it: the `--off` row still expects changed audio, the `--bypass` row does not.
    const Case cases[] {
        { "mono, plug-in defaults", "mono.wav", {}, 1, {}, 512, false, true },
        { "mono in, stereo out", "mono.wav", { "--stereo-out", "--depth", "5", "--speed", "3", "--mix", "7" }, 2, { { ids::chorusDepth, 5.0f }, { ids::chorusSpeed, 3.0f }, { ids::chorusMix, 7.0f } }, 512, false, true },
        { "stereo, odd block size", "stereo.wav", { "--depth", "7.3", "--speed", "9.9", "--mix", "2", "--block", "333" }, 2, { { ids::chorusDepth, 7.3f }, { ids::chorusSpeed, 9.9f }, { ids::chorusMix, 2.0f } }, 333, false, true },
        { "stereo, mono processing", "stereo.wav", { "--mono", "--depth", "2" }, 2, { { ids::stereoProc, 0.0f }, { ids::chorusDepth, 2.0f } }, 512, false, true },
        { "chorus off", "stereo.wav", { "--off", "--depth", "5" }, 2, { { ids::chorusOn, 0.0f }, { ids::chorusDepth, 5.0f } }, 512, false, true },
        { "bypassed, mono in, stereo out", "mono.wav", { "--bypass", "--stereo-out", "--depth", "5" }, 2, { { ids::chorusDepth, 5.0f } }, 512, true, false },
        { "one-sample blocks", "mono.wav", { "--block", "1", "--depth", "10", "--speed", "10" }, 1, { { ids::chorusDepth, 10.0f }, { ids::chorusSpeed, 10.0f } }, 1, false, true },
        { "one block longer than the file", "stereo.wav", { "--block=65536", "--mix", "10" }, 2, { { ids::chorusMix, 10.0f } }, 65536, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto args = c.flags;
        // The file names go in front of the flags. `--force` is needed because the rows share
        // out.wav, which exists from the second row on and would otherwise be refused.
        args.insert (args.begin(), { c.input, "out.wav", "--force" });
        render (args);

        // The name is wrapped in a std::string because `==` on two `const char*` would compare
        // addresses instead of text.
        const auto& input = std::string (c.input) == "mono.wav" ? mono : stereo;
        const auto expected = referenceRender (input, fixtureRate, c.outputs, c.values, c.block, c.bypass);
        const auto written = readAudio (dir / "out.wav");

        EXPECT_EQ (written.sampleRate, fixtureRate);
        EXPECT_TRUE (written.usesFloatingPointData);
        // These two are ASSERTs because the copy and comparisons below rely on this channel count
        // and length; a mismatch ends the test here with a clear message instead of an infinite
        // difference later.
        ASSERT_EQ (written.buffer.getNumChannels(), c.outputs);
        ASSERT_EQ (written.buffer.getNumSamples(), fixtureLength);
        // Zero tolerance is possible because the WAV holds 32-bit floats, so storing the samples
        // rounds nothing. A difference here comes from the processing, the settings or the block
        // splitting.
        EXPECT_EQ (maxDifference (written.buffer, expected), 0.0f);

        // The comparison means something only if the processor did something.
        juce::AudioBuffer<float> inputOnOutputs (c.outputs, fixtureLength);
        // Spreads the input over the outputs as an unprocessed render would. With mono input and
        // two outputs, channel 1 takes min (1, 0) = 0, so both sides get the single input channel;
        // with stereo input, channel 1 takes channel 1.
        for (int ch = 0; ch < c.outputs; ++ch)
            inputOnOutputs.copyFrom (ch, 0, input, std::min (ch, input.getNumChannels() - 1), 0, fixtureLength);
        if (c.changesAudio)
            EXPECT_GT (maxDifference (written.buffer, inputOnOutputs), 0.01f);
        else
            EXPECT_EQ (maxDifference (written.buffer, inputOnOutputs), 0.0f);
    }
}

//==============================================================================
TEST_F (RenderTool, FlagsReachTheParameters)
{
    struct Case
    {
        Args flags;
        // Given by position in the rows, so the order here fixes the meaning of each number. The
        // first row, without flags, shows the defaults: 1, 0, 0, 10, 1.
        float on, depth, speed, mix, stereoProc;
    };
    // The snapping rows fit a knob step of 0.1: 0.04 is 0.4 steps and goes to 0, while 6.06 is
    // 60.6 steps and goes to 61, that is 6.1. The spellings `--depth 3.7` and `--depth=2.5` must
    // both work, as must a leading plus sign and a missing digit on either side of the point.
    const Case cases[] {
        { {}, 1, 0, 0, 10, 1 },
        { { "--depth", "3.7" }, 1, 3.7f, 0, 10, 1 },
        { { "--depth=2.5", "--speed=10", "--mix=0" }, 1, 2.5f, 10, 0, 1 },
        { { "--speed", "0.04" }, 1, 0, 0, 10, 1 }, // snapped down to the knob's step
        { { "--mix", "6.06" }, 1, 0, 0, 6.1f, 1 }, // snapped up
        { { "--depth", "+4" }, 1, 4, 0, 10, 1 },
        { { "--depth", ".5" }, 1, 0.5f, 0, 10, 1 },
        { { "--depth", "5." }, 1, 5, 0, 10, 1 },
        { { "--mono" }, 1, 0, 0, 10, 0 },
        { { "--off", "--stereo" }, 0, 0, 0, 10, 1 },
        { { "--on", "--mono", "--depth", "10", "--speed", "0", "--mix", "10" }, 1, 10, 0, 10, 0 },
        { { "--off", "--off", "--depth", "1", "--depth", "9" }, 0, 9, 0, 10, 1 }, // repeats: the last value
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c.flags));
        // Lists all five parameters, not just those the flags name, so a flag that disturbs a
        // neighbouring value fails too.
        const Values expected { { ids::chorusOn, c.on }, { ids::chorusDepth, c.depth }, { ids::chorusSpeed, c.speed }, { ids::chorusMix, c.mix }, { ids::stereoProc, c.stereoProc } };

        // Through the executable: the saved state block.
        auto args = c.flags;
        // Saving a state is a complete job by itself, so no audio files are named. `--force` lets
        // each row replace the flags.state of the row before.
        args.insert (args.end(), { "--save-state", "flags.state", "--force" });
        render (args);
        juce::MemoryBlock saved;
        ASSERT_TRUE ((dir / "flags.state").loadFileAsData (saved));
        // The decoded values are compared with a small tolerance and tell which parameter is off.
        // The byte comparison after them is stricter: it also fails if a value was rounded
        // differently from the way a host would store it.
        auto values = stateValues (saved);
        for (auto& [id, value] : expected)
            EXPECT_NEAR (values[id], value, 1.0e-5f) << id;

        // A host that sets the same values saves the same bytes.
        EXPECT_EQ (saved, hostState (expected));

        // Through the renderer's own API.
        juce::StringArray commandLine;
        for (auto& a : args)
            commandLine.add (a);
        // Parses the same arguments inside the test process, with the test folder as the base for
        // relative names. `render` added `--quiet` to a copy of its own, so it is not among them.
        const auto command = tidewell::render::parseCommandLine (commandLine, dir.get());
        // Checks the second half of the path, from parsed values to a live processor, without
        // going through a saved block. If this fails while the state file is right, the fault lies
        // in how the processor is set up or read.
        auto processor = tidewell::render::createConfiguredProcessor ({ 2, 2 }, nullptr, command.job.values);
        for (auto& [id, value] : expected)
            EXPECT_NEAR (tidewell::render::parameterValue (*processor, id), value, 1.0e-5f) << id;
    }
}

// Calls the parser directly, so a plain TEST is enough and no folder or subprocess is needed.
TEST (RenderCommandLine, DecimalNumbersAreReadStrictly)
{
    struct Case
    {
        const char* text;
        // Empty for text that must be rejected. An empty optional is unequal to every number, so a
        // parser that turned "abc" into 0 would fail its row.
        std::optional<double> value;
    };
    // Several of the rejected spellings are ones the C library's strtod accepts: leading blanks,
    // exponents, hexadecimal, nan and inf. It would also stop quietly at the x of "5x". Replacing
    // the parser with a bare strtod call therefore breaks these rows.
    const Case cases[] {
        { "5", 5.0 },
        { "0", 0.0 },
        { "10", 10.0 },
        { "3.75", 3.75 },
        { "-0.5", -0.5 },
        { "+2", 2.0 },
        { ".5", 0.5 },
        { "5.", 5.0 },
        { "", std::nullopt },
        { "-", std::nullopt },
        { ".", std::nullopt },
        { "abc", std::nullopt },
        { "5x", std::nullopt },
        { " 5", std::nullopt },
        { "5 ", std::nullopt },
        { "1e1", std::nullopt },
        { "0x5", std::nullopt },
        { "nan", std::nullopt },
        { "inf", std::nullopt },
        { "1.2.3", std::nullopt },
        { "5,5", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tidewell::render::parseDecimal (juce::String (c.text)), c.value) << "'" << c.text << "'";
}

//==============================================================================
TEST_F (RenderTool, StateBlocksRoundTripAndAgreeWithTheFlags)
{
    // The same settings as `flags` below, written once for the host path and once for the command
    // line. Chorus on is left out of both, so its default must come out the same by either route.
    const Values chosen { { ids::chorusDepth, 6.1f }, { ids::chorusSpeed, 2.2f }, { ids::chorusMix, 3.3f }, { ids::stereoProc, 0.0f } };
    const Args flags { "--depth", "6.1", "--speed", "2.2", "--mix", "3.3", "--mono" };

    auto args = flags;
    // Appends to a copy: `flags` itself is needed again further down for an audio render with the
    // same settings.
    args.insert (args.end(), { "--save-state", "a.state" });
    render (args);
    juce::MemoryBlock a, b, c;
    ASSERT_TRUE ((dir / "a.state").loadFileAsData (a));
    EXPECT_EQ (a, hostState (chosen)) << "the command line and a host preset disagree";

    // Loading and saving again gives the same bytes.
    render ({ "--state", "a.state", "--save-state", "b.state" });
    // Equal bytes mean that loading loses nothing. If values were snapped or rounded anew on each
    // load, repeated load and save runs could drift away from the original.
    ASSERT_TRUE ((dir / "b.state").loadFileAsData (b));
    EXPECT_EQ (a, b);

    // A flag on top of a state changes that value only.
    render ({ "--state", "a.state", "--depth", "9", "--save-state", "c.state" });
    ASSERT_TRUE ((dir / "c.state").loadFileAsData (c));
    // Depth must come from the flag and the other four from a.state. The tolerance is tight:
    // floats near 9 lie about 9.5e-7 apart, so 1e-6 allows a single step of rounding. The two
    // switches are 0 or 1, which floats hold exactly, so they are compared for equality.
    auto values = stateValues (c);
    EXPECT_NEAR (values[ids::chorusDepth], 9.0f, 1.0e-6f);
    EXPECT_NEAR (values[ids::chorusSpeed], 2.2f, 1.0e-6f);
    EXPECT_NEAR (values[ids::chorusMix], 3.3f, 1.0e-6f);
    EXPECT_EQ (values[ids::stereoProc], 0.0f);
    EXPECT_EQ (values[ids::chorusOn], 1.0f);

    // Rendering from the state, from the flags, and a host restoring the
    // state all give the same audio.
    render ({ "stereo.wav", "from-state.wav", "--state", "a.state" });
    args = flags;
    args.insert (args.begin(), { "stereo.wav", "from-flags.wav" });
    render (args);
    // The values list is empty on purpose, so the settings reach this processor through the state
    // block alone. Both files are then compared with this one render, which also proves them equal
    // to each other.
    const auto expected = referenceRender (stereo, fixtureRate, 2, {}, 512, false, &a);
    EXPECT_EQ (maxDifference (readAudio (dir / "from-state.wav").buffer, expected), 0.0f);
    EXPECT_EQ (maxDifference (readAudio (dir / "from-flags.wav").buffer, expected), 0.0f);
}

//==============================================================================
TEST_F (RenderTool, LayoutsAndOutputFormats)
{
    struct Case
    {
        const char* input;
        Args flags;
        const char* output;
        int channels;
        int bits; // 0: lossy, no bit depth to check
        bool isFloat;
        float tolerance; // against the float render: quantisation, or the lossy codec's error
    };
    // The size of one quantisation step with full scale at 1.0: 2^23 steps for 24 bits and 2^15
    // for 16. One 16-bit step is about 3.05e-5, so the undithered tolerance below comes to about
    // 1.53e-5.
    const float lsb24 = 1.0f / 8388608.0f, lsb16 = 1.0f / 32768.0f;
    // Rounding to the nearest step, with room for the reader's own scaling.
    const float half24 = 0.501f * lsb24, half16 = 0.501f * lsb16;
    // Rows without `--bits` fix the default depth of a format: 32-bit float for WAV, 24 bits for
    // AIFF and FLAC. The 24-bit WAV row has no dither flag but the undithered tolerance, so dither
    // must not be on by default there. A dithered row allows 1.5 steps, half a step of rounding
    // plus one of dither. Upper-case extensions must select the same formats as lower-case ones.
    const Case cases[] {
        { "mono.wav", {}, "out.wav", 1, 32, true, 0.0f },
        { "mono.wav", { "--stereo-out" }, "out.wav", 2, 32, true, 0.0f },
        { "stereo.wav", {}, "out.wav", 2, 32, true, 0.0f },
        { "stereo.wav", { "--stereo-out" }, "out.wav", 2, 32, true, 0.0f },
        { "stereo.wav", { "--bits", "32" }, "out.WAV", 2, 32, true, 0.0f },
        { "stereo.wav", { "--bits", "24" }, "out.wav", 2, 24, false, half24 },
        { "mono.wav", { "--bits", "16", "--dither", "none" }, "out.wav", 1, 16, false, half16 },
        { "stereo.wav", {}, "out.aiff", 2, 24, false, half24 },
        { "mono.wav", { "--bits", "16", "--dither=none" }, "out.AIF", 1, 16, false, half16 },
        { "stereo.wav", {}, "out.flac", 2, 24, false, half24 },
        { "mono.wav", { "--bits", "16", "--stereo-out", "--dither", "none" }, "out.flac", 2, 16, false, half16 },
        // Dither (the default at 16 bits) adds at most one step either side.
        { "mono.wav", { "--bits", "16" }, "out.wav", 1, 16, false, 1.5f * lsb16 },
        { "stereo.wav", { "--bits", "24", "--dither", "tpdf" }, "out.aiff", 2, 24, false, 1.5f * lsb24 },
        { "stereo.wav", { "--bits", "16" }, "out.flac", 2, 16, false, 1.5f * lsb16 },
        { "stereo.wav", { "--quality", "8" }, "out.ogg", 2, 0, true, 0.08f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.input) + " -> " + c.output + " " + describe (c.flags));
        // The result has to be decoded to be checked, so FLAC rows are skipped in builds that set
        // TIDEWELL_SKIP_FLAC_DECODING.
        if (! canDecodeFlac && decodesFlac (c.output))
            continue;
        auto args = c.flags;
        // Every row renders at depth 3. The reference further down repeats that number, and the
        // two must be changed together.
        args.insert (args.begin(), { c.input, c.output, "--force", "--depth", "3" });
        render (args);

        const auto& input = std::string (c.input) == "mono.wav" ? mono : stereo;
        const auto expected = referenceRender (input, fixtureRate, c.channels, { { ids::chorusDepth, 3.0f } });
        const auto written = readAudio (dir / c.output);
        EXPECT_EQ (written.sampleRate, fixtureRate);
        // A bit depth of 0 marks the Ogg row, which skips both checks; its `isFloat` entry is then
        // not used.
        if (c.bits != 0)
        {
            EXPECT_EQ (written.bitsPerSample, c.bits);
            EXPECT_EQ (written.usesFloatingPointData, c.isFloat);
        }
        // Channels and length come before the samples: a codec that pads or trims the audio is
        // reported as a length error, not as an infinite difference.
        ASSERT_EQ (written.buffer.getNumChannels(), c.channels);
        ASSERT_EQ (written.buffer.getNumSamples(), fixtureLength);
        // One comparison serves exact and inexact formats. The float WAV rows have a tolerance of
        // 0, so for them this still demands identical samples.
        EXPECT_LE (maxDifference (written.buffer, expected), c.tolerance);
    }
}

TEST_F (RenderTool, ReadsEveryInputFormat)
{
    struct Case
    {
        const char* file;
        // The depth the test writes the file in. 0 means that the tool makes the file instead of
        // the test.
        int bits;
    };
    const Case cases[] { { "in16.wav", 16 }, { "in24.wav", 24 }, { "in.flac", 24 }, { "in.aiff", 16 }, { "in.ogg", 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        if (! canDecodeFlac && decodesFlac (c.file))
            continue;
        // The Ogg file comes out of a render, so it holds audio already processed once and then
        // compressed. That does no harm, since the reference starts from whatever this file
        // decodes to and not from `stereo`.
        if (c.bits != 0)
            writeAudio (dir / c.file, stereo, fixtureRate, c.bits);
        else
            render ({ "stereo.wav", c.file }); // the test helper writes no Ogg; the tool does
        render ({ c.file, "out.wav", "--force", "--depth", "8", "--speed", "4" });

        // The reference gets the same decoded samples the tool read.
        const auto decoded = readAudio (dir / c.file);
        // Starting from the decoded samples takes the loss of 16-bit or Ogg storage out of the
        // comparison. What remains is whether the tool reads the same samples as the test's
        // reader, and that can be checked with zero tolerance.
        ASSERT_EQ (decoded.buffer.getNumChannels(), 2);
        const auto expected = referenceRender (decoded.buffer, fixtureRate, 2,
                                               { { ids::chorusDepth, 8.0f }, { ids::chorusSpeed, 4.0f } });
        EXPECT_EQ (maxDifference (readAudio (dir / "out.wav").buffer, expected), 0.0f);
    }
}

//==============================================================================
TEST_F (RenderTool, DemoIsRenderedOnlyWhenAskedFor)
{
    // Run without `--quiet`, so the empty stderr checked below also shows that a successful run
    // without a terminal writes nothing there.
    const auto result = tool ({ "--demo", "demo.wav", "--plot", "demo.png" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");

    // The same signal made inside the test. It serves as the input of the reference render, so
    // demo.wav is checked against a full recomputation and not against a stored file.
    const auto demo = tidewell::render::makeDemoSignal();
    // At 48000 Hz, the rate checked below, the bounds of 3 and 15 seconds are 144000 and 720000
    // samples.
    const double seconds = demo.getNumSamples() / tidewell::render::demoSampleRate;
    EXPECT_GE (seconds, 3.0);
    EXPECT_LE (seconds, 15.0);
    // The demo peaks at half of full scale, about -6 dBFS. That leaves room for the chorus to add
    // to it, and the rendered result is checked further down to stay under 1.0.
    EXPECT_NEAR (demo.getMagnitude (0, 0, demo.getNumSamples()), 0.5f, 1.0e-6f);
    // Looks at the first 48000 samples alone, so a demo that opens with a second of silence fails
    // even if the rest is loud.
    EXPECT_GT (demo.getRMSLevel (0, 0, 48000), 0.01f);
    EXPECT_EQ (maxDifference (demo, tidewell::render::makeDemoSignal()), 0.0f) << "the demo must be deterministic";

    // Mono demo in, stereo out, the demo's settings.
    const auto written = readAudio (dir / "demo.wav");
    EXPECT_EQ (written.sampleRate, 48000.0);
    EXPECT_TRUE (written.usesFloatingPointData);
    ASSERT_EQ (written.buffer.getNumChannels(), 2);
    // The demo's settings are spelled out here and differ from the plug-in's defaults of depth 0,
    // speed 0 and mix 10. Changing the demo in the tool means changing this list too.
    const auto expected = referenceRender (demo, 48000.0, 2,
                                           { { ids::chorusOn, 1.0f }, { ids::chorusDepth, 4.0f }, { ids::chorusSpeed, 1.2f }, { ids::chorusMix, 6.0f }, { ids::stereoProc, 1.0f } });
    EXPECT_EQ (maxDifference (written.buffer, expected), 0.0f);

    // The chorus spreads the mono phrase: the two sides differ, nothing clips.
    float sideDifference = 0.0f;
    // Finds the largest gap between left and right. The source is mono, so a gap can only come
    // from the stereo processing.
    for (int i = 0; i < written.buffer.getNumSamples(); ++i)
        sideDifference = std::max (sideDifference, std::abs (written.buffer.getSample (0, i) - written.buffer.getSample (1, i)));
    EXPECT_GT (sideDifference, 0.05f);
    EXPECT_LT (written.buffer.getMagnitude (0, written.buffer.getNumSamples()), 1.0f);

    // Every run writes the same bytes.
    render ({ "again.wav", "--demo" });
    // The second run gives its arguments in another order and draws no plot, yet must produce the
    // same bytes. Nothing that varies between runs, such as a time or the file's own name, may get
    // into the WAV.
    EXPECT_TRUE ((dir / "again.wav").hasIdenticalContentTo (dir / "demo.wav"));

    // The plot is a picture of the promised size with something drawn on it.
    const auto image = juce::ImageFileFormat::loadFrom (dir / "demo.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1600);
    EXPECT_EQ (image.getHeight(), 1000);
    std::set<juce::uint32> colours;
    // Reads every seventh pixel both ways, 229 x 143 = 32747 of the 1.6 million, which is enough
    // to count colours and much quicker than reading them all.
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());
    // An empty picture would give one colour and a few flat shapes a handful; more than 50 takes
    // real drawing with shading or smoothed edges.
    EXPECT_GT (colours.size(), 50u);
}

// Four runs cover the combinations of plain or `--quiet` with stderr redirected or on a terminal.
// The report belongs on stdout and the progress bar on stderr, so a script can read one without
// the other.
TEST_F (RenderTool, ReportsOnStdoutAndShowsProgressOnlyOnATerminal)
{
    auto result = tool ({ "stereo.wav", "out.wav" });
    ASSERT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.err, "") << "no progress bar when stderr is not a terminal";
    // The report is a single line ending in one line break, so it stays easy to collect when many
    // files are rendered in a loop.
    EXPECT_EQ (std::count (result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    // Looks for fragments rather than the full line, because the speed differs from run to run.
    // The duration is fixed: 11025 samples at 44100 Hz are 0.25 s.
    for (const char* part : { "stereo.wav", "out.wav", "0.25 s", "dBFS", "x realtime" })
        EXPECT_NE (result.out.find (part), std::string::npos) << part << " in " << result.out;

    result = tool ({ "stereo.wav", "quiet.wav", "--quiet" });
    ASSERT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.out, "");
    EXPECT_EQ (result.err, "");

    RunOptions terminal;
    // Gives the tool a pseudo-terminal as stderr, the condition under which it draws its progress
    // bar.
    terminal.stderrOnTerminal = true;
    result = tool ({ "stereo.wav", "tty.wav" }, terminal);
    ASSERT_EQ (result.exitCode, 0);
    // The carriage return shows that the bar is redrawn in place, and the 100% that it runs to the
    // end instead of stopping at its last partial update.
    for (const char* part : { "100%", "x realtime", "\r" })
        EXPECT_NE (result.err.find (part), std::string::npos) << part;

    // With both conditions set, `--quiet` must win over the terminal.
    result = tool ({ "stereo.wav", "tty-quiet.wav", "--quiet" }, terminal);
    ASSERT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.err, "");
}

TEST_F (RenderTool, HelpAndVersion)
{
    auto result = tool ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    // Searching backwards from position 0 can match at the very start only, so a result of 0 means
    // that the text begins with this phrase.
    EXPECT_EQ (result.out.rfind ("usage: tidewell1-render", 0), 0u);
    EXPECT_EQ (result.err, "");

    result = tool ({ "--version" });
    EXPECT_EQ (result.exitCode, 0);
    // The version is compared with the macro the test itself is compiled with, so it needs no edit
    // when the version number changes.
    EXPECT_EQ (result.out, std::string ("tidewell1-render ") + JucePlugin_VersionString + "\n");

    result = tool ({ "-h" });
    EXPECT_EQ (result.exitCode, 0);
    // The short option must print the complete usage text and nothing else, not merely the same
    // opening line.
    EXPECT_EQ (result.out, tidewell::render::usageText);
}

// Each knob's default and the ends of its law, in the law's units, in the
// usage text under its option and in the manual page's entry for it: the
// words follow the table and the laws, and cannot fall behind them.
TEST (RenderDocumentation, EachKnobsDefaultAndSoundAreInTheUsageTextAndTheManualPage)
{
    namespace table = tidewell::parameterTable;
    using tidewell::render::figure;
    const juce::String usage (tidewell::render::usageText);
    const auto manual = juce::File (TIDEWELL_RENDER_MANUAL).loadFileAsString();
    // The words alone: no line breaks, no roff markup for minus signs.
    const auto plain = [] (const juce::String& text) {
        // Breaking at blanks and line ends and joining with single blanks undoes the wrapping of
        // both texts, so "default" at the end of one line and its number on the next still read as
        // "default 5". The empty tokens left by runs of blanks have to go first, or the joined
        // text would keep the gaps.
        auto words = juce::StringArray::fromTokens (text.replace ("\\-", "-"), " \n", "");
        words.removeEmptyStrings();
        return words.joinIntoString (" ");
    };

    struct Knob
    {
        const char* id;
        juce::String low, high; // the law at 0 and at 10, as the words give them
    };
    const auto& depth = table::row (tidewell::ParameterIds::chorusDepth);
    const auto& speed = table::row (tidewell::ParameterIds::chorusSpeed);
    const auto& mix = table::row (tidewell::ParameterIds::chorusMix);
    namespace laws = tidewell::controlLaws;
    // The numbers are computed from the laws, but the words around them are fixed here. That
    // includes -2.5 dB, which is a gain of 0.75, since 20 * log10 (0.75) is about -2.5. If the end
    // of the mix law moves, that figure has to be changed by hand along with both texts.
    const Knob knobs[] {
        { depth.id, figure (laws::sweepStartMs) + " to", figure (laws::sweepStartMs + laws::sweepRangeMs) + " ms" },
        { speed.id, figure (speed.law (0.0f)) + " Hz at 0", figure (speed.law (10.0f)) + " Hz at 10" },
        { mix.id, figure (mix.law (0.0f)) + " (dry only) at 0", figure (mix.law (10.0f)) + " (-2.5 dB) at 10" },
    };
    for (const auto& k : knobs)
    {
        const auto& p = table::row (k.id);
        SCOPED_TRACE (p.id);
        const auto option = juce::String (p.renderer.option);
        // Cuts out one option's description, from its own line to the next line that starts with
        // an option. Starting the search with a line break and two blanks skips mentions of the
        // option in running text. If the entry is missing the cut is empty, and the checks below
        // fail instead of finding the numbers somewhere else.
        const auto inUsage = plain (usage.fromFirstOccurrenceOf ("\n  " + option + " N", false, false).upToFirstOccurrenceOf ("\n  -", false, false));
        // The heading as the manual page's source has it: a .BI request with escaped minus signs
        // and the argument N in quotes. The entry runs up to the next .TP, the man macro that
        // opens a new item, so its heading must keep exactly this form to be found.
        const auto entry = ".BI " + option.replace ("-", "\\-") + " \" N\"\n";
        const auto inManual = plain (manual.fromFirstOccurrenceOf (entry, false, false).upToFirstOccurrenceOf (".TP", false, false));
        // The same three phrases are demanded of both texts, so editing one and forgetting the
        // other fails.
        for (const auto& words : { inUsage, inManual })
        {
            EXPECT_TRUE (words.contains ("default " + figure (p.defaultValue))) << words;
            EXPECT_TRUE (words.contains (k.low)) << words;
            EXPECT_TRUE (words.contains (k.high)) << words;
        }
    }
    // What a render without options does, in both.
    for (const auto& text : { plain (usage), plain (manual) })
        EXPECT_TRUE (text.contains ("25 ms late at a gain of 0.75")) << text;
}

// Every option the usage text names is one the parser knows and the manual
// page documents, so neither falls behind the other.
TEST (RenderDocumentation, UsageTextAndManualPageNameEveryOption)
{
    const juce::String usage (tidewell::render::usageText);
    const auto manual = juce::File (TIDEWELL_RENDER_MANUAL).loadFileAsString();
    // Loading a file that is not there gives an empty string, not an error. Without this check, a
    // wrong path would show up as a long list of undocumented options.
    ASSERT_TRUE (manual.startsWith (".TH TIDEWELL1-RENDER 1")) << "the manual page is missing";

    // A set, because the usage text may name an option several times and one check for each is
    // enough.
    std::set<juce::String> options;
    // Visits each minus sign in the text and lets the tests below decide whether an option starts
    // there. Searching on from `i + 1` makes the loop move forward, and a result of -1 ends it.
    for (int i = usage.indexOf ("-"); i >= 0; i = usage.indexOf (i + 1, "-"))
    {
        // The example pipeline's sox options are not ours.
        const auto lineStart = usage.substring (0, i).lastIndexOfChar ('\n') + 1;
        // Looks at the part of the line before the minus sign, so it skips what follows a leading
        // sox command and leaves the other lines alone.
        if (usage.substring (lineStart, i).trim().startsWith ("sox"))
            continue;
        // An option starts at the beginning of the text or after a blank or a comma. This drops
        // the second minus of "--depth", the one inside "--stereo-out" and the hyphen of
        // "tidewell1-render", which would otherwise be collected as options of their own.
        if (i > 0 && ! juce::CharacterFunctions::isWhitespace (usage[i - 1]) && usage[i - 1] != ',')
            continue;
        // Takes lower-case letters and minus signs and stops at anything else, so "--depth=5" and
        // "--depth," both give "--depth". An option with a digit or a capital in its name would be
        // cut short here.
        const auto word = usage.substring (i).initialSectionContainingOnly ("-abcdefghijklmnopqrstuvwxyz");
        // Drops a lone "-", which stands for standard input or output, and a bare "--".
        if (word.length() > 1 && word != "--")
            options.insert (word);
    }
    // Guards the scan itself. If a new layout of the usage text made it find nothing, the loop
    // below would have nothing to check and the test would pass without testing.
    for (const char* expected : { "--depth", "--mono", "--off", "--bits", "-h", "-q", "--quiet", "--help" })
        EXPECT_EQ (options.count (expected), 1u) << expected;

    for (const auto& option : options)
    {
        SCOPED_TRACE (option);
        // roff writes each '-' as "\-"; "--stereo" must not be found inside "--stereo-out".
        const auto escaped = option.replace ("-", "\\-");
        bool documented = false;
        // Tries each place where the name occurs until one is a whole word. For "-h", the match
        // inside "--help" is followed by the letter e and is passed over; for "--stereo", the
        // match inside "--stereo-out" is followed by the backslash of the next escaped minus.
        for (int at = manual.indexOf (escaped); at >= 0 && ! documented; at = manual.indexOf (at + 1, escaped))
            documented = ! juce::CharacterFunctions::isLetter (manual[at + escaped.length()])
                         && manual[at + escaped.length()] != '\\';
        EXPECT_TRUE (documented) << "not in the manual page";
        // An option alone is usually not a complete command line, so a Failure about a missing
        // value or a missing output file is expected here. The one thing that must not be reported
        // is that the option is unknown.
        try
        {
            tidewell::render::parseCommandLine ({ option }, juce::File::getCurrentWorkingDirectory());
        }
        catch (const tidewell::render::Failure& failure)
        {
            EXPECT_EQ (juce::String (failure.what()).indexOf ("unknown option"), -1) << failure.what();
        }
    }

    // What the two switches do to a stereo file is said in both places.
    for (const auto* text : { &usage, &manual })
        EXPECT_TRUE (text->contains ("right")) << "--mono and --off on a stereo file";
}

TEST_F (RenderTool, ForceReplacesAnExistingOutputAndLeavesNoTemporaryFiles)
{
    (dir / "out.wav").replaceWithText ("precious");
    // Asks for all three kinds of output in one run, so each of them has the chance to leave a
    // temporary file behind.
    render ({ "mono.wav", "out.wav", "--force", "--save-state", "s.state", "--plot", "p.png" });
    // The old content was plain text, so reading back the full number of samples proves that the
    // file was really replaced.
    EXPECT_EQ (readAudio (dir / "out.wav").buffer.getNumSamples(), fixtureLength);

    // Compares the complete set of names. `snapshot` lists hidden files too, so a forgotten
    // temporary file shows up as an extra name.
    std::set<std::string> names;
    for (auto& [name, content] : snapshot (dir.get()))
        names.insert (name);
    EXPECT_EQ (names, (std::set<std::string> { "mono.wav", "stereo.wav", "out.wav", "s.state", "p.png" }));
}

namespace
{
// The first `bytes` bytes of `from`, as a file cut short in a copy.
void cutShort (const juce::File& from, const juce::File& to, size_t bytes)
{
    juce::MemoryBlock data;
    from.loadFileAsData (data);
    // The smaller of the two sizes keeps the write inside the loaded data when a file is shorter
    // than the requested cut; such a file is then copied whole.
    to.replaceWithData (data.getData(), std::min (bytes, data.getSize()));
}

// A copy of `from` with 64 bytes in its middle scrambled.
void damage (const juce::File& from, const juce::File& to)
{
    juce::MemoryBlock data;
    from.loadFileAsData (data);
    auto* bytes = static_cast<unsigned char*> (data.getData());
    // Exclusive-or with a value other than zero changes every byte it touches, so the damage
    // cannot turn out to be none. The length stays the same, so checks of size pass and the
    // decoder has to notice. The second bound matters for files under 128 bytes, where 64 bytes
    // from the middle would run past the end.
    for (size_t i = data.getSize() / 2; i < data.getSize() / 2 + 64 && i < data.getSize(); ++i)
        bytes[i] ^= 0x5a;
    to.replaceWithData (data.getData(), data.getSize());
}

// A WAV of format `tag` (1 PCM, 3 float, 7 mu-law, ...) with 1000 data bytes;
// `blockAlign` 0 takes the one the channels and bits give, `withData` false
// leaves out the data chunk.
juce::MemoryBlock wavBytes (int tag, int bits, int channels, int blockAlign = 0, bool withData = true)
{
    juce::MemoryOutputStream out;
    // For 16-bit stereo this gives 2 * 16 / 8 = 4 bytes a frame. A caller can pass another number
    // to make the header contradict itself. The lower limit of 1 keeps depths under 8 bits on one
    // channel from giving 0.
    if (blockAlign == 0)
        blockAlign = std::max (1, channels * bits / 8);
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 1008
    // for the data chunk with its header make 1036. Without the data chunk, 28 remain. The size is
    // right either way, so a refusal must be for the fault the caller asked for.
    out.writeInt (withData ? 1036 : 28);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) tag);
    out.writeShort ((short) channels);
    // This field sits at byte 24 of the file and the data chunk starts at byte 36. Callers below
    // overwrite both by those positions, so adding or moving a field here breaks them.
    out.writeInt (44100);
    out.writeInt ((int) (44100u * (juce::uint32) blockAlign)); // wraps, as a 32-bit field does
    // The field has 16 bits, so a larger frame size loses its upper part: 65535 channels of 16
    // bits need 131070 bytes, and 65534 is stored.
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    if (withData)
    {
        out.write ("data", 4);
        out.writeInt (1000);
        out.writeRepeatedByte (0x55, 1000);
    }
    return out.getMemoryBlock();
}

void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes) { file.replaceWithData (bytes.getData(), bytes.getSize()); }

void writeBase64 (const juce::File& file, const char* text)
{
    juce::MemoryOutputStream decoded;
    // ASSERT_TRUE needs a function returning void, which is why this helper hands nothing back. If
    // the text does not decode, no file is written.
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, text));
    writeBytes (file, decoded.getMemoryBlock());
}

// One command line that must be refused. The rows use exit code 2 where the command line itself is
// at fault, and 1 where a file, a folder or the contents of one stops the render.
struct Refusal
{
    Args args;
    int exitCode;
    // A part of the expected message, not the whole. Rows can stop before a number or a library's
    // wording that may vary.
    const char* message;
    long fileSizeLimit = -1;
    const char* standardInput = nullptr; // a file of the folder fed to stdin
};

// Each case fails with exit code and one line naming what is wrong, and
// leaves every file of the folder as it was: nothing created, changed or
// left behind.
void expectRefusals (RenderTool& test, const std::vector<Refusal>& cases)
{
    // Taken once for all rows, because no row may change the folder. A row that does leaves its
    // trace for the rows after it, so when several fail on the snapshot, the first is the one to
    // look at.
    const auto before = snapshot (test.dir.get());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c.args));
        RunOptions options;
        options.fileSizeLimit = c.fileSizeLimit;
        // The name is resolved in the test folder. The rows that set it pass "-" as the input, so
        // the tool reads the file from a stream and has to call it 'stdin' in its message.
        if (c.standardInput != nullptr)
            options.standardInput = test.dir / c.standardInput;
        const auto result = test.tool (c.args, options);

        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_EQ (result.out, "");
        const std::string prefix = "tidewell1-render: error: ";
        EXPECT_EQ (result.err.rfind (prefix, 0), 0u) << result.err;
        // The prefix must stand at the very start, while the row's text may be anywhere in the
        // line.
        EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
        // One line break, which the next check places at the end, makes the message exactly one
        // complete line.
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ (result.err.back(), '\n');
        // Rows with exit code 1 are left out because there the hint can be right: an output that
        // already exists is refused with the advice to use `--force`.
        if (c.args.size() > 0 && c.args[0] == "mono.wav" && c.exitCode == 2)
        {
            EXPECT_EQ (result.err.find ("--force"), std::string::npos) << "never offered for the input itself";
        }
        EXPECT_EQ (snapshot (test.dir.get()), before) << "a file was created, changed or left behind";
    }
}

// Files the refusal cases may point at; none of them may change.
void writePreciousFiles (RenderTool& test)
{
    (test.dir / "out.wav").replaceWithText ("precious audio");
    (test.dir / "kept.state").replaceWithText ("precious state");
    (test.dir / "kept.png").replaceWithText ("precious picture");
    (test.dir / "garbage.wav").replaceWithText ("this is not audio at all");
    (test.dir / "folder").createDirectory();
    (test.dir / "folder.wav").createDirectory();
    // Two seconds of stereo, 88200 * 2 * 4 = 705600 bytes as float samples. It is big enough to
    // hit the file size limit of a later case, and `writeDamagedInputs` encodes it, so this
    // function has to run first.
    writeAudio (test.dir / "long.wav", testSignal (2, 88200), fixtureRate);
}

// An AIFF whose sound data offset points `offset` bytes into a chunk that
// holds only 100 bytes of samples.
juce::MemoryBlock aiffWithOffset (int offset)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // Counts what follows the size field: 4 bytes for "AIFF", 26 for the COMM chunk, 16 for the
    // SSND chunk's header with its two words, and 100 of samples. The sizes are consistent, which
    // leaves the offset as the only fault.
    out.writeIntBigEndian (4 + 26 + 16 + 100);
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (1);
    // 50 frames of one 16-bit channel are the 100 bytes written at the end.
    out.writeIntBigEndian (50);
    out.writeShortBigEndian (16);
    // AIFF stores its sample rate as a ten-byte extended float, for which the stream has no write
    // call, so the bytes are given directly.
    const unsigned char rate44100[] { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    out.write (rate44100, sizeof (rate44100));
    out.write ("SSND", 4);
    // The chunk's size includes the offset and block size words that come before the samples, 8
    // bytes together.
    out.writeIntBigEndian (8 + 100);
    out.writeIntBigEndian (offset);
    out.writeIntBigEndian (0);
    out.writeRepeatedByte (0x11, 100);
    return out.getMemoryBlock();
}

// A FLAC whose stream header declares 24-bit samples while its frames hold 16.
void flacWithWrongBitDepth (const juce::File& from, const juce::File& to)
{
    juce::MemoryBlock data;
    from.loadFileAsData (data);
    // The positions rely on the stream information being the first block, as FLAC requires: 4
    // bytes of signature, 4 of block header, then 10 of block and frame sizes. Byte 18 starts a
    // packed field of 20 bits of rate, 3 of channels and 5 of depth, so the depth straddles bytes
    // 20 and 21. The mask 0x0f keeps the low half of byte 21, which belongs to the sample count.
    auto* b = static_cast<unsigned char*> (data.getData());
    b[20] = (unsigned char) (b[20] | 1);             // bits - 1: 23, its top bit here
    b[21] = (unsigned char) ((b[21] & 0x0f) | 0x70); // and its low four there
    writeBytes (to, data);
}
// Inputs damaged in every way the refusal cases name.
void writeDamagedInputs (RenderTool& test)
{
    const auto& dir = test.dir;
    const auto& stereo = test.stereo;
    // The refusal table expects this file and the two after it to be turned away for the bit
    // depths they declare: 4, 65535 and 12.
    writeBase64 (dir / "zero-frame-size.aiff", "Rk9STQAAAB5BSUZGQ09NTQAAABIAAQAAAPAABEAL+gAAAAAAAAA=");
    writeBase64 (dir / "huge-sample-size.aiff", "Rk9STQAAAB5BSUZGQ09NTQAAABIAAQAAAAH//0AL+gAAAAAAAAA=");
    writeBase64 (dir / "twelve-bit.wav",
                 "UklGRqQAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACAAwAZGF0YYAAAAAAAHMUpSaXNL88Nj7UODEtlBzRCBf0rOC00PDFkcESxCvN3duK"
                 "7iIDYhcPKTc2aD3VPXQ3+CrBGbUFCPEA3rfO2sSBwQnFDs933pLxQgZCGl8rtTfpPU098DWkKN4WlAIC7mrb2czqw5jBJcYR0Sfho/ReCRId"
                 "ki0POUM+nTxKNA==");
    (dir / "empty.wav").create();
    (dir / "junk.state").replaceWithText ("VC2! but not really");
    // A state block's first bytes, its length beyond them.
    const char cutState[] = "VC2!\x40\x01\x00\x00<Tidewell1 depth=";
    (dir / "cut.state").replaceWithData (cutState, sizeof (cutState) - 1);
    // A saved state cut short, one of another plug-in, one whose XML is damaged.
    const auto saved = hostState ({});
    (dir / "cut-saved.state").replaceWithData (saved.getData(), 120);
    // A well-formed block made by the plug-in's own writer, with a different tree name. Nothing
    // but the check of that name can refuse it.
    juce::MemoryBlock other;
    tidewell::StateBlock::write (juce::ValueTree ("OtherPlugin"), other);
    (dir / "other.state").replaceWithData (other.getData(), other.getSize());
    juce::MemoryBlock damagedState (saved);
    // The text starts after 8 bytes of marker and length, so byte 20 lies inside the XML. The
    // marker and the length stay right, and the fault is left for the XML parser to find.
    static_cast<char*> (damagedState.getData())[20] = '>';
    (dir / "damaged.state").replaceWithData (damagedState.getData(), damagedState.getSize());
    writeAudio (dir / "three.wav", testSignal (3, 1000), fixtureRate);
    writeAudio (dir / "whole.aiff", stereo, fixtureRate, 16);
    // The cuts are chosen with the header in mind. stereo.wav has 104 bytes before its samples and
    // 8 bytes a frame, so 50000 bytes leave 49896 / 8 = 6237 frames and 104 bytes leave none. The
    // AIFF has 54 bytes before its samples and 4 a frame, so 20000 bytes leave 4986 whole frames.
    // The refusal table repeats these counts and changes with the cuts.
    cutShort (dir / "stereo.wav", dir / "cut.wav", 50000);
    cutShort (dir / "stereo.wav", dir / "header-only.wav", 104);
    cutShort (dir / "whole.aiff", dir / "cut.aiff", 20000);
    // Containers whose sizes the audio library trims silently: Wave64, float AIFF-C, CAF.
    const auto folder = "cd '" + dir.get().getFullPathName().toStdString() + "' && ";
    // Needs sox on the machine, and the commands further down need ffmpeg. An ASSERT stops the
    // preparation here if the program is missing or fails, instead of going on without the files.
    ASSERT_EQ (std::system ((folder + "sox stereo.wav -b 16 whole.w64 && sox stereo.wav -e floating-point -b 32 whole.aifc && "
                                      "sox stereo.wav -b 16 whole.caf")
                                .c_str()),
               0);
    cutShort (dir / "whole.w64", dir / "cut.w64", 20000);
    cutShort (dir / "whole.aifc", dir / "cut.aifc", 40000);
    cutShort (dir / "whole.caf", dir / "cut.caf", 20000);
    // A block codec's frames only a decode counts, which the library trims
    // to the bytes present: the data size is judged instead.
    ASSERT_EQ (std::system ((folder + "sox stereo.wav -e ima-adpcm ima.wav && sox stereo.wav -b 16 whole.au").c_str()), 0);
    // 6000 bytes leave 5940 of sound data after 60 bytes of header, against the 11264 the header
    // declares. These two numbers appear in the refusal table.
    cutShort (dir / "ima.wav", dir / "cut-ima.wav", 6000);
    cutShort (dir / "whole.au", dir / "cut.au", 20000);
    ASSERT_EQ (std::system ((folder + "ffmpeg -nostdin -loglevel error -i long.wav -c:a libopus whole.opus").c_str()), 0);
    // Taking off the last 10 bytes ends the file inside its final Ogg page. The start of the file
    // is untouched, so the loss can only be noticed at the end of the stream.
    cutShort (dir / "whole.opus", dir / "cut.opus", (size_t) (dir / "whole.opus").getSize() - 10);
    writeAudio (dir / "noise.flac", testSignal (2, 44100, 5), fixtureRate, 16);
    cutShort (dir / "noise.flac", dir / "cut.flac", (size_t) (dir / "noise.flac").getSize() / 2);
    damage (dir / "noise.flac", dir / "damaged.flac");
    flacWithWrongBitDepth (dir / "noise.flac", dir / "wrong-depth.flac");
    // The Ogg file is made with the tool under test, since the helpers write no Ogg. A failure
    // here points at the tool's encoder and not at the refusals.
    test.render ({ "long.wav", "whole.ogg" });
    damage (dir / "whole.ogg", dir / "damaged.ogg");
    writeBytes (dir / "no-data.wav", wavBytes (1, 16, 2, 0, false));
    // Declares 3 bytes a frame where two channels of 16 bits take 4.
    writeBytes (dir / "frame-size.wav", wavBytes (1, 16, 2, 3));
    writeBytes (dir / "many-channels.wav", wavBytes (1, 16, 65535));
    writeBytes (dir / "offset.aiff", aiffWithOffset (5000));
    auto unreachable = wavBytes (1, 16, 2);
    unreachable.copyFrom ("LIST", 36, 4); // the data chunk's header turned into a chunk that runs past the end
    // The length 0x7fffffff, low byte first, is about 2 GB in a file of roughly a kilobyte. A
    // reader that skips this chunk by its length lands far past the end and finds no data chunk.
    unreachable.copyFrom ("\xff\xff\xff\x7f", 40, 4);
    writeBytes (dir / "unreachable.wav", unreachable);
    // A header's rate alone would decide the delay lines' memory.
    for (const auto& [file, rate] : { std::pair { "rate-100MHz.wav", 100000000 }, std::pair { "rate-999Hz.wav", 999 } })
    {
        auto bytes = wavBytes (1, 16, 2);
        // The rate, low byte first as RIFF stores numbers. 999 is one below the lowest accepted
        // rate of 1000, and 100000000 is far above the highest, 768000. The byte rate is left as
        // it was.
        const unsigned char field[] { (unsigned char) (rate & 0xff), (unsigned char) ((rate >> 8) & 0xff),
                                      (unsigned char) ((rate >> 16) & 0xff), (unsigned char) ((rate >> 24) & 0xff) };
        bytes.copyFrom (field, 24, 4);
        writeBytes (dir / file, bytes);
    }
    ASSERT_EQ (std::system ((folder + "sox stereo.wav -b 16 sound.voc && ffmpeg -nostdin -loglevel error -i mono.wav "
                                      "-c:a adpcm_yamaha yamaha.wav")
                                .c_str()),
               0);
}
} // namespace

//==============================================================================
// The reproducers of a crash, an endless loop and heap memory rendered as
// audio, and every other way an input can be damaged or unreadable.
TEST_F (RenderTool, DamagedOrUnreadableInputIsRefusedBeforeAnythingIsWritten)
{
    // The order matters: the damaged files are partly made from long.wav, which the first call
    // writes.
    writePreciousFiles (*this);
    writeDamagedInputs (*this);
    // The same fault often appears twice, once with the file named and once fed through stdin,
    // since a stream cannot be judged by its name or its size on disk. The state file sizes count
    // the 8 bytes of marker and length and a closing zero: cut.state declares 320 bytes of text,
    // hence 329, and holds 8 + 17 = 25. Messages that stop at "holds " leave out a count that
    // depends on the encoder.
    std::vector<Refusal> cases {
        { { "zero-frame-size.aiff", "new.wav" }, 1, "'zero-frame-size.aiff': unsupported bit depth: 4-bit PCM" },
        { { "huge-sample-size.aiff", "new.wav" }, 1, "'huge-sample-size.aiff': unsupported bit depth: 65535-bit PCM" },
        { { "twelve-bit.wav", "new.wav" }, 1, "'twelve-bit.wav': unsupported bit depth: 12-bit PCM" },
        { { "-", "new.wav" }, 1, "'stdin': unsupported bit depth: 12-bit PCM", -1, "twelve-bit.wav" },
        { { "missing.wav", "new.wav" }, 1, "no such file" },
        { { "garbage.wav", "new.wav" }, 1, "'garbage.wav': not audio in a format the tool reads" },
        { { "empty.wav", "new.wav" }, 1, "'empty.wav': it is empty" },
        { { "folder", "new.wav" }, 1, "it is a directory" },
        { { "three.wav", "new.wav" }, 1, "has 3 channels" },
        { { "many-channels.wav", "new.wav" }, 1, "65535 channels of 16 bits take 131070" },
        { { "--state", "missing.state", "mono.wav", "new.wav" }, 1, "no such file" },
        { { "--state", "junk.state", "mono.wav", "new.wav" }, 1, "is not a Tidewell1 state file" },
        { { "--state", "cut.state", "mono.wav", "new.wav" }, 1, "cut.state' is a Tidewell1 state file cut short: its block declares 329 bytes, the file holds 25" },
        { { "--state", "mono.wav", "stereo.wav", "new.wav" }, 1, "is not a Tidewell1 state file" },
        { { "--state", "cut-saved.state", "mono.wav", "new.wav" }, 1, "cut-saved.state' is a Tidewell1 state file cut short: its block declares 310 bytes, the file holds 120" },
        { { "--state", "other.state", "mono.wav", "new.wav" }, 1, "other.state' holds the state of another plug-in ('OtherPlugin', not ChorusID)" },
        { { "--state", "damaged.state", "mono.wav", "new.wav" }, 1, "damaged.state' is a damaged Tidewell1 state file: its settings are not well-formed XML" },
        { { "no-data.wav", "new.wav" }, 1, "'no-data.wav': no audio data: there is no data chunk" },
        { { "unreachable.wav", "new.wav" }, 1, "'unreachable.wav': no audio data: its 'LIST' chunk runs past the end" },
        { { "frame-size.wav", "new.wav" }, 1, "declares frames of 3 bytes, but 2 channels of 16 bits take 4" },
        { { "offset.aiff", "new.wav" }, 1, "'offset.aiff': its sound data starts at offset 5000, past the end of its chunk" },
        { { "cut.wav", "new.wav" }, 1, "'cut.wav' is cut short or damaged: its header declares 11025 frames, the file holds 6237" },
        { { "-", "new.wav" }, 1, "'stdin' is cut short or damaged: its header declares 11025 frames, the file holds 6237", -1, "cut.wav" },
        { { "header-only.wav", "new.wav" }, 1, "its header declares 11025 frames, the file holds 0" },
        { { "cut.aiff", "new.wav" }, 1, "its header declares 11025 frames, the file holds 4986" },
        { { "cut.w64", "new.wav" }, 1, "'cut.w64' is cut short or damaged: its header declares 11025 frames, the file holds " },
        { { "cut.aifc", "new.wav" }, 1, "'cut.aifc' is cut short or damaged: its header declares 11025 frames, the file holds " },
        { { "cut.caf", "new.wav" }, 1, "cannot read 'cut.caf': damaged CAF file (" },
        { { "cut-ima.wav", "new.wav" }, 1, "'cut-ima.wav' is cut short or damaged: its header declares 11264 bytes of sound data, the file holds 5940" },
        { { "-", "new.wav" }, 1, "'stdin' is cut short or damaged: its header declares 11264 bytes of sound data", -1, "cut-ima.wav" },
        { { "cut.opus", "new.wav" }, 1, "'cut.opus' is damaged: Ogg Opus stream cut off inside an Ogg page" },
        { { "cut.au", "new.wav" }, 1, "'cut.au' is cut short or damaged: its header declares 11025 frames, the file holds " },
        { { "-", "new.wav" }, 1, "its header declares 11025 frames, the file holds 4986", -1, "cut.aiff" },
        { { "cut.flac", "new.wav" }, 1, "'cut.flac' is cut short or damaged: its header declares 44100 frames, the file holds " },
        { { "damaged.flac", "new.wav" }, 1, "'damaged.flac' is damaged: FLAC decode error (" },
        { { "wrong-depth.flac", "new.wav" }, 1, "'wrong-depth.flac' is damaged: FLAC " },
        { { "damaged.ogg", "new.wav" }, 1, "'damaged.ogg' is damaged: Ogg Vorbis decode error (corrupt data in the stream) after " },
        { { "-", "new.wav" }, 1, "'stdin' is damaged: Ogg Vorbis decode error (corrupt data in the stream) after ", -1, "damaged.ogg" },
        { { "rate-100MHz.wav", "new.wav", "--bypass" }, 1, "'rate-100MHz.wav' has a sample rate of 100000000 Hz; the renderer takes 1000 to 768000 Hz" },
        { { "rate-999Hz.wav", "new.wav" }, 1, "'rate-999Hz.wav' has a sample rate of 999 Hz; the renderer takes 1000 to 768000 Hz" },
        { { "yamaha.wav", "new.wav" }, 1, "'yamaha.wav': it is a WAV file whose audio is in an encoding the tool does not decode (format tag 0x0020); convert it to PCM or FLAC first" },
        { { "sound.voc", "new.wav" }, 1, "'sound.voc': it is in the VOC (Creative Labs) format, which the tool does not read (it reads WAV, RF64, Wave64, AIFF, CAF, AU, FLAC, Ogg Vorbis, Opus, MP3); convert it first, e.g. with sox" },
        { { "-", "new.wav" }, 1, "'stdin': it is in the VOC (Creative Labs) format, which the tool does not read", -1, "sound.voc" },
    };
    // Called after the files are written, so the snapshot taken inside covers the damaged inputs
    // as well.
    expectRefusals (*this, cases);
}

TEST_F (RenderTool, OutputFormatsAndValuesThatCannotWorkAreRefused)
{
    writePreciousFiles (*this);
    // The rows name outputs that do not exist yet, so a refusal cannot come from a file in the
    // way. Two kinds of bad number are told apart: "abc", "nan" and "1e1" are answered with "takes
    // a number", while "inf", "1e99" and "-1e400" get the range message. Bitrates have two limits
    // as well: 600 is over the general 512, whereas 5 passes that and fails on Opus's own minimum.
    std::vector<Refusal> cases {
        // Formats the output cannot have.
        { { "mono.wav", "new.wma" }, 2, "cannot tell the audio format of 'new.wma'" },
        { { "mono.wav", "new" }, 2, "cannot tell the audio format" },
        { { "mono.wav", "new.flac", "--bits", "32" }, 2, "FLAC output holds 16 or 24 bits" },
        { { "mono.wav", "new.aiff", "--bits", "32" }, 2, "AIFF output holds 16 or 24 bits" },
        { { "mono.wav", "new.ogg", "--bits", "16" }, 2, "without a bit depth" },
        { { "mono.wav", "new.mp3", "--bits", "24" }, 2, "MP3 is a lossy format without a bit depth" },
        { { "mono.wav", "new.wav", "--bits", "20" }, 2, "--bits takes 16, 24 or 32, not '20'" },
        { { "mono.wav", "new.wav", "--bits", "16", "--dither", "rectangular" }, 2, "--dither takes tpdf or none, not 'rectangular'" },
        { { "mono.wav", "new.wav", "--dither", "tpdf" }, 2, "--dither is for 16- and 24-bit output" },
        { { "mono.wav", "new.ogg", "--dither", "none" }, 2, "--dither is for 16- and 24-bit output" },
        // Quality and bitrate where the format takes them, in their ranges.
        { { "mono.wav", "new.flac", "--quality", "5" }, 2, "--quality is for the lossy outputs (.ogg, .opus, .mp3)" },
        { { "mono.wav", "new.wav", "--bitrate", "128" }, 2, "--bitrate is for the lossy outputs" },
        { { "mono.wav", "new.ogg", "--bitrate", "128" }, 2, "Ogg Vorbis takes --quality from 0 to 10 (default 3), not --bitrate" },
        { { "mono.wav", "new.opus", "--quality", "5" }, 2, "Opus takes --bitrate in kb/s (default 64 for mono, 96 for stereo), not --quality" },
        { { "mono.wav", "new.mp3", "--quality", "5", "--bitrate", "128" }, 2, "--quality and --bitrate exclude each other" },
        { { "mono.wav", "new.mp3", "--bitrate", "100" }, 2, "MP3 takes --bitrate 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 (at 32 to 48 kHz; down to 8 at lower rates), not 100" },
        { { "mono.wav", "new.opus", "--bitrate", "5" }, 2, "Opus takes --bitrate from 6 to 256 kb/s a channel (6 to 512 for stereo), not 5" },
        { { "mono.wav", "new.ogg", "--quality", "10.5" }, 2, "--quality takes a number from 0 (smallest file) to 10 (best sound), not '10.5'" },
        { { "mono.wav", "new.opus", "--bitrate", "96.5k" }, 2, "--bitrate takes a whole number of kb/s from 1 to 512 (as 96 or 96k), not '96.5k'" },
        { { "mono.wav", "new.opus", "--bitrate", "600" }, 2, "--bitrate takes a whole number of kb/s from 1 to 512" },
        { { "--save-state", "new.state", "--quality", "3" }, 2, "--quality needs an audio output file" },
        { { "--save-state", "new.state", "--dither", "none" }, 2, "--dither needs an audio output file" },
        { { "--plot", "new.jpg" }, 2, "ending in .png" },
        { { "mono.wav", "new.wav", "--plot", "-" }, 2, "--plot writes a file; standard output ('-') is only for the audio" },
        { { "mono.wav", "-", "--bits", "32", "--save-state", "-" }, 2, "--save-state writes a file" },
        { { "mono.wav", "-", "--bits", "16", "--dither", "off" }, 2, "--dither takes tpdf or none" },
        // Parameter values out of range or not numbers.
        { { "mono.wav", "new.wav", "--depth", "11" }, 2, "--depth must be from 0 to 10, not 11" },
        { { "mono.wav", "new.wav", "--depth", "-0.1" }, 2, "--depth must be from 0 to 10, not -0.1" },
        { { "mono.wav", "new.wav", "--mix=10.01" }, 2, "--mix must be from 0 to 10, not 10.01" },
        { { "mono.wav", "new.wav", "--speed", "abc" }, 2, "--speed takes a number from 0 to 10, not 'abc'" },
        { { "mono.wav", "new.wav", "--speed", "nan" }, 2, "--speed takes a number" },
        { { "mono.wav", "new.wav", "--depth", "1e1" }, 2, "--depth takes a number" },
        { { "mono.wav", "new.wav", "--depth", "1e99" }, 2, "--depth must be from 0 to 10, not 1e99" },
        { { "mono.wav", "new.wav", "--speed", "-1e400" }, 2, "--speed must be from 0 to 10, not -1e400" },
        { { "mono.wav", "new.wav", "--mix", "inf" }, 2, "--mix must be from 0 to 10, not inf" },
        { { "mono.wav", "new.wav", "--depth", "" }, 2, "--depth takes a number" },
        { { "mono.wav", "new.wav", "--mix", "5 " }, 2, "--mix takes a number" },
        { { "mono.wav", "new.wav", "--block", "0" }, 2, "--block takes a whole number" },
        { { "mono.wav", "new.wav", "--block", "1.5" }, 2, "--block takes a whole number" },
        { { "mono.wav", "new.wav", "--block", "70000" }, 2, "--block takes a whole number" },
    };
    expectRefusals (*this, cases);
}

TEST_F (RenderTool, MalformedCommandLinesAreRefused)
{
    writePreciousFiles (*this);
    // Several rows name files that do not exist, such as a.wav and take.wav, and still expect exit
    // code 2: the command line is judged before a file is opened. Near misses like `--dept` must
    // bring a suggestion, while `--wobble` resembles nothing and must not be given a misleading
    // one. The two rows with exit code 1 depend on what is in the folder.
    std::vector<Refusal> cases {
        { { "mono.wav", "new.wav", "--speed" }, 2, "option '--speed' needs a value" },
        { { "mono.wav", "new.wav", "--bits" }, 2, "option '--bits' needs a value" },
        { { "--wobble", "mono.wav", "new.wav" }, 2, "unknown option '--wobble'" },
        { { "-x", "mono.wav", "new.wav" }, 2, "unknown option '-x'" },
        { { "mono.wav", "new.wav", "--dept", "3" }, 2, "unknown option '--dept' (did you mean '--depth'?)" },
        { { "mono.wav", "new.wav", "--sped=3" }, 2, "unknown option '--sped' (did you mean '--speed'?)" },
        { { "mono.wav", "new.wav", "--allow-trunc" }, 2, "(did you mean '--allow-truncated'?)" },
        { { "mono.wav", "new.wav", "--wobble" }, 2, "unknown option '--wobble' (see --help)" },
        { { "mono.wav", "new.wav", "--bypass=yes" }, 2, "option '--bypass' takes no value" },
        { { "mono.wav", "new.wav", "--mono", "--stereo" }, 2, "--stereo and --mono exclude each other" },
        { { "mono.wav", "new.wav", "--on", "--off" }, 2, "--off and --on exclude each other" },
        { { "a.wav", "b.wav", "c.wav" }, 2, "too many files" },
        { { "--output-dir", "folder" }, 2, "--output-dir needs at least one input file" },
        { { "--output-dir", "folder", "mono.wav", "--plot", "p.png" }, 2, "--plot names one file" },
        { { "--output-dir", "folder", "mono.wav", "--save-state", "s.state" }, 2, "--save-state names one file" },
        { { "--output-dir", "folder", "mono.wav", "folder/../mono.wav" }, 2, "two inputs would both be written to 'folder/mono.wav'" },
        { { "--output-dir", "folder", "mono.wav", "-" }, 2, "standard input ('-') cannot be one of several inputs" },
        { { "--output-dir", "folder", "mono.wav", "--jobs", "0" }, 2, "--jobs takes a whole number of renders from 1 to 256" },
        { { "mono.wav", "new.wav", "--jobs", "2" }, 2, "--jobs is for several inputs with --output-dir" },
        { { "--output-dir", "nowhere/deeper", "mono.wav" }, 1, "cannot create the folder 'nowhere/deeper': No such file or directory" },
        { { "--output-dir", "garbage.wav", "mono.wav" }, 1, "cannot write into 'garbage.wav': it exists and is not a folder" },
        { { "--output-dir", "wet", "mono.wav", "--demo" }, 2, "--demo renders one file; it cannot be used with --output-dir" },
        // A lone file is never taken as the output, whatever else is given;
        // the message offers no --force for what may be a recording.
        { { "mono.wav" }, 2, "one file given, 'mono.wav': give INPUT OUTPUT to render a file, or --demo OUTPUT" },
        { { "mono.wav", "--force", "--depth", "4" }, 2, "one file given, 'mono.wav'" },
        { { "take.wav" }, 2, "one file given, 'take.wav'" },
        { { "--demo", "mono.wav", "new.wav" }, 2, "--demo renders the built-in demo and takes no input" },
        { { "--plot", "new.png" }, 2, "no input given: give INPUT OUTPUT, or --demo" },
        { {}, 2, "no output file given" },
        { { "--depth", "3" }, 2, "no output file given" },
        { { "mono.wav", "mono.wav", "--force" }, 2, "the input and the output name the same file" },
        { { "--demo", "new.wav", "--plot", "new.wav.png", "--save-state", "new.wav.png" }, 2, "name the same file" },
    };
    expectRefusals (*this, cases);
}

TEST_F (RenderTool, OutputsThatCannotBeWrittenLeaveEverythingAsItWas)
{
    writePreciousFiles (*this);
    // The size limit applies to each file by itself. The mono render takes 11025 * 4 = 44100 bytes
    // plus a header: a limit of 16384 stops it part way, 50000 lets it finish and stops the plot
    // instead. That last row shows that a finished file must be held back until the others have
    // succeeded too. "File too large" is the system's text for exceeding the limit.
    std::vector<Refusal> cases {
        // Outputs that must not or cannot be written.
        { { "mono.wav", "out.wav" }, 1, "out.wav' already exists (use --force to replace it)" },
        { { "mono.wav", "new.wav", "--save-state", "kept.state" }, 1, "kept.state' already exists" },
        { { "mono.wav", "new.wav", "--plot", "kept.png" }, 1, "kept.png' already exists" },
        // Bitrates the format does not hold at the input's rate or channels.
        { { "mono.wav", "new.opus", "--bitrate", "300" }, 1, "cannot write 'new.opus': Opus holds 6 to 256 kb/s for mono, not 300" },
        { { "mono.wav", "new.mp3", "--bitrate", "144" }, 1, "cannot write 'new.mp3': MP3 at 32 to 48 kHz holds 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 kb/s, not 144" },
        { { "--save-state", "kept.state" }, 1, "kept.state' already exists" },
        { { "mono.wav", "nowhere/new.wav" }, 1, "does not exist" },
        { { "mono.wav", "garbage.wav/new.wav" }, 1, "does not exist" },
        { { "mono.wav", "folder.wav", "--force" }, 1, "folder.wav': it is a directory" },
        // The disk fills up half-way through: the old file stays as it was.
        { { "mono.wav", "out.wav", "--force" }, 1, "out.wav': write failed: File too large", 16384 },
        { { "mono.wav", "new.flac" }, 1, "new.flac': write failed: File too large", 4096 },
        { { "long.wav", "new.wav" }, 1, "new.wav': write failed: File too large", 200000 },
        // The audio fits, the plot after it does not: neither is committed.
        { { "mono.wav", "new.wav", "--plot", "new.png" }, 1, "new.png': write failed: File too large", 50000 },
    };
    expectRefusals (*this, cases);
}

// Killed by a signal, or crashed: the signal handler removes the temporary
// files before the tool dies of its signal.
TEST_F (RenderTool, AnInterruptedOrCrashedRenderLeavesNothingBehind)
{
    // Ten minutes at 8 kHz in one-sample blocks: far longer than it takes to
    // see the temporary file appear.
    writeAudio (dir / "long.wav", testSignal (1, 8000 * 600), 8000.0, 16);
    (dir / "out.wav").replaceWithText ("precious audio");
    // One snapshot serves all signals, since each round must end with the folder exactly as it
    // began.
    const auto before = snapshot (dir.get());
    // Limits are inherited by child processes, so setting this one in the test process is enough
    // to reach the tool. It stays in force for the rest of the test process.
    const rlimit noCore { 0, 0 }; // a crash's core file would be left behind too
    ::setrlimit (RLIMIT_CORE, &noCore);

    std::vector<int> signals { SIGTERM, SIGINT };
#if ! TIDEWELL_SANITIZED
    // Left out of sanitizer builds, whose runtime may handle these crash signals itself, so the
    // way the tool dies would not be its own.
    signals.insert (signals.end(), { SIGSEGV, SIGFPE, SIGABRT });
#endif
    for (const int signalNumber : signals)
    {
        SCOPED_TRACE (signalNumber);
        const pid_t pid = startTool ({ "long.wav", "out.wav", "--force", "--block", "1", "--plot", "long.png" }, dir.get());
        // More than a check that the start worked: `kill` takes 0 as the caller's whole process
        // group and -1 as every process it may signal, so such a value must not get as far as the
        // call below.
        ASSERT_GT (pid, 0);

        // Sees the render start by the hidden temporary file next to the output. The first match
        // decides, and `exists` asks again because the file can vanish between the listing and the
        // question.
        auto temporaryExists = [&] {
            for (const auto& entry : juce::RangedDirectoryIterator (dir.get(), false, ".out.wav.tmp-*", juce::File::findFiles))
                return entry.getFile().exists();
            return false;
        };
        // One minute at the longest, so a tool that fails to start ends the test with a message
        // instead of hanging it.
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        while (! temporaryExists() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
        // The loop ends either on the file or on the deadline, and this tells the two apart. It
        // also makes sure the signal arrives while there is something to clean up; sent earlier,
        // it would prove nothing.
        ASSERT_TRUE (temporaryExists()) << "the render never started";

        ::kill (pid, signalNumber);
        // Waiting for the process comes before the snapshot, because the clean-up happens while
        // the tool is dying. It also collects the child, so no dead process is left for the next
        // round.
        int status = 0;
        ::waitpid (pid, &status, 0);
        // True only for a process killed by a signal. The tool must therefore clean up and then
        // die of the signal itself; a handler that called exit would fail here, and so would a
        // render that finished in time.
        ASSERT_TRUE (WIFSIGNALED (status)) << "the render finished before it could be interrupted";
        EXPECT_EQ (WTERMSIG (status), signalNumber);
        // Covers three things at once: out.wav still holds its old text, the temporary file is
        // gone, and no long.png has appeared.
        EXPECT_EQ (snapshot (dir.get()), before);
    }
}
