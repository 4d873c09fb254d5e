// The factory presets as LV2 hosts meet them, through lilv and lv2info: each
// bundle lists the presets that suit its channel configuration (no more, no
// fewer) by name, and each preset, loaded by lilv as a host loads it (state
// and port values) into a fresh instance, renders exactly what
// `tidewell1-render --preset NAME` renders. The expected list comes from the
// preset writer's `list`, which reads the one preset table.

#include "HostSignal.h"
#include "LilvSupport.h"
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
using tidewell::lilvtest::AtomBuffer;
using tidewell::lilvtest::UridMap;

struct Plugin
{
    const char* label;
    const char* uri;
    int inputs, outputs;
};

void PrintTo (const Plugin& p, std::ostream* os) { *os << p.label; }

const Plugin plugins[] {
    { "Stereo", TIDEWELL_LV2_URI, 2, 2 },
    { "Mono", TIDEWELL_LV2_URI "/mono", 1, 1 },
    { "MonoToStereo", TIDEWELL_LV2_URI "/mono-to-stereo", 1, 2 },
};

std::string output (const std::string& command)
{
    std::string text;
    if (auto* pipe = ::popen (command.c_str(), "r"))
    {
        char buffer[4096];
        for (size_t n; (n = std::fread (buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append (buffer, n);
        EXPECT_EQ (::pclose (pipe), 0) << command;
    }
    return text;
}

// slug -> name of the presets meant for this configuration ("slug<TAB>name<TAB>values" lines).
std::map<std::string, std::string> expectedPresets (const Plugin& p)
{
    std::map<std::string, std::string> presets;
    std::istringstream lines (output (std::string (TIDEWELL_PRESET_WRITER) + " list " + std::to_string (p.inputs) + " "
                                      + std::to_string (p.outputs)));
    for (std::string line; std::getline (lines, line);)
        if (const auto tab = line.find ('\t'); tab != std::string::npos)
            presets[line.substr (0, tab)] = line.substr (tab + 1, line.find ('\t', tab + 1) - tab - 1);
    return presets;
}

// A lilv world with the build's bundles, and one plug-in of it.
struct World
{
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;

    explicit World (const char* uri)
    {
        auto* path = lilv_new_string (world, TIDEWELL_LV2_PATH);
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free (path);
        lilv_world_load_all (world);
        auto* node = lilv_new_uri (world, uri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
        lilv_node_free (node);
    }
    ~World() { lilv_world_free (world); }

    // preset URI -> label
    std::map<std::string, std::string> presets() const
    {
        std::map<std::string, std::string> found;
        auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
        auto* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
        auto* related = lilv_plugin_get_related (plugin, presetClass);
        LILV_FOREACH (nodes, i, related)
        {
            const auto* preset = lilv_nodes_get (related, i);
            lilv_world_load_resource (world, preset);
            auto* name = lilv_world_get (world, preset, label, nullptr);
            found[lilv_node_as_uri (preset)] = name != nullptr ? lilv_node_as_string (name) : "";
            lilv_node_free (name);
        }
        lilv_nodes_free (related);
        lilv_node_free (label);
        lilv_node_free (presetClass);
        return found;
    }
};

// One instance on the test signal, its control ports on floats of ours at
// their defaults, restoring a preset as a host does before it plays: its
// state, and its port values unless `withPorts` is false (the state alone
// must then carry the sound).
class Instance
{
public:
    Instance (World& w, const std::string& presetUri, bool withPorts) : world (w)
    {
        instance = lilv_plugin_instantiate (world.plugin, ht::sampleRate, features);
        if (instance == nullptr)
            return;

        auto* audioClass = lilv_new_uri (world.world, LV2_CORE__AudioPort);
        auto* atomClass = lilv_new_uri (world.world, LV2_ATOM__AtomPort);
        auto* controlClass = lilv_new_uri (world.world, LV2_CORE__ControlPort);
        auto* inputClass = lilv_new_uri (world.world, LV2_CORE__InputPort);
        const auto numPorts = lilv_plugin_get_num_ports (world.plugin);
        audio.resize (numPorts, std::vector<float> (ht::blockLength, 0.0f));
        controls.resize (numPorts, 0.0f);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (world.plugin, i);
            const bool isInput = lilv_port_is_a (world.plugin, port, inputClass);
            if (lilv_port_is_a (world.plugin, port, audioClass))
            {
                (isInput ? audioInputs : audioOutputs).push_back (i);
                lilv_instance_connect_port (instance, i, audio[i].data());
            }
            else if (lilv_port_is_a (world.plugin, port, atomClass))
                lilv_instance_connect_port (instance, i, isInput ? control.get() : notify.get());
            else if (lilv_port_is_a (world.plugin, port, controlClass))
            {
                LilvNode* def = nullptr;
                lilv_port_get_range (world.plugin, port, &def, nullptr, nullptr);
                controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
                lilv_node_free (def);
                symbols[lilv_node_as_string (lilv_port_get_symbol (world.plugin, port))] = i;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
        for (auto* n : { inputClass, controlClass, atomClass, audioClass })
            lilv_node_free (n);

        lilv_instance_activate (instance);

        // As hosts do: the preset's own file is read when it is chosen.
        auto* presetNode = lilv_new_uri (world.world, presetUri.c_str());
        lilv_world_load_resource (world.world, presetNode);
        state = lilv_state_new_from_world (world.world, &urids.feature, presetNode);
        lilv_node_free (presetNode);
        const LilvSetPortValueFunc setPort = [] (const char* symbol, void* self, const void* value, uint32_t size,
                                                 uint32_t type) {
            auto* me = static_cast<Instance*> (self);
            const auto it = me->symbols.find (symbol);
            if (it != me->symbols.end() && size == sizeof (float) && type == me->urids.map (LV2_ATOM__Float))
                std::memcpy (&me->controls[it->second], value, sizeof (float));
            else
                ++me->badPortValues;
        };
        if (state != nullptr)
            lilv_state_restore (state, instance, withPorts ? setPort : nullptr, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    }

    ~Instance()
    {
        if (state != nullptr)
            lilv_state_free (state);
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool ready() const { return instance != nullptr && state != nullptr; }
    float port (const std::string& symbol) const { return controls[symbols.at (symbol)]; }

    std::vector<std::vector<float>> render()
    {
        std::vector<std::vector<float>> out (audioOutputs.size());
        for (int b = 0; b < ht::numBlocks; ++b)
        {
            for (size_t c = 0; c < audioInputs.size(); ++c)
                for (int i = 0; i < ht::blockLength; ++i)
                    audio[audioInputs[c]][(size_t) i] = ht::input ((int) c, b * ht::blockLength + i);
            control.get()->atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence) };
            control.get()->body = { 0, 0 };
            notify.get()->atom = { (uint32_t) (AtomBuffer::capacity - sizeof (LV2_Atom)), urids.map (LV2_ATOM__Chunk) };
            lilv_instance_run (instance, ht::blockLength);
            for (size_t c = 0; c < audioOutputs.size(); ++c)
                out[c].insert (out[c].end(), audio[audioOutputs[c]].begin(), audio[audioOutputs[c]].end());
        }
        return out;
    }

    int badPortValues = 0;

private:
    World& world;
    UridMap urids;
    const int32_t maxBlock = (int32_t) ht::blockLength;
    const LV2_Options_Option options[2] {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = nullptr;
    LilvState* state = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::map<std::string, uint32_t> symbols;
    std::vector<uint32_t> audioInputs, audioOutputs;
    AtomBuffer control, notify;
};

class Lv2PresetsTest : public ::testing::TestWithParam<Plugin>
{};

// lilv and lv2info list the presets meant for the bundle's configuration,
// by name, under the plug-in's URI; nothing else but named presets.
TEST_P (Lv2PresetsTest, ListedByLilvAndLv2info)
{
    const auto& p = GetParam();
    const auto expected = expectedPresets (p);
    ASSERT_FALSE (expected.empty());

    World world (p.uri);
    ASSERT_NE (world.plugin, nullptr);
    std::map<std::string, std::string> expectedByUri;
    for (const auto& [slug, name] : expected)
        expectedByUri[std::string (p.uri) + "/presets/" + slug] = name;
    EXPECT_EQ (world.presets(), expectedByUri);

    // lv2info prints "Presets:" and then one name a line, indented.
    const auto info = output ("env LV2_PATH='" TIDEWELL_LV2_PATH "' lv2info '" + std::string (p.uri) + "'");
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
    World world (p.uri);
    ASSERT_NE (world.plugin, nullptr);

    std::set<std::vector<float>> distinct;
    for (const auto& [slug, name] : expectedPresets (p))
    {
        SCOPED_TRACE (name);
        const auto rendered = tidewell::hosttest::renderedByTool (TIDEWELL_RENDER_EXE, p.inputs, p.outputs, name);
        for (const bool withPorts : { true, false })
        {
            SCOPED_TRACE (withPorts ? "state and port values" : "state alone");
            Instance instance (world, std::string (p.uri) + "/presets/" + slug, withPorts);
            ASSERT_TRUE (instance.ready());
            EXPECT_EQ (instance.badPortValues, 0);
            const bool portsAtDefaults = instance.port ("chorus_depth") == 0.0f && instance.port ("chorus_speed") == 0.0f
                                         && instance.port ("chorus_mix") == 10.0f;
            EXPECT_EQ (portsAtDefaults, ! withPorts);

            const auto hosted = instance.render();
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
