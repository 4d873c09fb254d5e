// What each built LV2 plug-in tells its host about its values, seen by a
// small lilv host of our own: the patch:Set messages on the notify port after
// instantiation, in answer to patch:Get (for one property and for all), and
// after a state restore. Also what the bundle offers as presets.

#include "LilvSupport.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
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

using Values = std::map<std::string, float>;   // parameter ID -> value in its own units

const Values defaults { { "chorus_on", 1.0f }, { "chorus_depth", 0.0f }, { "chorus_speed", 0.0f },
                        { "chorus_mix", 10.0f }, { "stereo_proc", 1.0f } };

// Every value differs from its default, so an answer that carries the
// default instead of the current value shows.
const Values changed { { "chorus_on", 0.0f }, { "chorus_depth", 4.0f }, { "chorus_speed", 1.2f },
                       { "chorus_mix", 6.0f }, { "stereo_proc", 0.0f } };

// One patch message from the host to the plug-in's control port.
struct Message
{
    enum class Kind { get, set } kind;
    std::optional<std::string> property;   // a parameter ID, or a whole URI when it holds a ':'
    float value = 0.0f;                    // for set
    std::optional<std::string> subject;    // a URI; none means the plug-in
};

Message getAll() { return { Message::Kind::get, std::nullopt }; }
Message get (std::string id) { return { Message::Kind::get, std::move (id) }; }
Message set (std::string id, float v) { return { Message::Kind::set, std::move (id), v }; }

std::vector<Message> setAll (const Values& values)
{
    std::vector<Message> messages;
    for (const auto& [id, v] : values)
        messages.push_back (set (id, v));
    return messages;
}

// One reported patch:Set: the parameter ID (or the whole URI when it is not
// one of the plug-in's) and the value.
using Report = std::pair<std::string, float>;

std::ostream& operator<< (std::ostream& os, const Report& r) { return os << r.first << "=" << r.second; }

// One instance of one plug-in, its audio ports on silence, its atom ports on
// our buffers.
class Host
{
public:
    explicit Host (const Plugin& p) : pluginUri (p.uri)
    {
        auto* path = lilv_new_string (world, TIDEWELL_LV2_PATH);
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free (path);
        lilv_world_load_all (world);

        auto* uri = lilv_new_uri (world, p.uri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        if (plugin == nullptr)
            return;

        instance = lilv_plugin_instantiate (plugin, 48000.0, features);
        if (instance == nullptr)
            return;

        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

        audio.resize (lilv_plugin_get_num_ports (plugin), std::vector<float> (blockLength, 0.0f));

        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);

            if (lilv_port_is_a (plugin, port, audioClass))
                lilv_instance_connect_port (instance, i, audio[i].data());
            else if (lilv_port_is_a (plugin, port, atomClass))
                lilv_instance_connect_port (instance, i, isInput ? control.get() : notify.get());
        }

        lilv_node_free (inputClass);
        lilv_node_free (atomClass);
        lilv_node_free (audioClass);

        lilv_instance_activate (instance);
    }

    ~Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }

    bool loaded() const { return instance != nullptr; }

    // Runs one block with these messages on the control port and returns the
    // patch:Set messages on the notify port, in order.
    std::vector<Report> run (const std::vector<Message>& messages = {})
    {
        writeControl (messages);
        notify.get()->atom = { (uint32_t) (AtomBuffer::capacity - sizeof (LV2_Atom)), urids.map (LV2_ATOM__Chunk) };

        lilv_instance_run (instance, blockLength);

        return readNotify();
    }

    LilvState* saveState()
    {
        return lilv_state_new_from_instance (plugin, instance, &urids.feature, nullptr, nullptr, nullptr, nullptr,
                                             [] (const char*, void*, uint32_t* size, uint32_t* type) -> const void*
                                             {
                                                 *size = 0;
                                                 *type = 0;
                                                 return nullptr;
                                             },
                                             nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    }

    void restoreState (const LilvState* state)
    {
        lilv_state_restore (state, instance, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    }

private:
    static constexpr uint32_t blockLength = 256;

    std::string propertyUri (const std::string& property) const
    {
        return property.find (':') != std::string::npos ? property : pluginUri + ":" + property;
    }

    void writeControl (const std::vector<Message>& messages)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.feature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (control.get()), AtomBuffer::capacity);

        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        for (const auto& m : messages)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, urids.map (m.kind == Message::Kind::get ? LV2_PATCH__Get : LV2_PATCH__Set));

            if (m.subject)
            {
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__subject));
                lv2_atom_forge_urid (&forge, urids.map (m.subject->c_str()));
            }

            if (m.property)
            {
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, urids.map (propertyUri (*m.property).c_str()));
            }

            if (m.kind == Message::Kind::set)
            {
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, m.value);
            }

            lv2_atom_forge_pop (&forge, &object);
        }

        lv2_atom_forge_pop (&forge, &sequence);
    }

    std::vector<Report> readNotify()
    {
        std::vector<Report> reports;
        const auto prefix = pluginUri + ":";

        LV2_ATOM_SEQUENCE_FOREACH (notify.get(), event)
        {
            if (event->body.type != urids.map (LV2_ATOM__Object))
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != urids.map (LV2_PATCH__Set))
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property,
                                 urids.map (LV2_PATCH__value), &value, 0);

            std::string name = "(no property)";
            if (property != nullptr && property->type == urids.map (LV2_ATOM__URID))
            {
                const char* uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
                name = uri != nullptr ? uri : "(unknown URID)";
                if (name.rfind (prefix, 0) == 0)
                    name.erase (0, prefix.size());
            }

            const bool isFloat = value != nullptr && value->type == urids.map (LV2_ATOM__Float);
            reports.emplace_back (name, isFloat ? reinterpret_cast<const LV2_Atom_Float*> (value)->body : -1.0e9f);
        }

        return reports;
    }

    UridMap urids;
    const int32_t maxBlock = (int32_t) blockLength;
    const LV2_Options_Option options[2] {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    std::string pluginUri;
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audio;   // by port index; only the audio ports' are connected
    AtomBuffer control, notify;
};

