// Ardour 7 as a user runs it, headless: ardour7-lua with the Dummy backend
// (tests/host/ardour/session.lua). One session holds a stereo track per case,
// each with the built VST3 or stereo LV2 on it and the same stereo file as its
// region. Each track is exported on its own, once in the process that made the
// session and again after a reload in a new process, and every export is
// compared with tidewell1-render's output for the same file. Two tracks carry
// stepped automation of depth and mix: each stretch of constant values must
// equal the renderer at those values, and each step land within a block.
//
// Ardour runs a plug-in before the region starts (its export pre-roll, the
// blocks between activation and the export), and the LFO runs on through that
// silence. So the renderer is given the file with silence in front, and the
// test finds how much silence makes the two equal.

#include "RenderTestSupport.h"
#include "render/Renderer.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace
{
using rendertest::TempDir;

constexpr double sampleRate = 48000.0;
constexpr int frames = 24000;    // half a second: enough LFO movement at speed 1.2
constexpr int ardourBlock = 512; // the Dummy backend's period, set by the script

struct Case
{
    const char* track;
    const char* format;
    float depth, speed, mix; // for an automated knob: its value from sample 0
    // Largest difference allowed from the renderer once aligned. The LV2 runs
    // one block at default settings when Ardour creates it, which leaves its
    // LFO a fraction of a sample of phase away from any whole lead-in: 1.3e-3
    // measured with this signal (peaks near 0.6), the bound a little above.
    // At speed 0 that block runs at the same LFO rate, so a whole lead-in
    // matches exactly.
    float bound;
    // Automation steps, "sample=value,..." in the knob's units; empty: none.
    const char* depthSteps = "";
    const char* mixSteps = "";

    bool automated() const { return *depthSteps != 0 || *mixSteps != 0; }
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.track; }

// Three values each of depth and mix; the steps fall at different samples,
// so five stretches of constant values follow one another.
constexpr const char* depthSteps = "0=2,8000=6,16000=9";
constexpr const char* mixSteps = "0=7,5000=3,13000=8";

const Case cases[] {
    { "Vst3Moving", "VST3", 4.0f, 1.2f, 6.0f, 0.0f },
    { "Lv2Still", "LV2", 4.0f, 0.0f, 6.0f, 0.0f },
    { "Lv2Moving", "LV2", 4.0f, 1.2f, 6.0f, 2.0e-3f },
    { "Vst3Stepped", "VST3", 2.0f, 1.2f, 7.0f, 0.0f, depthSteps, mixSteps },
    { "Lv2Stepped", "LV2", 2.0f, 0.0f, 7.0f, 0.0f, depthSteps, mixSteps },
};

// Where each stretch of constant values starts, and its depth and mix.
struct Stretch
{
    int start;
    float depth, mix;
};

std::vector<Stretch> stretchesOf (const Case& c)
{
    const auto parse = [] (const char* text) {
        std::map<int, float> steps;
        std::istringstream in (text);
        for (std::string item; std::getline (in, item, ',');)
            if (const auto eq = item.find ('='); eq != std::string::npos)
                steps[std::stoi (item.substr (0, eq))] = std::stof (item.substr (eq + 1));
        return steps;
    };
    auto depths = parse (c.depthSteps), mixes = parse (c.mixSteps);
    depths.emplace (0, c.depth);
    mixes.emplace (0, c.mix);

    std::set<int> starts;
    for (const auto* steps : { &depths, &mixes })
        for (const auto& [at, value] : *steps)
            starts.insert (at);

    std::vector<Stretch> stretches;
    for (const int at : starts)
        stretches.push_back ({ at, std::prev (depths.upper_bound (at))->second, std::prev (mixes.upper_bound (at))->second });
    return stretches;
}

// Each export runs in a process that loads the saved session: first the
// session as created, then again after that process saved it.
enum class Stage
{
    saved,
    reloaded
};
const char* stageName (Stage s) { return s == Stage::saved ? "saved" : "reloaded"; }

// What one ardour7-lua run printed about a track.
struct TrackReport
{
    std::map<std::string, std::string> plugin; // format, instances, inputs, outputs
    std::map<std::string, float> values;       // on, depth, speed, mix, mode as Ardour shows them
    bool exported = false;
};

struct ArdourRun
{
    int exitCode = -1;
    int crashes = 0; // runs Ardour itself died in before this one
    std::string output;
    std::map<std::string, TrackReport> tracks;
};

std::map<std::string, std::string> fields (std::istringstream& line)
{
    std::map<std::string, std::string> result;
    std::string word;
    while (line >> word)
        if (const auto eq = word.find ('='); eq != std::string::npos)
            result[word.substr (0, eq)] = word.substr (eq + 1);
    return result;
}

ArdourRun parse (int exitCode, const std::string& output)
{
    ArdourRun run { exitCode, 0, output, {} };
    std::istringstream lines (output);
    for (std::string text; std::getline (lines, text);)
    {
        std::istringstream line (text);
        std::string tag, kind;
        line >> tag >> kind;
        if (tag != "tidewell")
            continue;
        auto f = fields (line);
        auto& track = run.tracks[f["track"]];
        if (kind == "plugin")
            track.plugin = f;
        else if (kind == "exported")
            track.exported = true;
        else if (kind == "value")
            for (const auto& [knob, value] : f)
                if (knob != "track")
                    track.values[knob] = std::stof (value);
    }
    return run;
}

// Ardour's configuration, cache and plug-in folders, private to this test:
// every run scans afresh and sees only the plug-ins of this build.
class ArdourEnvironment
{
public:
    ArdourEnvironment()
    {
        home = dir / "home";
        const auto vst3 = home.getChildFile (".vst3").getChildFile ("Tidewell1.vst3");
        const auto lv2 = home.getChildFile (".lv2").getChildFile ("Tidewell1.lv2");
        exportFolder = dir / "ardour7-config";
        exportFolder = exportFolder.getChildFile ("ardour7").getChildFile ("export");
        ok = vst3.createDirectory() && lv2.createDirectory() && exportFolder.createDirectory()
             && juce::File (TIDEWELL_VST3_PATH).copyDirectoryTo (vst3)
             && juce::File (TIDEWELL_LV2_STEREO_BUNDLE).copyDirectoryTo (lv2);
        for (const char* name : { "float-wav.format", "float-wav.preset" })
            ok = ok && juce::File (TIDEWELL_ARDOUR_SCRIPTS).getChildFile (name).copyFileTo (exportFolder.getChildFile (name));

        // JUCE's plug-ins open ":0.0" when DISPLAY is empty, and die with the
        // process when an X server there goes away (another test's Xvfb):
        // a display name that can never be opened keeps them off X.
        environment = "-u LV2_PATH DISPLAY=:no-display HOME=" + quoted (home) + " XDG_CONFIG_HOME=" + quoted (dir / "ardour7-config")
                      + " XDG_CACHE_HOME=" + quoted (dir / "cache") + " ";
        // Ardour reads VST3 plug-ins only from its scan cache, and takes a
        // cache entry for outdated unless it is newer than the module; the
        // scanner stamps it in whole seconds, so a module copied within the
        // same second would count as newer.
        const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
        for (const auto& f : vst3.findChildFiles (juce::File::findFilesAndDirectories, true))
            f.setLastModificationTime (past);
        ok = ok && shell ("LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner " + quoted (vst3)).first == 0;
    }

    // Ardour 7.3 sometimes corrupts its heap in a headless export and dies by
    // a signal, with or without a plug-in on the track: about one export in
    // sixteen, so with five tracks exported per run up to every other run
    // under load (11 crashed runs in a row seen once, on a machine running
    // two other builds). Such a run is made again, up to 32 times, from the
    // session as it was before it; a failure the script reports is not.
    ArdourRun lua (const std::vector<juce::String>& args, const juce::File& session)
    {
        auto command = juce::String ("ardour7-lua ") + quoted (juce::File (TIDEWELL_ARDOUR_SCRIPTS).getChildFile ("session.lua"));
        for (const auto& a : args)
            command << " " << quoted (a);

        const auto backup = session.getSiblingFile (session.getFileName() + "-before");
        backup.deleteRecursively();
        if (session.isDirectory())
            session.copyDirectoryTo (backup);

        constexpr int attempts = 32;
        int crashes = 0;
        for (;;)
        {
            auto [code, output] = shell (command);
            const bool diedBySignal = code > 128;
            if (! diedBySignal || crashes + 1 == attempts)
            {
                auto run = parse (code, output);
                run.crashes = crashes;
                return run;
            }
            ++crashes;
            session.deleteRecursively();
            if (backup.isDirectory())
                backup.copyDirectoryTo (session);
        }
    }

    static juce::String quoted (const juce::File& f) { return quoted (f.getFullPathName()); }
    static juce::String quoted (const juce::String& s) { return "'" + s.replace ("'", "'\\''") + "'"; }

    TempDir dir;
    juce::File home, exportFolder;
    juce::String environment;
    bool ok = false;

private:
    std::pair<int, std::string> shell (const juce::String& command)
    {
        const auto full = "env " + environment + command + " 2>&1";
        std::string output;
        auto* pipe = ::popen (full.toRawUTF8(), "r");
        if (pipe == nullptr)
            return { -1, "cannot start: " + full.toStdString() };
        char buffer[4096];
        while (const auto n = std::fread (buffer, 1, sizeof (buffer), pipe))
            output.append (buffer, n);
        const auto status = ::pclose (pipe);
        return { WIFEXITED (status) ? WEXITSTATUS (status) : -1, output };
    }
};

juce::AudioBuffer<float> withLeadIn (const juce::AudioBuffer<float>& input, int leadIn)
{
    juce::AudioBuffer<float> padded (input.getNumChannels(), leadIn + input.getNumSamples());
    padded.clear();
    for (int c = 0; c < input.getNumChannels(); ++c)
        padded.copyFrom (c, leadIn, input, c, 0, input.getNumSamples());
    return padded;
}

// The largest difference between `exported` and `rendered` from `offset` on,
// over `length` samples of every channel.
float largestDifference (const juce::AudioBuffer<float>& exported, const juce::AudioBuffer<float>& rendered,
                         int offset, int length)
{
    float largest = 0.0f;
    for (int c = 0; c < exported.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            largest = std::max (largest, std::abs (exported.getSample (c, i) - rendered.getSample (c, offset + i)));
    return largest;
}

// The renderer's library in process, for the search only (the final
// comparison runs the tool itself).
juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, float depth, float speed, float mix)
{
    tidewell::render::ParameterChoice values;
    values[tidewell::ParameterIds::chorusDepth] = depth;
    values[tidewell::ParameterIds::chorusSpeed] = speed;
    values[tidewell::ParameterIds::chorusMix] = mix;
    auto processor = tidewell::render::createConfiguredProcessor ({ 2, 2 }, nullptr, values);
    auto source = tidewell::render::makeBufferSource (input, sampleRate, "lead-in probe");
    return tidewell::render::renderToBuffer (*processor, *source, 512, false);
}

struct Alignment
{
    int leadIn = -1;
    float difference = 0.0f;
};

// The lead-in that brings the renderer closest to the export, judged on the
// first samples of the region. Ardour runs a plug-in in whole periods before
// the region: its export pre-roll and the blocks between the plug-in's
// activation and the export (about two seconds in all). The search starts
// there and works outwards; an exact match ends it. A case with a bound looks
// at every period near the start and then at single samples around the best.
Alignment findLeadIn (const juce::AudioBuffer<float>& exported, const juce::AudioBuffer<float>& input, const Case& c)
{
    constexpr int probe = 3072; // past the pre-delay and the longest chorus delay
    juce::AudioBuffer<float> head (input.getNumChannels(), probe);
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        head.copyFrom (ch, 0, input, ch, 0, probe);

    Alignment best { -1, std::numeric_limits<float>::max() };
    const auto tryLeadIn = [&] (int leadIn) {
        const auto rendered = renderInProcess (withLeadIn (head, leadIn), c.depth, c.speed, c.mix);
        const auto difference = largestDifference (exported, rendered, leadIn, probe);
        if (difference < best.difference)
            best = { leadIn, difference };
        return difference == 0.0f;
    };

    constexpr int expectedPeriods = 2 * (int) sampleRate / ardourBlock;
    constexpr int mostPeriods = 8 * (int) sampleRate / ardourBlock;
    const int widest = c.bound > 0.0f ? 24 : mostPeriods;
    for (int distance = 0; distance <= widest; ++distance)
        for (int periods : { expectedPeriods + distance, expectedPeriods - distance - 1 })
            if (periods >= 0 && periods <= mostPeriods && tryLeadIn (periods * ardourBlock))
                return best;

    if (c.bound > 0.0f)
        for (int leadIn = best.leadIn - 48, around = best.leadIn; leadIn <= around + 48; ++leadIn)
            if (leadIn >= 0 && tryLeadIn (leadIn))
                break;
    return best;
}

class ArdourSession : public ::testing::TestWithParam<Case>
{
protected:
    static void SetUpTestSuite()
    {
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        ardour = std::make_unique<ArdourEnvironment>();
        if (! ardour->ok)
            return;

        input = rendertest::testSignal (2, frames, 11);
        inputFile = ardour->dir / "input.wav";
        rendertest::writeAudio (inputFile, input, sampleRate, 32);

        const auto session = ardour->dir / "tidewell"; // Ardour names its folders after the session
        std::vector<juce::String> create { "create", session.getFullPathName(), "tidewell", inputFile.getFullPathName(),
                                           juce::String (frames) };
        for (const auto& c : cases)
        {
            auto track = juce::String (c.track) + ":" + c.format + ":" + juce::String (c.depth) + ":"
                         + juce::String (c.speed) + ":" + juce::String (c.mix);
            if (c.automated())
                track << ":" << c.depthSteps << ":" << c.mixSteps;
            create.push_back (track);
        }
        created = ardour->lua (create, session);

        for (auto stage : { Stage::saved, Stage::reloaded })
        {
            exportsOf (stage).createDirectory();
            runs[stage] = ardour->lua ({ "export", session.getFullPathName(), "tidewell", juce::String (frames),
                                         exportsOf (stage).getFullPathName(), stage == Stage::saved ? "save" : "" },
                                       session);
            std::cout << "[ Ardour   ] " << stageName (stage) << ": " << runs[stage].crashes << " crashed runs of Ardour before this one" << std::endl;
        }
    }

    static void TearDownTestSuite()
    {
        ardour.reset();
        gui.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE (ardour->ok) << "setting up Ardour's private folders or scanning the VST3 failed";
        ASSERT_EQ (created.exitCode, 0) << "creating the session:\n"
                                        << created.output;
        for (auto stage : { Stage::saved, Stage::reloaded })
            ASSERT_EQ (runs[stage].exitCode, 0) << stageName (stage) << ":\n"
                                                << runs[stage].output;
    }

    static juce::File exportsOf (Stage stage) { return ardour->dir / stageName (stage); }

    const TrackReport& report (Stage stage) { return runs[stage].tracks[GetParam().track]; }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    static inline std::unique_ptr<ArdourEnvironment> ardour;
    static inline juce::AudioBuffer<float> input;
    static inline juce::File inputFile;
    static inline ArdourRun created;
    static inline std::map<Stage, ArdourRun> runs;
};

TEST_P (ArdourSession, RunsThePluginAsOneStereoInstance)
{
    for (auto stage : { Stage::saved, Stage::reloaded })
    {
        SCOPED_TRACE (stageName (stage));
        const auto& plugin = report (stage).plugin;
        ASSERT_FALSE (plugin.empty()) << runs[stage].output;
        EXPECT_EQ (plugin.at ("format"), GetParam().format);
        EXPECT_EQ (plugin.at ("instances"), "1");
        EXPECT_EQ (plugin.at ("inputs"), "2");
        EXPECT_EQ (plugin.at ("outputs"), "2");
    }
}

// What Ardour's controls (the generic GUI and Lua read the same ones) hold
// after a reload in a new process: the plug-in's values, for all five. The
// LV2's parameters are control ports, which Ardour saves and restores.
TEST_P (ArdourSession, ShowsThePluginsValuesAfterAReload)
{
    const auto& c = GetParam();
    if (c.automated())
        GTEST_SKIP() << "an automated knob shows its lane's value at the playhead";
    const auto& values = report (Stage::reloaded).values;
    for (auto [knob, expected] : { std::pair { "on", 1.0f }, std::pair { "depth", c.depth }, std::pair { "speed", c.speed },
                                   std::pair { "mix", c.mix }, std::pair { "mode", 1.0f } })
    {
        ASSERT_EQ (values.count (knob), 1u) << knob << "\n"
                                            << runs[Stage::reloaded].output;
        EXPECT_NEAR (values.at (knob), expected, 1.0e-5f) << knob;
    }
}

// The session file as the reloading process last saved it: each LV2 holds
// its values as control ports (<Port symbol=... value=...>) in its processor.
TEST_P (ArdourSession, SessionFileHoldsTheLv2sPortValues)
{
    const auto& c = GetParam();
    if (std::string (c.format) != "LV2" || c.automated())
        GTEST_SKIP() << "only the LV2 without automation";

    auto xml = juce::XmlDocument::parse (ardour->dir.get().getChildFile ("tidewell").getChildFile ("tidewell.ardour"));
    ASSERT_NE (xml, nullptr);
    const juce::XmlElement* processor = nullptr;
    for (auto* routes : xml->getChildWithTagNameIterator ("Routes"))
        for (auto* route : routes->getChildWithTagNameIterator ("Route"))
            if (route->getStringAttribute ("name") == c.track)
                for (auto* p : route->getChildWithTagNameIterator ("Processor"))
                    if (p->getStringAttribute ("type") == "lv2")
                        processor = p;
    ASSERT_NE (processor, nullptr) << "no LV2 processor on " << c.track;

    // The Port nodes sit in the processor's plug-in node.
    std::map<std::string, juce::String> ports;
    std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& e) {
        for (auto* child : e.getChildIterator())
        {
            if (child->hasTagName ("Port"))
                ports[child->getStringAttribute ("symbol").toStdString()] = child->getStringAttribute ("value");
            collect (*child);
        }
    };
    collect (*processor);
    for (auto [symbol, expected] : { std::pair { "chorus_on", 1.0f }, std::pair { "chorus_depth", c.depth },
                                     std::pair { "chorus_speed", c.speed }, std::pair { "chorus_mix", c.mix },
                                     std::pair { "stereo_proc", 1.0f } })
    {
        ASSERT_EQ (ports.count (symbol), 1u) << symbol << " not saved";
        // Ardour writes the port's float as a double: 1.2 is 1.2000000476837158.
        EXPECT_EQ ((float) ports[symbol].getDoubleValue(), expected) << symbol << " saved as " << ports[symbol];
    }
    EXPECT_EQ (ports["chorus_depth"], "4");
}

