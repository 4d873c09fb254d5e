// The factory presets as LV2 hosts meet them, through lilv and lv2info: each
// bundle lists the presets that suit its channel configuration (no more, no
// fewer) by name, and each preset, loaded by lilv as a host loads it (state
// and port values) into a fresh instance, renders exactly what
// `tidewell1-render --preset NAME` renders. The expected list comes from the
// preset writer's `list`, which reads the one preset table.

#include "HostSignal.h"
#include "LilvHost.h"
#include "PresetRender.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace ht = tidewell::hosttest;
using tidewell::lilvtest::Host;
using tidewell::lilvtest::Plugin;
using tidewell::lilvtest::plugins;

// slug -> name of the presets meant for this configuration ("slug<TAB>name<TAB>values" lines).
std::map<std::string, std::string> expectedPresets (const Plugin& p)
{
    std::map<std::string, std::string> presets;
    std::istringstream lines (tidewell::hosttest::commandOutput (std::string (TIDEWELL_PRESET_WRITER) + " list " + std::to_string (p.inputs) + " "
                                                                 + std::to_string (p.outputs)));
    for (std::string line; std::getline (lines, line);)
        if (const auto tab = line.find ('\t'); tab != std::string::npos)
            presets[line.substr (0, tab)] = line.substr (tab + 1, line.find ('\t', tab + 1) - tab - 1);
    return presets;
}

class Lv2PresetsTest : public ::testing::TestWithParam<Plugin>
{};

// lilv and lv2info list the presets meant for the bundle's configuration,
// by name, under the plug-in's URI; nothing else but named presets.
TEST_P (Lv2PresetsTest, ListedByLilvAndLv2info)
{
    const auto& p = GetParam();
    const auto expected = expectedPresets (p);
    ASSERT_FALSE (expected.empty());

    Host host (p);
    ASSERT_TRUE (host.loaded());
    std::map<std::string, std::string> expectedByUri;
    for (const auto& [slug, name] : expected)
        expectedByUri[std::string (p.uri) + "/presets/" + slug] = name;
    EXPECT_EQ (host.presets(), expectedByUri);

    // lv2info prints "Presets:" and then one name a line, indented.
    const auto info = tidewell::hosttest::commandOutput ("env LV2_PATH='" TIDEWELL_LV2_PATH "' lv2info '" + std::string (p.uri) + "'");
    const auto start = info.find ("\tPresets:");
    ASSERT_NE (start, std::string::npos) << info;
    std::set<std::string> listed;
    std::istringstream lines (info.substr (start));
    std::string line;
    std::getline (lines, line);
    const auto first = line.substr (line.find (':') + 1);
    if (first.find_first_not_of (" \t") != std::string::npos)
        listed.insert (first.substr (first.find_first_not_of (" \t")));
    while (std::getline (lines, line) && line.rfind ("\t ", 0) == 0)
        listed.insert (line.substr (line.find_first_not_of (" \t")));
    std::set<std::string> names;
    for (const auto& [slug, name] : expected)
        names.insert (name);
    EXPECT_EQ (listed, names);
}

// Each preset loaded by lilv renders exactly as the renderer does with
// --preset: restored with its port values (which the ports then hold), and
// from its state alone.
TEST_P (Lv2PresetsTest, LoadedPresetRendersAsTheRendererDoes)
{
    const auto& p = GetParam();
    std::set<std::vector<float>> distinct;
    for (const auto& [slug, name] : expectedPresets (p))
    {
        SCOPED_TRACE (name);
        const auto rendered = tidewell::hosttest::renderedByTool (TIDEWELL_RENDER_EXE, p.inputs, p.outputs, name);
        for (const bool withPorts : { true, false })
        {
            SCOPED_TRACE (withPorts ? "state and port values" : "state alone");
            Host host (p);
            ASSERT_TRUE (host.loaded());
            auto* state = host.presetState (std::string (p.uri) + "/presets/" + slug);
            ASSERT_NE (state, nullptr);
            host.restoreState (state, withPorts);
            lilv_state_free (state);
            const bool portsAtDefaults = host.port ("chorus_depth") == 0.0f && host.port ("chorus_speed") == 0.0f
                                         && host.port ("chorus_mix") == 10.0f;
            EXPECT_EQ (portsAtDefaults, ! withPorts);

            for (int b = 0; b < ht::numBlocks; ++b)
                host.run();
            const auto& hosted = host.rendered;
            ASSERT_EQ (hosted.size(), (size_t) p.outputs);
            ASSERT_EQ (rendered.size(), hosted.size());
            for (size_t c = 0; c < hosted.size(); ++c)
            {
                ASSERT_EQ (rendered[c].size(), hosted[c].size());
                for (size_t i = 0; i < hosted[c].size(); ++i)
                    ASSERT_EQ (hosted[c][i], rendered[c][i]) << "channel " << c << " sample " << i;
            }
            distinct.insert (hosted[0]);
        }
    }
    EXPECT_EQ (distinct.size(), expectedPresets (p).size()) << "two presets sound the same";
}

INSTANTIATE_TEST_SUITE_P (EveryVariant, Lv2PresetsTest, ::testing::ValuesIn (plugins),
                          [] (const auto& test) { return std::string (test.param.label); });
} // namespace