// The reports as a map, each parameter once: a parameter reported twice in one
// block, or a report that is not a parameter, fails here.
Values asValues (const std::vector<Report>& reports)
{
    Values values;
    for (const auto& [id, v] : reports)
    {
        EXPECT_TRUE (defaults.count (id) == 1) << "reported something that is not a parameter: " << id;
        EXPECT_TRUE (values.emplace (id, v).second) << id << " reported twice in one block";
    }
    return values;
}

void expectValues (const Values& actual, const Values& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (const auto& [id, v] : expected)
    {
        ASSERT_EQ (actual.count (id), 1u) << id << " not reported";
        EXPECT_NEAR (actual.at (id), v, 1.0e-5f) << id;
    }
}

class Lv2ValuesTest : public ::testing::TestWithParam<Plugin> {};

TEST_P (Lv2ValuesTest, ReportsEveryValueOnceAfterInstantiation)
{
    Host host (GetParam());
    ASSERT_TRUE (host.loaded());

    expectValues (asValues (host.run()), defaults);
    EXPECT_EQ (host.run(), std::vector<Report> {}) << "values reported again without a reason";
}

TEST_P (Lv2ValuesTest, AnswersPatchGetForAllWithTheCurrentValues)
{
    Host host (GetParam());
    ASSERT_TRUE (host.loaded());
    host.run (setAll (changed));

    // The host's own patch:Set is not echoed back.
    EXPECT_EQ (host.run(), std::vector<Report> {});

    expectValues (asValues (host.run ({ getAll() })), changed);
    EXPECT_EQ (host.run(), std::vector<Report> {});

    // Two requests in one block are answered once.
    expectValues (asValues (host.run ({ getAll(), getAll() })), changed);
}

TEST_P (Lv2ValuesTest, AnswersPatchGetForOnePropertyWithItsValueOnly)
{
    Host host (GetParam());
    ASSERT_TRUE (host.loaded());
    host.run (setAll (changed));

    for (const auto& [id, v] : changed)
    {
        SCOPED_TRACE (id);
        expectValues (asValues (host.run ({ get (id) })), { { id, v } });
    }
}

TEST_P (Lv2ValuesTest, IgnoresPatchGetMeantForSomethingElse)
{
    const Message others[] {
        get ("no_such_parameter"),
        get ("https://example.com/other:chorus_depth"),
        { Message::Kind::get, std::nullopt, 0.0f, std::string ("https://example.com/other") },
        { Message::Kind::get, std::string ("chorus_depth"), 0.0f, std::string ("https://example.com/other") },
    };

    Host host (GetParam());
    ASSERT_TRUE (host.loaded());
    host.run();

    for (const auto& m : others)
    {
        SCOPED_TRACE (m.property.value_or ("(all)") + " of " + m.subject.value_or ("the plug-in"));
        EXPECT_EQ (host.run ({ m }), std::vector<Report> {});
    }
}

// A restored state is reported whole, also the values that the restore left
// as they were: the host's view may have been anything before.
TEST_P (Lv2ValuesTest, ReportsEveryValueAfterAStateRestore)
{
    auto saved = changed;
    saved["chorus_on"] = defaults.at ("chorus_on");

    // The state holds nodes of the source's lilv world: the source outlives it.
    Host source (GetParam());
    ASSERT_TRUE (source.loaded());
    source.run (setAll (saved));
    auto* state = source.saveState();
    ASSERT_NE (state, nullptr);

    Host host (GetParam());
    ASSERT_TRUE (host.loaded());
    host.run();

    host.restoreState (state);
    expectValues (asValues (host.run()), saved);
    EXPECT_EQ (host.run(), std::vector<Report> {});
    expectValues (asValues (host.run ({ getAll() })), saved);

    lilv_state_free (state);
}

INSTANTIATE_TEST_SUITE_P (EveryVariant, Lv2ValuesTest, ::testing::ValuesIn (plugins),
                          [] (const auto& info) { return std::string (info.param.label); });

// The plug-in has one program and it has no name: an empty entry in a host's
// preset menu helps nobody, so no bundle declares a preset without a label.
TEST (Lv2Presets, NoPresetWithoutAName)
{
    auto* world = lilv_world_new();
    auto* path = lilv_new_string (world, TIDEWELL_LV2_PATH);
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
    lilv_world_load_all (world);

    auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    auto* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");

    for (const auto& p : plugins)
    {
        SCOPED_TRACE (p.uri);
        auto* uri = lilv_new_uri (world, p.uri);
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        ASSERT_NE (plugin, nullptr);

        auto* presets = lilv_plugin_get_related (plugin, presetClass);
        LILV_FOREACH (nodes, i, presets)
        {
            const auto* preset = lilv_nodes_get (presets, i);
            lilv_world_load_resource (world, preset);
            auto* name = lilv_world_get (world, preset, label, nullptr);
            EXPECT_TRUE (name != nullptr && std::string (lilv_node_as_string (name)).find_first_not_of (" \t") != std::string::npos)
                << lilv_node_as_uri (preset) << " has no name";
            lilv_node_free (name);
        }
        lilv_nodes_free (presets);
        lilv_node_free (uri);
    }

    for (auto* n : { label, presetClass, path })
        lilv_node_free (n);
    lilv_world_free (world);
}
} // namespace
