// The tidewell1-render executable, run as a subprocess, against the processor
// driven directly in the test.

#include "RenderTestSupport.h"

#include "core/ParameterIds.h"
#include "render/CommandLine.h"
#include "render/DemoSignal.h"
#include "render/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <sys/wait.h>

using namespace rendertest;
namespace ids = tidewell::ParameterIds;
using Args = std::vector<std::string>;

namespace
{
#if TIDEWELL_SKIP_FLAC_DECODING
constexpr bool canDecodeFlac = false;
#else
constexpr bool canDecodeFlac = true;
#endif

// Goes by the file name alone, in either case of letters. Tests use it to skip the rows whose file
// they would have to decode in a build without FLAC decoding.
bool decodesFlac (const char* file) { return juce::String (file).endsWithIgnoreCase (".flac"); }

constexpr double fixtureRate = 44100.0;
// Not a multiple of the usual block: 11025 = 21 * 512 + 273, so a render in blocks of 512 ends
// with a short one.
constexpr int fixtureLength = 11025;   // a quarter of a second

// Joins the arguments with single spaces for failure messages. Nothing is quoted, so an empty
// argument shows up only as an extra space.
std::string describe (const Args& args)
{
    std::string s;
    for (auto& a : args)
        s += (s.empty() ? "" : " ") + a;
    return s;
}

// Every test gets its own folder with two fresh input files, so tests cannot see each other's
// output. Within one test the folder is shared, which is why loops that write the same name again
// pass --force.
struct RenderTool : ::testing::Test
{
    // Declared first so that JUCE is initialised before the other members are built and shut down
    // after they are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    TempDir dir;
    juce::AudioBuffer<float> mono = testSignal (1, fixtureLength, 1);
    juce::AudioBuffer<float> stereo = testSignal (2, fixtureLength, 2);

    void SetUp() override
    {
        // Later tests compare the tool's output with renders of the in-memory buffers at zero
        // tolerance, so these files have to hold the samples without loss.
        writeAudio (dir / "mono.wav", mono, fixtureRate);
        writeAudio (dir / "stereo.wav", stereo, fixtureRate);
    }

    // Returns whatever happened, including failures; tests that expect an error or look at the
    // console output call this instead of render().
    ToolResult tool (const Args& args, RunOptions options = {}) { return runTool (args, dir.get(), options); }

    // Runs the tool and expects it to succeed quietly.
    void render (const Args& args)
    {
        auto args2 = args;
        args2.push_back ("--quiet");
        const auto result = tool (args2);
        // An ASSERT in a helper leaves only the helper. After a failed render the calling test
        // goes on, and its own checks on the files may then fail as well.
        ASSERT_EQ (result.exitCode, 0) << describe (args) << "\n" << result.err;
        ASSERT_EQ (result.err, "") << describe (args);
    }
};
} // namespace