TEST_P (ArdourSession, ExportEqualsTheRendererOnceAligned)
{
    const auto& c = GetParam();
    if (c.automated())
        GTEST_SKIP() << "automated: SteppedAutomationEqualsTheRendererStretchByStretch";
    for (auto stage : { Stage::saved, Stage::reloaded })
    {
        SCOPED_TRACE (stageName (stage));
        ASSERT_TRUE (report (stage).exported) << runs[stage].output;
        const auto exported = rendertest::readAudio (exportsOf (stage).getChildFile (juce::String (c.track) + ".wav"));
        ASSERT_EQ (exported.buffer.getNumChannels(), 2);
        ASSERT_EQ (exported.buffer.getNumSamples(), frames);
        ASSERT_TRUE (exported.usesFloatingPointData);

        const auto alignment = findLeadIn (exported.buffer, input, c);
        ASSERT_GE (alignment.leadIn, 0);
        std::cout << "[ Ardour   ] " << c.track << " " << stageName (stage) << ": lead-in " << alignment.leadIn
                  << " samples, probe difference " << alignment.difference << std::endl;

        // The tool itself, on the file with that silence in front.
        TempDir work;
        const auto padded = work / "padded.wav";
        const auto rendered = work / "rendered.wav";
        rendertest::writeAudio (padded, withLeadIn (input, alignment.leadIn), sampleRate, 32);
        const auto tool = rendertest::runTool ({ "--quiet", "--depth", juce::String (c.depth).toStdString(),
                                                 "--speed", juce::String (c.speed).toStdString(),
                                                 "--mix", juce::String (c.mix).toStdString(),
                                                 padded.getFullPathName().toStdString(),
                                                 rendered.getFullPathName().toStdString() },
                                               work.get());
        ASSERT_EQ (tool.exitCode, 0) << tool.err;
        const auto reference = rendertest::readAudio (rendered);
        ASSERT_EQ (reference.buffer.getNumSamples(), alignment.leadIn + frames);

        const auto difference = largestDifference (exported.buffer, reference.buffer, alignment.leadIn, frames);
        std::cout << "[ Ardour   ] " << c.track << " " << stageName (stage) << ": largest difference " << difference << std::endl;
        if (c.bound == 0.0f)
            EXPECT_EQ (difference, 0.0f);
        else
            EXPECT_LE (difference, c.bound);

        // An export equal to its input would show nothing about the values.
        EXPECT_GT (largestDifference (exported.buffer, input, 0, frames), 0.01f);
    }
}

