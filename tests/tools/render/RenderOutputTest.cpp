// What the tool says and writes beyond the audio itself: warnings, names,
// file permissions, leftovers of killed runs, headers other tools read, and
// the dither of integer output.

#include "RenderToolFixture.h"

#include "core/ParameterIds.h"
#include "render/ProgressBar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rendertest;

namespace
{
void copyPrefix (const juce::File& from, const juce::File& to, size_t bytes)
{
    juce::MemoryBlock data;
    from.loadFileAsData (data);
    // The smaller of the two sizes keeps the write inside the loaded data; a file shorter than the
    // prefix is copied whole.
    to.replaceWithData (data.getData(), std::min (bytes, data.getSize()));
}

// A quiet run prints nothing but its warnings.
std::vector<std::string> lines (const std::string& text)
{
    std::vector<std::string> result;
    for (size_t start = 0; start < text.size();)
    {
        const auto end = text.find ('\n', start);
        // Without a last newline, end is npos and substr takes the rest of the text. "a\nb\n" and
        // "a\nb" both give two lines, as a final newline opens no empty line, while blank lines in
        // between are kept and counted.
        result.push_back (text.substr (start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return result;
}
} // namespace

TEST_F (RenderTool, CutShortInputIsRenderedOnlyWhenAllowedAndThenWithAWarning)
{
    writeAudio (dir / "whole.aiff", stereo, fixtureRate, 16);
    copyPrefix (dir / "stereo.wav", dir / "cut.wav", 50000);
    copyPrefix (dir / "stereo.wav", dir / "header-only.wav", 104);
    copyPrefix (dir / "whole.aiff", dir / "cut.aiff", 20000);

    struct Case
    {
        const char* input;
        int framesPresent;
    };
    for (const auto& c : { Case { "cut.wav", 6237 }, Case { "header-only.wav", 0 }, Case { "cut.aiff", 4986 } })
    {
        SCOPED_TRACE (c.input);
        const auto refused = tool ({ c.input, "out.wav", "--force" });
        EXPECT_EQ (refused.exitCode, 1);
        EXPECT_NE (refused.err.find ("declares 11025 frames, the file holds " + std::to_string (c.framesPresent)),
                   std::string::npos)
            << refused.err;

        (dir / "out.wav").deleteFile();
        const auto result = tool ({ c.input, "out.wav", "--force", "--allow-truncated", "--quiet", "--depth", "5" });
        if (c.framesPresent == 0)
        {
            // Nothing to render is a failure, never an empty file and exit 0.
            EXPECT_EQ (result.exitCode, 1);
            EXPECT_EQ (result.err, "tidewell1-render: error: cannot read '" + std::string (c.input)
                                       + "': not one frame of its audio can be read (its header declares 11025 frames, the "
                                         "file holds 0)\n");
            EXPECT_FALSE ((dir / "out.wav").exists());
            continue;
        }
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.out, "");
        const auto warnings = lines (result.err);
        ASSERT_EQ (warnings.size(), 1u) << result.err;
        EXPECT_EQ (warnings[0], "tidewell1-render: warning: '" + std::string (c.input) + "' is cut short: its header declares "
                                                                                         "11025 frames, the file holds "
                                    + std::to_string (c.framesPresent) + "; rendered what is there");

        // What is there is rendered as if the file ended there.
        const auto written = readAudio (dir / "out.wav");
        ASSERT_EQ (written.buffer.getNumSamples(), c.framesPresent);
        if (c.framesPresent > 0)
        {
            const auto decoded = readAudio (dir / c.input);
            juce::AudioBuffer<float> present (2, c.framesPresent);
            for (int ch = 0; ch < 2; ++ch)
                present.copyFrom (ch, 0, decoded.buffer, ch, 0, c.framesPresent);
            EXPECT_EQ (maxDifference (written.buffer, referenceRender (present, fixtureRate, 2,
                                                                       { { tidewell::ParameterIds::chorusDepth, 5.0f } })),
                       0.0f);
        }
    }
}

// An AIFF whose common chunk counts fewer frames than its sound data holds
// (a recorder stopped before it completed the header) is read whole, as sox
// reads it, with a warning: the frames are the recording, and the count is
// the part of the header written first.
TEST_F (RenderTool, AHeaderThatUndercountsItsDataIsReadWholeWithAWarning)
{
    writeAudio (dir / "whole.aiff", stereo, fixtureRate, 16);
    juce::MemoryBlock data;
    (dir / "whole.aiff").loadFileAsData (data);
    auto* bytes = static_cast<unsigned char*> (data.getData());
    const auto comm = std::string_view (static_cast<const char*> (data.getData()), data.getSize()).find ("COMM");
    ASSERT_NE (comm, std::string_view::npos);
    bytes[comm + 10] = bytes[comm + 11] = bytes[comm + 12] = 0; // 1 frame
    bytes[comm + 13] = 1;
    (dir / "undercounted.aiff").replaceWithData (data.getData(), data.getSize());

    for (const bool piped : { false, true })
    {
        SCOPED_TRACE (piped ? "stdin" : "file");
        RunOptions options;
        if (piped)
            options.standardInput = dir / "undercounted.aiff";
        const auto result = tool ({ piped ? "-" : "undercounted.aiff", "out.wav", "--force", "--bypass", "-q" }, options);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.err, "tidewell1-render: warning: '" + std::string (piped ? "stdin" : "undercounted.aiff")
                                   + "': its header declares 1 frame, its sound data holds 11025; rendered all 11025\n");
        EXPECT_EQ (maxDifference (readAudio (dir / "out.wav").buffer, readAudio (dir / "whole.aiff").buffer), 0.0f);
    }
}

// Standard error carries the tool's lines alone, and standard output the
// audio alone: libmpg123's notes on a cut MP3 and libsndfile's SDS reader,
// which prints "Error A : F1" on standard output as it opens this damaged
// sample dump, say nothing of their own.
TEST_F (RenderTool, LibraryMessagesReachNeitherTheAudioNorStandardError)
{
    const auto folder = "cd '" + dir.get().getFullPathName().toStdString() + "' && ";
    ASSERT_EQ (std::system ((folder + "ffmpeg -nostdin -loglevel error -i stereo.wav xing.mp3 && head -c 3000 xing.mp3 > cut.mp3 && "
                                      "sox -n -r 8000 -c 1 -b 16 short.wav synth 0.05 sine 300 && sndfile-convert short.wav dump.sds")
                                .c_str()),
               0);
    juce::MemoryBlock dump;
    (dir / "dump.sds").loadFileAsData (dump);
    ASSERT_GT (dump.getSize(), 21u);
    static_cast<char*> (dump.getData())[21] ^= 1;
    (dir / "dump.sds").replaceWithData (dump.getData(), dump.getSize());

    const auto cut = tool ({ "cut.mp3", "-", "--allow-truncated", "-q" });
    ASSERT_EQ (cut.exitCode, 0) << cut.err;
    for (const auto& line : lines (cut.err))
        EXPECT_EQ (line.rfind ("tidewell1-render: warning: 'cut.mp3' is damaged: MP3 stream cut short after ", 0), 0u) << line;
    EXPECT_EQ (cut.out.rfind ("RIFF", 0), 0u);

    const auto sds = tool ({ "dump.sds", "-" });
    EXPECT_EQ (sds.exitCode, 1);
    EXPECT_EQ (sds.out, "");
    EXPECT_NE (sds.err.find ("it is in the SDS (MIDI Sample Dump Standard) format, which the tool does not read"), std::string::npos)
        << sds.err;
}

// A FLAC damaged in the middle renders, when allowed, only what decodes
// before the damage.
TEST_F (RenderTool, DamagedFlacIsRenderedOnlyUpToTheDamageWhenAllowed)
{
    writeAudio (dir / "whole.flac", testSignal (2, 44100, 5), fixtureRate, 16);
    juce::MemoryBlock data;
    (dir / "whole.flac").loadFileAsData (data);
    static_cast<char*> (data.getData())[data.getSize() * 3 / 4] ^= 0x5a;
    (dir / "damaged.flac").replaceWithData (data.getData(), data.getSize());

    const auto result = tool ({ "damaged.flac", "out.wav", "--allow-truncated", "-q" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err.rfind ("tidewell1-render: warning: 'damaged.flac' is damaged: FLAC decode error (", 0), 0u)
        << result.err;
    const auto written = readAudio (dir / "out.wav").buffer;
    EXPECT_GT (written.getNumSamples(), 44100 / 2);
    EXPECT_LT (written.getNumSamples(), 44100);

    // What there is matches the undamaged file's render.
    render ({ "whole.flac", "whole.wav" });
    const auto whole = readAudio (dir / "whole.wav").buffer;
    juce::AudioBuffer<float> start (2, written.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        start.copyFrom (ch, 0, whole, ch, 0, written.getNumSamples());
    EXPECT_EQ (maxDifference (written, start), 0.0f);
}

TEST_F (RenderTool, QuietKeepsWarningsAndTheSummaryNamesPathsAsGiven)
{
    juce::AudioBuffer<float> loud (stereo);
    loud.applyGain (4.0f);
    writeAudio (dir / "loud.wav", loud, fixtureRate);
    ASSERT_TRUE ((dir / "sub").createDirectory());

    // Clipping in 16-bit and FLAC output is a warning, with or without --quiet.
    for (const char* output : { "sub/clipped.wav", "sub/clipped.flac" })
        for (bool quiet : { false, true })
        {
            SCOPED_TRACE (std::string (output) + (quiet ? " quiet" : ""));
            Args args { "loud.wav", output, "--force", "--bits", "16" };
            if (quiet)
                args.push_back ("-q");
            const auto result = tool (args);
            ASSERT_EQ (result.exitCode, 0) << result.err;
            EXPECT_NE (result.err.find ("tidewell1-render: warning: "), std::string::npos) << result.err;
            EXPECT_NE (result.err.find ("output samples (23.2 %) are beyond full scale and were clipped: peak +10.6 dBFS "
                                        "before, 0.0 dBFS in the file; lower the input level by 10.7 dB"),
                       std::string::npos)
                << result.err;
            EXPECT_EQ (result.out.empty(), quiet) << result.out;
        }

    const auto result = tool ({ "stereo.wav", "sub/out.wav", "--plot", "sub/out.png", "--save-state", "./sub/s.state" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    for (const char* part : { "rendered stereo.wav (stereo, 44100 Hz) -> sub/out.wav (stereo, 32-bit float WAV)",
                              ", plot sub/out.png", ", state ./sub/s.state" })
        EXPECT_NE (result.out.find (part), std::string::npos) << part << " in " << result.out;
}

TEST_F (RenderTool, ReplacedFilesKeepTheirPermissionsAndNewOnesFollowTheUmask)
{
    const auto target = (dir / "out.wav").getFullPathName();
    (dir / "out.wav").replaceWithText ("old");
    ASSERT_EQ (::chmod (target.toRawUTF8(), 0640), 0);
    render ({ "mono.wav", "out.wav", "--force" });

    struct stat info
    {};
    ASSERT_EQ (::stat (target.toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0640u);
    EXPECT_EQ (readAudio (dir / "out.wav").buffer.getNumSamples(), fixtureLength);

    const auto mask = ::umask (0);
    ::umask (mask);
    render ({ "mono.wav", "new.wav" });
    ASSERT_EQ (::stat ((dir / "new.wav").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0666u & ~mask);
}

TEST_F (RenderTool, TemporariesOfAKilledRunAreRemovedByTheNextOne)
{
    // A process that is gone, and one that is alive (this test).
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit (0);
    ASSERT_GT (gone, 0);
    ::waitpid (gone, nullptr, 0);
    const auto goneName = ".out.wav.tmp-" + std::to_string (gone) + "-1a2b3c4d";
    const auto liveName = ".out.wav.tmp-" + std::to_string (::getpid()) + "-5e6f7a8b";

    const std::string left[] { goneName, ".other.flac.tmp-" + std::to_string (gone) + "-ff", liveName,
                               ".out.wav.tmp-notapid-12", "out.wav.tmp-" + std::to_string (gone) + "-12" };
    for (const auto& name : left)
        (dir / name.c_str()).replaceWithText ("left behind");

    // Named as runs name them now, with when their process started: a live
    // id whose process started at another time is a dead run's (ids come
    // back), one that started then is this test's.
    const auto started = [] (pid_t pid) {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/task/" + juce::String (pid) + "/stat").loadFileAsString();
        auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        fields.removeEmptyStrings();
        return fields[19].getLargeIntValue();
    };
    const auto ownId = std::to_string (::getpid());
    const auto reusedName = ".out.wav.tmp-" + ownId + "-" + juce::String::toHexString (started (::getpid()) + 1).toStdString() + "-9a";
    const auto ownName = ".out.wav.tmp-" + ownId + "-" + juce::String::toHexString (started (::getpid())).toStdString() + "-9b";
    for (const auto& name : { reusedName, ownName })
        (dir / name.c_str()).replaceWithText ("left behind");

    render ({ "mono.wav", "out.wav" });

    EXPECT_FALSE ((dir / goneName.c_str()).exists());
    EXPECT_FALSE ((dir / left[1].c_str()).exists());
    EXPECT_FALSE ((dir / reusedName.c_str()).exists()) << "its process id is another process's now";
    for (const auto& kept : { left[2], left[3], left[4], ownName })
        EXPECT_TRUE ((dir / kept.c_str()).exists()) << kept << ": not a temporary of a dead run of the tool";
}

// sox, ffprobe and libsndfile all read the float WAV without a complaint.
TEST_F (RenderTool, FloatWavHeadersReadWithoutWarningsElsewhere)
{
    for (const char* input : { "mono.wav", "stereo.wav" })
    {
        SCOPED_TRACE (input);
        render ({ input, "out.wav", "--force", "--depth", "3" });
        const auto path = (dir / "out.wav").getFullPathName().toStdString();

        struct Reader
        {
            std::string command;
            const char* bad; // what a complaint looks like
        };
        const Reader readers[] {
            { "soxi '" + path + "'", "WARN" },
            { "ffprobe -v warning -i '" + path + "'", "" },
            { "sndfile-info '" + path + "'", "***" },
        };
        for (const auto& reader : readers)
        {
            SCOPED_TRACE (reader.command);
            std::string output;
            if (auto* pipe = ::popen ((reader.command + " 2>&1").c_str(), "r"))
            {
                char buffer[512];
                while (auto n = std::fread (buffer, 1, sizeof (buffer), pipe))
                    output.append (buffer, n);
                EXPECT_EQ (::pclose (pipe), 0) << output;
            }
            if (*reader.bad == '\0')
                EXPECT_EQ (output, "");
            else
                EXPECT_EQ (output.find (reader.bad), std::string::npos) << output;
            if (reader.command.rfind ("sndfile-info", 0) == 0)
            {
                EXPECT_NE (output.find ("Frames      : " + std::to_string (fixtureLength)), std::string::npos) << output;
            }
        }

        // And JUCE still reads back exactly what was rendered.
        const auto written = readAudio (dir / "out.wav");
        EXPECT_TRUE (written.usesFloatingPointData);
        EXPECT_EQ (written.buffer.getNumSamples(), fixtureLength);
    }
}

//==============================================================================
namespace
{
// Power spectrum averaged over segments of 1024 samples (a plain DFT, no window).
std::vector<double> averagedSpectrum (const std::vector<double>& signal)
{
    constexpr int n = 1024;
    std::vector<double> power (n / 2, 0.0);
    std::vector<std::complex<double>> twiddle (n);
    for (int k = 0; k < n; ++k)
        twiddle[(size_t) k] = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k / n);
    const int segments = (int) signal.size() / n;
    for (int s = 0; s < segments; ++s)
        for (int bin = 1; bin < n / 2; ++bin)
        {
            std::complex<double> sum;
            for (int i = 0; i < n; ++i)
                sum += signal[(size_t) (s * n + i)] * twiddle[(size_t) ((bin * i) % n)];
            power[(size_t) bin] += std::norm (sum) / segments;
        }
    power.erase (power.begin()); // DC is the mean, checked on its own
    return power;
}

// Geometric over arithmetic mean: 1 for white noise, near 0 for tones.
double flatness (const std::vector<double>& power)
{
    double logSum = 0.0, sum = 0.0;
    for (double p : power)
    {
        // The floor keeps the logarithm finite for a bin with no power at all.
        logSum += std::log (std::max (p, 1.0e-30));
        sum += p;
    }
    // The mean of the logarithms, raised back, is the geometric mean. Powers 1 and 4 give 2 over
    // 2.5, so 0.8; equal powers give 1.
    return std::exp (logSum / (double) power.size()) / (sum / (double) power.size());
}

struct ErrorStatistics
{
    double mean = 0.0;     // in steps
    double variance = 0.0; // in steps squared
    double flatness = 0.0;
};

ErrorStatistics statisticsOf (const juce::AudioBuffer<float>& written, const juce::AudioBuffer<float>& exact, double steps)
{
    std::vector<double> error;
    // The error is scaled to quantiser steps so that 16 and 24 bits share the same limits: at 16
    // bits a difference of 1/32768 becomes 1. The caller makes sure that written is at least as
    // long as exact.
    for (int i = 0; i < exact.getNumSamples(); ++i)
        error.push_back (((double) written.getSample (0, i) - (double) exact.getSample (0, i)) * steps);
    ErrorStatistics s;
    for (double e : error)
        s.mean += e / (double) error.size();
    for (double e : error)
        s.variance += (e - s.mean) * (e - s.mean) / (double) error.size();
    s.flatness = flatness (averagedSpectrum (error));
    return s;
}
} // namespace

// A quiet 1 kHz tone three steps high: plain rounding turns it into
// harmonics, TPDF dither into white noise of known power and no offset.
TEST_F (RenderTool, DitherErrorIsUnbiasedWhiteNoise)
{
    constexpr int length = 32768;
    constexpr double steps16 = 32768.0, steps24 = 8388608.0;
    // The same tone, three steps high, for each grid.
    auto makeTone = [] (double steps) {
        juce::AudioBuffer<float> tone (1, length);
        for (int i = 0; i < length; ++i)
            tone.setSample (0, i, (float) (3.3 / steps * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / fixtureRate)));
        return tone;
    };
    const auto tone16 = makeTone (steps16), tone24 = makeTone (steps24);
    writeAudio (dir / "tone16.wav", tone16, fixtureRate);
    writeAudio (dir / "tone24.wav", tone24, fixtureRate);

    struct Case
    {
        Args flags;
        double steps;
        bool dithered;
    };
    const Case cases[] {
        { { "--bits", "16" }, steps16, true }, // the default at 16 bits
        { { "--bits", "16", "--dither", "tpdf" }, steps16, true },
        { { "--bits", "24", "--dither", "tpdf" }, steps24, true },
        { { "--bits", "16", "--dither", "none" }, steps16, false },
        { { "--bits", "24" }, steps24, false }, // the default at 24 bits
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c.flags));
        const bool fine = c.steps == steps24;
        // Bypassed, so the output should be the input exactly.
        auto args = c.flags;
        args.insert (args.begin(), { fine ? "tone24.wav" : "tone16.wav", "out.wav", "--force", "--bypass" });
        render (args);
        const auto written = readAudio (dir / "out.wav");
        ASSERT_EQ (written.buffer.getNumSamples(), length);
        const auto stats = statisticsOf (written.buffer, fine ? tone24 : tone16, c.steps);

        // Rounding alone has no offset either; truncating would be -0.5.
        EXPECT_NEAR (stats.mean, 0.0, 0.02);
        if (c.dithered)
        {
            // Rounding (1/12) plus triangular noise of one step either side (1/6).
            EXPECT_NEAR (stats.variance, 0.25, 0.02);
            EXPECT_GT (stats.flatness, 0.85);
        }
        else
        {
            EXPECT_LT (stats.variance, 1.0 / 12.0 + 0.02);
            EXPECT_LT (stats.flatness, 0.5) << "plain rounding of a tone is not noise-like";
        }

        // Seeded: the same command writes the same bytes.
        (dir / "out.wav").copyFileTo (dir / "first.wav");
        render (args);
        EXPECT_TRUE ((dir / "out.wav").hasIdenticalContentTo (dir / "first.wav"));
    }
}

//==============================================================================
TEST (RenderProgress, LineFitsTheTerminalAndShowsTheTimeLeft)
{
    struct Case
    {
        int columns;
        bool showsBar, showsLeft, showsElapsed;
    };
    const Case cases[] {
        { 200, true, true, true },
        { 80, true, true, true },
        { 60, true, true, true },
        { 40, true, true, false },
        { 30, true, true, false },
        { 20, true, false, false },
        { 12, false, false, false },
        { 3, false, false, false },
    };
    for (const auto& c : cases)
        for (double fraction : { 0.0, 0.37, 1.0 })
        {
            SCOPED_TRACE (std::to_string (c.columns) + " columns, " + std::to_string (fraction));
            const auto line = tidewell::render::progressLine (fraction, 754.0, 1283.4, 123.4, c.columns);
            EXPECT_LE ((int) line.size(), c.columns - 1) << line; // the last column would wrap
            if (c.columns > 5)                                    // "100%" and the free last column
            {
                EXPECT_NE (line.find ('%'), std::string::npos) << line;
            }
            EXPECT_EQ (line.find ('['), c.showsBar ? 0u : std::string::npos) << line;
            EXPECT_EQ (line.find ("21:23 left") != std::string::npos, c.showsLeft) << line;
            EXPECT_EQ (line.find ("12:34") != std::string::npos, c.showsElapsed) << line;
            if (c.showsBar && c.columns >= 40)
            {
                EXPECT_GE (line.size() + 2, (size_t) c.columns) << "the bar takes the room there is";
            }
        }

    EXPECT_EQ (tidewell::render::progressLine (0.5, 0.1, -1.0, 0.0, 80).find ("-- left") != std::string::npos, true);
    EXPECT_EQ (tidewell::render::durationText (5.25), "5.2 s");
    EXPECT_EQ (tidewell::render::durationText (65.0), "1:05");
    EXPECT_EQ (tidewell::render::durationText (3723.0), "1:02:03");
}

// Through a pseudo-terminal 40 columns wide: every redraw stays on one line.
TEST_F (RenderTool, ProgressBarFitsANarrowTerminal)
{
    // Ten minutes at 8 kHz in one-sample blocks: far longer than the 100 ms
    // between redraws, on a fast machine too (two minutes took 0.12 s).
    writeAudio (dir / "long.wav", testSignal (1, 8000 * 600), 8000.0, 16);
    RunOptions terminal;
    terminal.stderrOnTerminal = true;
    terminal.terminalColumns = 40;
    const auto result = tool ({ "long.wav", "out.wav", "--block", "1" }, terminal);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    std::string text = result.err;
    for (size_t at; (at = text.find ("\033[K")) != std::string::npos;)
        text.erase (at, 3);
    EXPECT_EQ (text.find ('\n'), std::string::npos) << "the bar wrapped: " << text;
    int redraws = 0;
    for (size_t start = 0; start < text.size();)
    {
        const auto end = std::min (text.find ('\r', start), text.size());
        const auto line = text.substr (start, end - start);
        EXPECT_LE (line.size(), 39u) << line;
        if (! line.empty())
        {
            ++redraws;
            EXPECT_NE (line.find (" left"), std::string::npos) << line;
        }
        start = end + 1;
    }
    EXPECT_GE (redraws, 2) << text;
    EXPECT_NE (text.find ("100%"), std::string::npos) << text;
}

// Clipping is told the same way whatever the format: how many samples and
// what share, the peak before and in the file, and how far to lower the
// input; the summary's peak is the file's.
TEST_F (RenderTool, ClippingIsReportedTheSameWayForEveryFormat)
{
    juce::AudioBuffer<float> loud (stereo);
    loud.applyGain (2.0f);
    writeAudio (dir / "loud.wav", loud, fixtureRate);

    struct Case
    {
        const char* output;
        bool clips;
    };
    const Case cases[] { { "out16.wav", true }, { "out24.aiff", true }, { "out.flac", true }, { "out.ogg", true }, { "out.mp3", true }, { "outf.wav", false } };
    std::string counts;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        Args args { "loud.wav", c.output, "--bypass" };
        if (juce::String (c.output).startsWith ("out16"))
            args.insert (args.end(), { "--bits", "16" });
        const auto result = tool (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto warnings = lines (result.err);
        ASSERT_EQ (warnings.size(), 1u) << result.err;
        const auto& warning = warnings[0];
        // It names the file, so a batch's warnings tell which file they are of.
        const auto named = "tidewell1-render: warning: '" + std::string (c.output) + "': ";
        ASSERT_EQ (warning.rfind (named, 0), 0u) << warning;
        // The same figures for every format: the count and share are of the processor's output.
        const auto figures = warning.substr (named.size(), warning.find (" are beyond full scale") - named.size());
        if (counts.empty())
            counts = figures;
        EXPECT_EQ (figures, counts);
        EXPECT_NE (warning.find (" of " + std::to_string (2 * fixtureLength) + " output samples ("), std::string::npos) << warning;
        EXPECT_NE (warning.find ("lower the input level by "), std::string::npos) << warning;
        if (c.clips)
        {
            EXPECT_NE (warning.find (" and were clipped: peak +"), std::string::npos) << warning;
            EXPECT_NE (warning.find (" before, 0.0 dBFS in the file"), std::string::npos) << warning;
            EXPECT_NE (result.out.find ("peak 0.0 dBFS"), std::string::npos) << result.out;
        }
        else
        {
            EXPECT_NE (warning.find ("kept in the float file"), std::string::npos) << warning;
            EXPECT_EQ (result.out.find ("peak 0.0 dBFS"), std::string::npos) << result.out;
        }
    }

    // The gain it names is enough: the input lowered by it renders unclipped.
    const auto first = lines (tool ({ "loud.wav", "again.wav", "--bypass", "--bits", "16" }).err)[0];
    const auto at = first.find ("lower the input level by ") + std::strlen ("lower the input level by ");
    const double decibels = std::stod (first.substr (at));
    juce::AudioBuffer<float> lowered (loud);
    lowered.applyGain ((float) std::pow (10.0, -decibels / 20.0));
    writeAudio (dir / "lowered.wav", lowered, fixtureRate);
    const auto quiet = tool ({ "lowered.wav", "lowered16.wav", "--bypass", "--bits", "16", "--dither", "none" });
    ASSERT_EQ (quiet.exitCode, 0);
    EXPECT_EQ (quiet.err, "");
}

// --output-dir makes its folder (one level), and takes it away again when
// nothing could be rendered into it.
TEST_F (RenderTool, OutputDirIsCreatedOneLevelDeep)
{
    const auto made = tool ({ "--output-dir", "wet", "mono.wav", "stereo.wav", "-q" });
    ASSERT_EQ (made.exitCode, 0) << made.err;
    EXPECT_EQ (readAudio (dir / "wet/mono.wav").buffer.getNumSamples(), fixtureLength);
    EXPECT_EQ (readAudio (dir / "wet/stereo.wav").buffer.getNumSamples(), fixtureLength);

    (dir / "broken.wav").replaceWithText ("not audio");
    const auto failed = tool ({ "--output-dir", "never", "broken.wav", "-q" });
    EXPECT_EQ (failed.exitCode, 1);
    EXPECT_FALSE ((dir / "never").exists());
}