//==============================================================================
TEST_F (RenderTool, OutputEqualsTheProcessorDrivenDirectly)
{
    // The same settings are written twice, as flags for the tool and as values for the reference.
    // A new row must keep the two in step, block size and bypass included.
    struct Case
    {
        const char* name;
        const char* input;
        Args flags;
        int outputs;
        Values values;
        int block;
        bool bypass;
        // False only for the bypassed row. Switching the chorus off is not the same as bypass:
        // that row still expects the processor to alter the signal.
        bool changesAudio;
    };
    // The block sizes cover the edges: 1 sample, 333 (33 full blocks and a rest of 36 samples) and
    // 65536, which is longer than the whole input.
    const Case cases[] {
        { "mono, plug-in defaults", "mono.wav", {}, 1, {}, 512, false, true },
        { "mono in, stereo out", "mono.wav", { "--stereo-out", "--depth", "5", "--speed", "3", "--mix", "7" }, 2,
          { { ids::chorusDepth, 5.0f }, { ids::chorusSpeed, 3.0f }, { ids::chorusMix, 7.0f } }, 512, false, true },
        { "stereo, odd block size", "stereo.wav", { "--depth", "7.3", "--speed", "9.9", "--mix", "2", "--block", "333" }, 2,
          { { ids::chorusDepth, 7.3f }, { ids::chorusSpeed, 9.9f }, { ids::chorusMix, 2.0f } }, 333, false, true },
        { "stereo, mono processing", "stereo.wav", { "--mono", "--depth", "2" }, 2,
          { { ids::stereoProc, 0.0f }, { ids::chorusDepth, 2.0f } }, 512, false, true },
        { "chorus off", "stereo.wav", { "--off", "--depth", "5" }, 2,
          { { ids::chorusOn, 0.0f }, { ids::chorusDepth, 5.0f } }, 512, false, true },
        { "bypassed, mono in, stereo out", "mono.wav", { "--bypass", "--stereo-out", "--depth", "5" }, 2,
          { { ids::chorusDepth, 5.0f } }, 512, true, false },
        { "one-sample blocks", "mono.wav", { "--block", "1", "--depth", "10", "--speed", "10" }, 1,
          { { ids::chorusDepth, 10.0f }, { ids::chorusSpeed, 10.0f } }, 1, false, true },
        { "one block longer than the file", "stereo.wav", { "--block=65536", "--mix", "10" }, 2,
          { { ids::chorusMix, 10.0f } }, 65536, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto args = c.flags;
        // The files go in front of the flags. --force is needed because each row writes out.wav
        // over the one before.
        args.insert (args.begin(), { c.input, "out.wav", "--force" });
        render (args);

        const auto& input = std::string (c.input) == "mono.wav" ? mono : stereo;
        const auto expected = referenceRender (input, fixtureRate, c.outputs, c.values, c.block, c.bypass);
        const auto written = readAudio (dir / "out.wav");

        EXPECT_EQ (written.sampleRate, fixtureRate);
        EXPECT_TRUE (written.usesFloatingPointData);
        // The shape is asserted before the samples are compared, so a wrong channel count or
        // length stops here with a clear message.
        ASSERT_EQ (written.buffer.getNumChannels(), c.outputs);
        ASSERT_EQ (written.buffer.getNumSamples(), fixtureLength);
        // The output is floating point, so no rounding to integers comes between the two renders
        // and they must agree exactly.
        EXPECT_EQ (maxDifference (written.buffer, expected), 0.0f);

        // The comparison means something only if the processor did something.
        juce::AudioBuffer<float> inputOnOutputs (c.outputs, fixtureLength);
        // Builds what an untouched signal would look like on the outputs. With mono input and two
        // outputs, min (1, 0) is 0, so both sides get channel 0; with stereo input each side gets
        // its own channel.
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
        // The values expected on the knobs' own scale, with the two switches as 0 or 1. The first
        // row, without flags, fixes the defaults: on, depth 0, speed 0, mix 10, stereo processing.
        float on, depth, speed, mix, stereoProc;
    };
    // Values land on the nearest tenth: 0.04 becomes 0 and 6.06 becomes 6.1. The spellings with a
    // sign, a bare leading point or a bare trailing point must reach the parameter too.
    const Case cases[] {
        { {}, 1, 0, 0, 10, 1 },
        { { "--depth", "3.7" }, 1, 3.7f, 0, 10, 1 },
        { { "--depth=2.5", "--speed=10", "--mix=0" }, 1, 2.5f, 10, 0, 1 },
        { { "--speed", "0.04" }, 1, 0, 0, 10, 1 },                 // snapped down to the knob's step
        { { "--mix", "6.06" }, 1, 0, 0, 6.1f, 1 },                 // snapped up
        { { "--depth", "+4" }, 1, 4, 0, 10, 1 },
        { { "--depth", ".5" }, 1, 0.5f, 0, 10, 1 },
        { { "--depth", "5." }, 1, 5, 0, 10, 1 },
        { { "--mono" }, 1, 0, 0, 10, 0 },
        { { "--off", "--stereo" }, 0, 0, 0, 10, 1 },
        { { "--on", "--mono", "--depth", "10", "--speed", "0", "--mix", "10" }, 1, 10, 0, 10, 0 },
        { { "--off", "--off", "--depth", "1", "--depth", "9" }, 0, 9, 0, 10, 1 },   // repeats: the last value
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c.flags));
        const Values expected { { ids::chorusOn, c.on }, { ids::chorusDepth, c.depth }, { ids::chorusSpeed, c.speed },
                                { ids::chorusMix, c.mix }, { ids::stereoProc, c.stereoProc } };

        // Through the executable: the saved state block.
        auto args = c.flags;
        // No audio file is named, so this run only writes the state. Every row uses the same state
        // file, hence --force.
        args.insert (args.end(), { "--save-state", "flags.state", "--force" });
        render (args);
        juce::MemoryBlock saved;
        ASSERT_TRUE ((dir / "flags.state").loadFileAsData (saved));
        auto values = stateValues (saved);
        for (auto& [id, value] : expected)
            EXPECT_NEAR (values[id], value, 1.0e-5f) << id;

        // A host that sets the same values saves the same bytes.
        EXPECT_EQ (saved, hostState (expected));

        // Through the renderer's own API.
        juce::StringArray commandLine;
        // The same words the executable got, now parsed in this process. The saving options are
        // among them, but the test goes no further than building the processor.
        for (auto& a : args)
            commandLine.add (a);
        const auto command = tidewell::render::parseCommandLine (commandLine, dir.get());
        auto processor = tidewell::render::createConfiguredProcessor ({ 2, 2 }, nullptr, command.job.values);
        for (auto& [id, value] : expected)
            EXPECT_NEAR (tidewell::render::parameterValue (*processor, id), value, 1.0e-5f) << id;
    }
}