// Stepped automation of depth and mix: away from the block of each step,
// every stretch of constant values equals, bit for bit, the renderer's output
// at those values (the whole file rendered at them, with the lead-in found on
// the first stretch); around each step the export switches from the one
// render to the next exactly once, within one block of the automation point.
TEST_P (ArdourSession, SteppedAutomationEqualsTheRendererStretchByStretch)
{
    const auto& c = GetParam();
    if (! c.automated())
        GTEST_SKIP() << "no automation on this track";
    const auto stretches = stretchesOf (c);
    ASSERT_EQ (stretches.size(), 5u);

    for (auto stage : { Stage::saved, Stage::reloaded })
    {
        SCOPED_TRACE (stageName (stage));
        ASSERT_TRUE (report (stage).exported) << runs[stage].output;
        const auto exported = rendertest::readAudio (exportsOf (stage).getChildFile (juce::String (c.track) + ".wav"));
        ASSERT_EQ (exported.buffer.getNumChannels(), 2);
        ASSERT_EQ (exported.buffer.getNumSamples(), frames);

        const auto alignment = findLeadIn (exported.buffer, input, c);
        ASSERT_GE (alignment.leadIn, 0);
        ASSERT_EQ (alignment.difference, 0.0f) << "the first stretch matches no lead-in";
        const auto padded = withLeadIn (input, alignment.leadIn);

        std::vector<juce::AudioBuffer<float>> renders;
        for (const auto& s : stretches)
            renders.push_back (renderInProcess (padded, s.depth, c.speed, s.mix));

        // Whether the export equals render r at sample i, on both channels.
        const auto equalAt = [&] (size_t r, int i) {
            for (int ch = 0; ch < 2; ++ch)
                if (exported.buffer.getSample (ch, i) != renders[r].getSample (ch, alignment.leadIn + i))
                    return false;
            return true;
        };

        for (size_t k = 0; k < stretches.size(); ++k)
        {
            const auto& s = stretches[k];
            SCOPED_TRACE ("stretch from " + std::to_string (s.start) + ": depth " + std::to_string (s.depth) + ", mix " + std::to_string (s.mix));
            const int from = k == 0 ? 0 : s.start + ardourBlock;
            const int to = k + 1 < stretches.size() ? stretches[k + 1].start - ardourBlock : frames;
            int mismatches = 0, first = -1;
            for (int i = from; i < to; ++i)
                if (! equalAt (k, i) && mismatches++ == 0)
                    first = i;
            EXPECT_EQ (mismatches, 0) << "samples unlike the renderer's, the first at " << first;

            if (k == 0)
                continue;
            // The step: the previous render up to one sample, this one from it on.
            int switchAt = -1;
            for (int q = s.start - ardourBlock; q <= s.start + ardourBlock && switchAt < 0; ++q)
            {
                bool fits = true;
                for (int i = s.start - ardourBlock; i < s.start + ardourBlock && fits; ++i)
                    fits = equalAt (i < q ? k - 1 : k, i);
                if (fits)
                    switchAt = q;
            }
            ASSERT_GE (switchAt, 0) << "no single switch from the previous values within a block of the step";
            std::cout << "[ Ardour   ] " << c.track << " " << stageName (stage) << ": step at " << s.start
                      << " took effect at " << switchAt << std::endl;
        }

        // The steps change the sound: over the last stretch the export is far
        // from what the first stretch's values would give.
        float apart = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = stretches.back().start; i < frames; ++i)
                apart = std::max (apart, std::abs (exported.buffer.getSample (ch, i) - renders.front().getSample (ch, alignment.leadIn + i)));
        EXPECT_GT (apart, 0.01f);
    }
}

INSTANTIATE_TEST_SUITE_P (Tracks, ArdourSession, ::testing::ValuesIn (cases),
                          [] (const auto& test) { return std::string (test.param.track); });
} // namespace