// A plain TEST without the fixture, since the parser needs no files. Signs and a missing digit on
// one side of the point are accepted; exponents, hex, spaces, a comma, nan and inf are not,
// although common C parsing functions take several of these.
TEST (RenderCommandLine, DecimalNumbersAreReadStrictly)
{
    struct Case
    {
        const char* text;
        // An empty optional means the text was refused, which keeps a failure apart from a valid
        // 0.
        std::optional<double> value;
    };
    const Case cases[] {
        { "5", 5.0 }, { "0", 0.0 }, { "10", 10.0 }, { "3.75", 3.75 }, { "-0.5", -0.5 }, { "+2", 2.0 }, { ".5", 0.5 }, { "5.", 5.0 },
        { "", std::nullopt }, { "-", std::nullopt }, { ".", std::nullopt }, { "abc", std::nullopt }, { "5x", std::nullopt },
        { " 5", std::nullopt }, { "5 ", std::nullopt }, { "1e1", std::nullopt }, { "0x5", std::nullopt },
        { "nan", std::nullopt }, { "inf", std::nullopt }, { "1.2.3", std::nullopt }, { "5,5", std::nullopt },
    };
    // Exact comparison works here because every accepted value, such as 3.75 or -0.5, has an exact
    // binary form.
    for (const auto& c : cases)
        EXPECT_EQ (tidewell::render::parseDecimal (juce::String (c.text)), c.value) << "'" << c.text << "'";
}

//==============================================================================
TEST_F (RenderTool, StateBlocksRoundTripAndAgreeWithTheFlags)
{
    // The values and the flags below describe the same settings and have to change together. The
    // on switch is left out of both, so it stays at its default, which is checked further down.
    const Values chosen { { ids::chorusDepth, 6.1f }, { ids::chorusSpeed, 2.2f }, { ids::chorusMix, 3.3f }, { ids::stereoProc, 0.0f } };
    const Args flags { "--depth", "6.1", "--speed", "2.2", "--mix", "3.3", "--mono" };

    auto args = flags;
    // Each state file in this test has a name of its own in a fresh folder, so --force is not
    // needed.
    args.insert (args.end(), { "--save-state", "a.state" });
    render (args);
    juce::MemoryBlock a, b, c;
    ASSERT_TRUE ((dir / "a.state").loadFileAsData (a));
    // Whole blocks are compared, not just the values in them, so a difference in layout or in an
    // extra field would show as well.
    EXPECT_EQ (a, hostState (chosen)) << "the command line and a host preset disagree";

    // Loading and saving again gives the same bytes.
    render ({ "--state", "a.state", "--save-state", "b.state" });
    ASSERT_TRUE ((dir / "b.state").loadFileAsData (b));
    // Restoring and saving must lose nothing; any rounding in between would make the bytes drift
    // from one save to the next.
    EXPECT_EQ (a, b);

    // A flag on top of a state changes that value only.
    render ({ "--state", "a.state", "--depth", "9", "--save-state", "c.state" });
    ASSERT_TRUE ((dir / "c.state").loadFileAsData (c));
    auto values = stateValues (c);
    // Depth was 6.1 in the loaded state, so 9 shows that the flag is applied on top of it. The
    // values after it must still be those of a.state.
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
    // The reference gets no single values, only the state block, so its settings come from there.
    // One reference can then judge both files.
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
        int bits;          // 0: lossy, no bit depth to check
        bool isFloat;
        float tolerance;   // against the float render: quantisation, or the lossy codec's error
    };
    // One quantisation step at each depth for samples in the range -1 to 1: 2^23 is 8388608 and
    // 2^15 is 32768. Rounding to nearest is off by at most half a step, so a full step leaves some
    // room.
    const float lsb24 = 1.0f / 8388608.0f, lsb16 = 1.0f / 32768.0f;
    // The rows without --bits pin the default of each format: 32-bit float for WAV, 24-bit integer
    // for AIFF and FLAC. Capital extensions must be recognised too.
    const Case cases[] {
        { "mono.wav", {}, "out.wav", 1, 32, true, 0.0f },
        { "mono.wav", { "--stereo-out" }, "out.wav", 2, 32, true, 0.0f },
        { "stereo.wav", {}, "out.wav", 2, 32, true, 0.0f },
        { "stereo.wav", { "--stereo-out" }, "out.wav", 2, 32, true, 0.0f },
        { "stereo.wav", { "--bits", "32" }, "out.WAV", 2, 32, true, 0.0f },
        { "stereo.wav", { "--bits", "24" }, "out.wav", 2, 24, false, lsb24 },
        { "mono.wav", { "--bits", "16" }, "out.wav", 1, 16, false, lsb16 },
        { "stereo.wav", {}, "out.aiff", 2, 24, false, lsb24 },
        { "mono.wav", { "--bits", "16" }, "out.AIF", 1, 16, false, lsb16 },
        { "stereo.wav", {}, "out.flac", 2, 24, false, lsb24 },
        { "mono.wav", { "--bits", "16", "--stereo-out" }, "out.flac", 2, 16, false, lsb16 },
        { "stereo.wav", {}, "out.ogg", 2, 0, true, 0.08f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.input) + " -> " + c.output + " " + describe (c.flags));
        // The output is read back below, so a FLAC row cannot be checked in a build that does not
        // decode FLAC.
        if (! canDecodeFlac && decodesFlac (c.output))
            continue;
        auto args = c.flags;
        args.insert (args.begin(), { c.input, c.output, "--force", "--depth", "3" });
        render (args);

        const auto& input = std::string (c.input) == "mono.wav" ? mono : stereo;
        const auto expected = referenceRender (input, fixtureRate, c.channels, { { ids::chorusDepth, 3.0f } });
        const auto written = readAudio (dir / c.output);
        EXPECT_EQ (written.sampleRate, fixtureRate);
        // For Ogg neither the bit depth nor the float flag is looked at, so isFloat has no effect
        // in that row.
        if (c.bits != 0)
        {
            EXPECT_EQ (written.bitsPerSample, c.bits);
            EXPECT_EQ (written.usesFloatingPointData, c.isFloat);
        }
        ASSERT_EQ (written.buffer.getNumChannels(), c.channels);
        ASSERT_EQ (written.buffer.getNumSamples(), fixtureLength);
        // The reference stays in float for every row. The tolerance is 0 where the file holds
        // floats as well, and otherwise allows for what the format loses.
        EXPECT_LE (maxDifference (written.buffer, expected), c.tolerance);
    }
}

TEST_F (RenderTool, ReadsEveryInputFormat)
{
    struct Case
    {
        const char* file;
        int bits;
    };
    // Zero bits marks the file that the tool has to produce itself, by converting stereo.wav with
    // the default settings first.
    const Case cases[] { { "in16.wav", 16 }, { "in24.wav", 24 }, { "in.flac", 24 }, { "in.aiff", 16 }, { "in.ogg", 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        if (! canDecodeFlac && decodesFlac (c.file))
            continue;
        if (c.bits != 0)
            writeAudio (dir / c.file, stereo, fixtureRate, c.bits);
        else
            render ({ "stereo.wav", c.file });   // the test helper writes no Ogg; the tool does
        render ({ c.file, "out.wav", "--force", "--depth", "8", "--speed", "4" });

        // The reference gets the same decoded samples the tool read.
        const auto decoded = readAudio (dir / c.file);
        ASSERT_EQ (decoded.buffer.getNumChannels(), 2);
        // Writing with 16 bits or as Ogg has already changed the samples, so a reference made from
        // the original buffer would differ. Starting from the decoded file keeps the zero
        // tolerance valid.
        const auto expected = referenceRender (decoded.buffer, fixtureRate, 2,
                                               { { ids::chorusDepth, 8.0f }, { ids::chorusSpeed, 4.0f } });
        EXPECT_EQ (maxDifference (readAudio (dir / "out.wav").buffer, expected), 0.0f);
    }
}

//==============================================================================
TEST_F (RenderTool, DemoIsTheDefaultInput)
{
    // A single file name is the output, and the input is then the built-in demo. Called without
    // --quiet on purpose, to see that a normal run leaves stderr empty.
    const auto result = tool ({ "demo.wav", "--plot", "demo.png" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");

    const auto demo = tidewell::render::makeDemoSignal();
    const double seconds = demo.getNumSamples() / tidewell::render::demoSampleRate;
    EXPECT_GE (seconds, 3.0);
    EXPECT_LE (seconds, 15.0);
    EXPECT_NEAR (demo.getMagnitude (0, 0, demo.getNumSamples()), 0.5f, 1.0e-6f);
    // At 48 kHz the first 48000 samples are the first second, so the demo may not open with a long
    // silence.
    EXPECT_GT (demo.getRMSLevel (0, 0, 48000), 0.01f);
    EXPECT_EQ (maxDifference (demo, tidewell::render::makeDemoSignal()), 0.0f) << "the demo must be deterministic";

    // Mono demo in, stereo out, the demo's settings.
    const auto written = readAudio (dir / "demo.wav");
    EXPECT_EQ (written.sampleRate, 48000.0);
    EXPECT_TRUE (written.usesFloatingPointData);
    ASSERT_EQ (written.buffer.getNumChannels(), 2);
    // These differ from the plug-in's defaults of depth 0, speed 0 and mix 10: a demo render
    // without flags brings its own settings.
    const auto expected = referenceRender (demo, 48000.0, 2,
                                           { { ids::chorusOn, 1.0f }, { ids::chorusDepth, 4.0f }, { ids::chorusSpeed, 1.2f },
                                             { ids::chorusMix, 6.0f }, { ids::stereoProc, 1.0f } });
    EXPECT_EQ (maxDifference (written.buffer, expected), 0.0f);

    // The chorus spreads the mono phrase: the two sides differ, nothing clips.
    float sideDifference = 0.0f;
    // Finds the largest gap between left and right at the same instant. A mono signal merely
    // copied to both sides would give 0.
    for (int i = 0; i < written.buffer.getNumSamples(); ++i)
        sideDifference = std::max (sideDifference, std::abs (written.buffer.getSample (0, i) - written.buffer.getSample (1, i)));
    EXPECT_GT (sideDifference, 0.05f);
    EXPECT_LT (written.buffer.getMagnitude (0, written.buffer.getNumSamples()), 1.0f);

    // Every run writes the same bytes.
    render ({ "again.wav" });
    // Whole files are compared, headers included, so nothing that varies from run to run, such as
    // a time stamp, may be written. It also shows that --quiet and --plot do not affect the audio.
    EXPECT_TRUE ((dir / "again.wav").hasIdenticalContentTo (dir / "demo.wav"));

    // The plot is a picture of the promised size with something drawn on it.
    const auto image = juce::ImageFileFormat::loadFrom (dir / "demo.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1600);
    EXPECT_EQ (image.getHeight(), 1000);
    // Every seventh pixel both ways gives 229 * 143 = 32747 probes, enough to judge the picture
    // without reading all of it.
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());
    // An empty picture in one colour would count as 1.
    EXPECT_GT (colours.size(), 50u);
}

TEST_F (RenderTool, ReportsOnStdoutAndShowsProgressOnlyOnATerminal)
{
    auto result = tool ({ "stereo.wav", "out.wav" });
    ASSERT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.err, "") << "no progress bar when stderr is not a terminal";
    // One newline means the whole report fits on a single line.
    EXPECT_EQ (std::count (result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    // The length follows from the fixture: 11025 samples at 44100 Hz are 0.25 s.
    for (const char* part : { "stereo.wav", "out.wav", "0.25 s", "dBFS", "x realtime" })
        EXPECT_NE (result.out.find (part), std::string::npos) << part << " in " << result.out;

    result = tool ({ "stereo.wav", "quiet.wav", "--quiet" });
    ASSERT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.out, "");
    EXPECT_EQ (result.err, "");

    RunOptions terminal;
    // Makes the tool see a terminal on stderr, the condition under which it draws progress.
    terminal.stderrOnTerminal = true;
    // Each run in this test writes a new file name, because without --force an existing output is
    // refused.
    result = tool ({ "stereo.wav", "tty.wav" }, terminal);
    ASSERT_EQ (result.exitCode, 0);
    // The carriage return shows that the progress line is redrawn in place.
    for (const char* part : { "100%", "x realtime", "\r" })
        EXPECT_NE (result.err.find (part), std::string::npos) << part;

    result = tool ({ "stereo.wav", "tty-quiet.wav", "--quiet" }, terminal);
    ASSERT_EQ (result.exitCode, 0);
    // --quiet wins over the terminal: no progress is drawn even where it could be.
    EXPECT_EQ (result.err, "");
}

TEST_F (RenderTool, HelpAndVersion)
{
    auto result = tool ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    // rfind with position 0 can match only at the start, so this tests a prefix without searching
    // the rest.
    EXPECT_EQ (result.out.rfind ("usage: tidewell1-render", 0), 0u);
    EXPECT_EQ (result.err, "");

    result = tool ({ "--version" });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.out, std::string ("tidewell1-render ") + JucePlugin_VersionString + "\n");
}

TEST_F (RenderTool, ForceReplacesAnExistingOutputAndLeavesNoTemporaryFiles)
{
    (dir / "out.wav").replaceWithText ("precious");
    render ({ "mono.wav", "out.wav", "--force", "--save-state", "s.state", "--plot", "p.png" });
    // The old text was not audio, so reading the full length back proves that the file was
    // replaced.
    EXPECT_EQ (readAudio (dir / "out.wav").buffer.getNumSamples(), fixtureLength);

    std::set<std::string> names;
    for (auto& [name, content] : snapshot (dir.get()))
        names.insert (name);
    // The exact set of names is compared, so a temporary file left behind fails the test just as a
    // missing output does.
    EXPECT_EQ (names, (std::set<std::string> { "mono.wav", "stereo.wav", "out.wav", "s.state", "p.png" }));
}

//==============================================================================
TEST_F (RenderTool, BadInputIsRefusedWithOneLineAndNothingIsLost)
{
    // Files every case may point at; none of them may change.
    (dir / "out.wav").replaceWithText ("precious audio");
    (dir / "kept.state").replaceWithText ("precious state");
    (dir / "kept.png").replaceWithText ("precious picture");
    (dir / "garbage.wav").replaceWithText ("this is not audio at all");
    (dir / "empty.wav").create();
    (dir / "junk.state").replaceWithText ("VC2! but not really");
    (dir / "folder").createDirectory();
    (dir / "folder.wav").createDirectory();
    writeAudio (dir / "three.wav", testSignal (3, 1000), fixtureRate);

    struct Case
    {
        // The arguments are passed as they stand, without --quiet or --force, so the rows that
        // need --force name it themselves.
        Args args;
        int exitCode;
        // A fragment that must occur somewhere in the error line; the common prefix is checked
        // separately.
        const char* message;
        long fileSizeLimit = -1;
    };
    // Exit code 2 goes with a command line that is wrong in itself, such as a bad value or an
    // unknown option. Exit code 1 goes with what the files decide: missing or unusable input,
    // existing outputs, failed writes.
    const Case cases[] {
        // Input that cannot be used.
        { { "missing.wav", "new.wav" }, 1, "no such file" },
        { { "garbage.wav", "new.wav" }, 1, "not a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { { "empty.wav", "new.wav" }, 1, "not a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { { "folder", "new.wav" }, 1, "it is a directory" },
        { { "three.wav", "new.wav" }, 1, "has 3 channels" },
        { { "--state", "missing.state", "mono.wav", "new.wav" }, 1, "no such file" },
        { { "--state", "junk.state", "mono.wav", "new.wav" }, 1, "is not a Tidewell1 state file" },
        { { "--state", "mono.wav", "stereo.wav", "new.wav" }, 1, "is not a Tidewell1 state file" },
        // Formats the output cannot have.
        { { "mono.wav", "new.mp3" }, 2, "cannot tell the audio format of 'new.mp3'" },
        { { "mono.wav", "new" }, 2, "cannot tell the audio format" },
        { { "mono.wav", "new.flac", "--bits", "32" }, 2, "FLAC output holds 16 or 24 bits" },
        { { "mono.wav", "new.aiff", "--bits", "32" }, 2, "AIFF output holds 16 or 24 bits" },
        { { "mono.wav", "new.ogg", "--bits", "16" }, 2, "without a bit depth" },
        { { "mono.wav", "new.wav", "--bits", "20" }, 2, "--bits takes 16, 24 or 32, not '20'" },
        { { "--plot", "new.jpg" }, 2, "ending in .png" },
        // Parameter values out of range or not numbers.
        { { "mono.wav", "new.wav", "--depth", "11" }, 2, "--depth must be from 0 to 10, not 11" },
        { { "mono.wav", "new.wav", "--depth", "-0.1" }, 2, "--depth must be from 0 to 10, not -0.1" },
        { { "mono.wav", "new.wav", "--mix=10.01" }, 2, "--mix must be from 0 to 10, not 10.01" },
        { { "mono.wav", "new.wav", "--speed", "abc" }, 2, "--speed takes a number from 0 to 10, not 'abc'" },
        { { "mono.wav", "new.wav", "--speed", "nan" }, 2, "--speed takes a number" },
        { { "mono.wav", "new.wav", "--depth", "1e1" }, 2, "--depth takes a number" },
        { { "mono.wav", "new.wav", "--depth", "" }, 2, "--depth takes a number" },
        { { "mono.wav", "new.wav", "--mix", "5 " }, 2, "--mix takes a number" },
        { { "mono.wav", "new.wav", "--block", "0" }, 2, "--block takes a whole number" },
        { { "mono.wav", "new.wav", "--block", "1.5" }, 2, "--block takes a whole number" },
        { { "mono.wav", "new.wav", "--block", "70000" }, 2, "--block takes a whole number" },
        // Malformed command lines.
        { { "mono.wav", "new.wav", "--speed" }, 2, "option '--speed' needs a value" },
        { { "mono.wav", "new.wav", "--bits" }, 2, "option '--bits' needs a value" },
        { { "--wobble", "mono.wav", "new.wav" }, 2, "unknown option '--wobble'" },
        { { "-x", "mono.wav", "new.wav" }, 2, "unknown option '-x'" },
        { { "mono.wav", "new.wav", "--bypass=yes" }, 2, "option '--bypass' takes no value" },
        { { "mono.wav", "new.wav", "--mono", "--stereo" }, 2, "--stereo and --mono exclude each other" },
        { { "mono.wav", "new.wav", "--on", "--off" }, 2, "--off and --on exclude each other" },
        { { "a.wav", "b.wav", "c.wav" }, 2, "too many files" },
        { {}, 2, "no output file given" },
        { { "--depth", "3" }, 2, "no output file given" },
        { { "mono.wav", "mono.wav", "--force" }, 2, "the input and the output name the same file" },
        { { "new.wav", "--plot", "new.wav.png", "--save-state", "new.wav.png" }, 2, "name the same file" },
        // Outputs that must not or cannot be written.
        { { "mono.wav", "out.wav" }, 1, "out.wav' already exists (use --force to replace it)" },
        { { "mono.wav", "new.wav", "--save-state", "kept.state" }, 1, "kept.state' already exists" },
        { { "mono.wav", "new.wav", "--plot", "kept.png" }, 1, "kept.png' already exists" },
        { { "--save-state", "kept.state" }, 1, "kept.state' already exists" },
        { { "mono.wav", "nowhere/new.wav" }, 1, "does not exist" },
        { { "mono.wav", "garbage.wav/new.wav" }, 1, "does not exist" },
        { { "mono.wav", "folder.wav", "--force" }, 1, "folder.wav': it is a directory" },
        // The disk fills up half-way through: the old file stays as it was.
        { { "mono.wav", "out.wav", "--force" }, 1, "out.wav': write failed: File too large", 16384 },
        { { "mono.wav", "new.flac" }, 1, "new.flac': write failed: File too large", 4096 },
    };

    // Taken once for all rows. Each row must leave the folder exactly like this, which also lets
    // the rows share it without affecting one another.
    const auto before = snapshot (dir.get());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c.args));
        RunOptions options;
        // Only the last two rows set a limit. The mono WAV needs 11025 * 4 = 44100 bytes for its
        // samples, so a limit of 16384 makes the write fail after it has begun.
        options.fileSizeLimit = c.fileSizeLimit;
        const auto result = tool (c.args, options);

        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_EQ (result.out, "");
        const std::string prefix = "tidewell1-render: error: ";
        EXPECT_EQ (result.err.rfind (prefix, 0), 0u) << result.err;
        EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
        // One newline in all, and it is the last character: together with the next check this
        // means exactly one complete line.
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ (result.err.back(), '\n');

        const auto after = snapshot (dir.get());
        EXPECT_EQ (after, before) << "a file was created, changed or left behind";
    }
}

TEST_F (RenderTool, AnInterruptedRenderLeavesNothingBehind)
{
    // Ten minutes at 8 kHz in one-sample blocks: far longer than it takes to
    // see the temporary file appear.
    writeAudio (dir / "long.wav", testSignal (1, 8000 * 600), 8000.0, 16);
    (dir / "out.wav").replaceWithText ("precious audio");
    // Holds the old text of out.wav and no long.png, so both a damaged output and a stray picture
    // would show at the end.
    const auto before = snapshot (dir.get());

    // Only starts the tool and returns its process id, so the test can act while the render is
    // running.
    const pid_t pid = startTool ({ "long.wav", "out.wav", "--force", "--block", "1", "--plot", "long.png" }, dir.get());
    // Must hold before the kill below: a process id of 0 would signal the test's own process
    // group, and -1 every process it may signal.
    ASSERT_GT (pid, 0);

    auto temporaryExists = [&]
    {
        // Looks in the test folder only, not below it, and answers from the first match. The
        // pattern starts with the output's name, so it picks the audio file's temporary and not
        // the plot's.
        for (const auto& entry : juce::RangedDirectoryIterator (dir.get(), false, ".out.wav.tmp-*", juce::File::findFiles))
            return entry.getFile().exists();
        return false;
    };
    // Gives a slow machine up to 60 seconds, while the loop ends within about a millisecond of the
    // file appearing.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (! temporaryExists() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
    // The loop also ends at the deadline, so the condition is checked once more before the signal
    // is sent.
    ASSERT_TRUE (temporaryExists()) << "the render never started";

    ::kill (pid, SIGTERM);
    // Waiting for the process to end comes before the last snapshot; otherwise the folder could be
    // read while the tool is still tidying up.
    int status = 0;
    ::waitpid (pid, &status, 0);
    // True only if a signal ended the process. An ordinary exit fails here, even with an error
    // code, so the tool has to clean up and still die of the signal. WTERMSIG has a meaning only
    // once this holds.
    ASSERT_TRUE (WIFSIGNALED (status)) << "the render finished before it could be interrupted";
    EXPECT_EQ (WTERMSIG (status), SIGTERM);
    EXPECT_EQ (snapshot (dir.get()), before);
}
