// One instance of one built LV2 plug-in under a small lilv host of our own,
// for the tests that load the bundles through lilv (Lv2ValuesTest,
// Lv2PresetsTest): the three plug-ins, the host, and reading the state block
// the plug-in's state interface stores.
#pragma once

#include "HostSignal.h"
#include "LilvSupport.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tidewell::lilvtest
{
namespace ht = tidewell::hosttest;

struct Plugin
{
    const char* label;
    const char* uri;
    int inputs, outputs;
};

inline void PrintTo (const Plugin& p, std::ostream* os) { *os << p.label; }

inline const Plugin plugins[] {
    { "Stereo", TIDEWELL_LV2_URI, 2, 2 },
    { "Mono", TIDEWELL_LV2_URI "/mono", 1, 1 },
    { "MonoToStereo", TIDEWELL_LV2_URI "/mono-to-stereo", 1, 2 },
};

using Values = std::map<std::string, float>; // parameter ID -> value in its own units

inline const Values defaults { { "chorus_on", 1.0f }, { "chorus_depth", 0.0f }, { "chorus_speed", 0.0f }, { "chorus_mix", 10.0f }, { "stereo_proc", 1.0f } };

// JUCE's MemoryBlock::toBase64Encoding: "<size>.", then 6 bits a character,
// least significant bits first, from its own alphabet.
inline std::string decodeJuceBase64 (const std::string& text)
{
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};
    std::string bytes ((size_t) std::stoul (text.substr (0, dot)), '\0');
    for (size_t i = dot + 1, bit = 0; i < text.size(); ++i, bit += 6)
    {
        const auto v = alphabet.find (text[i]);
        if (v == std::string::npos)
            return {};
        for (size_t b = 0; b < 6; ++b)
            if (((v >> b) & 1u) != 0 && (bit + b) / 8 < bytes.size())
                bytes[(bit + b) / 8] = (char) (bytes[(bit + b) / 8] | (1 << ((bit + b) % 8)));
    }
    return bytes;
}

// The values in a state block's XML.
inline Values valuesIn (const std::string& block)
{
    Values values;
    const std::string idMark = "<PARAM id=\"", valueMark = "\" value=\"";
    for (auto at = block.find (idMark); at != std::string::npos; at = block.find (idMark, at + 1))
    {
        const auto idStart = at + idMark.size();
        const auto idEnd = block.find (valueMark, idStart);
        if (idEnd == std::string::npos)
            break;
        const auto valueStart = idEnd + valueMark.size();
        values[block.substr (idStart, idEnd - idStart)] = std::stof (block.substr (valueStart, block.find ('"', valueStart) - valueStart));
    }
    return values;
}

// What the plug-in's UI tells the host: port writes (float protocol) and
// touches, in order.
struct UiSide
{
    struct Event
    {
        enum class Kind
        {
            write,
            grab,
            release
        } kind;
        uint32_t port;
        float value;
        bool operator== (const Event& o) const { return kind == o.kind && port == o.port && value == o.value; }
    };
    std::vector<Event> events;
    int badWrites = 0; // writes in another protocol or size

    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        auto* self = static_cast<UiSide*> (controller);
        if (protocol != 0 || size != sizeof (float))
        {
            ++self->badWrites;
            return;
        }
        float v;
        std::memcpy (&v, buffer, sizeof v);
        self->events.push_back ({ Event::Kind::write, port, v });
    }

    LV2UI_Touch touch { this, [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                           static_cast<UiSide*> (h)->events.push_back ({ grabbed ? Event::Kind::grab : Event::Kind::release, port, 0.0f });
                       } };
};

// One instance of one plug-in: its audio ports on the shared test signal, its
// atom ports on our buffers, and each input control port on a float of ours
// that starts at the port's default, as a host's control does.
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

        instance = lilv_plugin_instantiate (plugin, ht::sampleRate, features);
        if (instance == nullptr)
            return;

        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        audio.resize (numPorts, std::vector<float> (ht::blockLength, 0.0f));
        controls.resize (numPorts, 0.0f);

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);

            if (lilv_port_is_a (plugin, port, audioClass))
            {
                (isInput ? audioInputs : audioOutputs).push_back (i);
                lilv_instance_connect_port (instance, i, audio[i].data());
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                lilv_instance_connect_port (instance, i, isInput ? control.get() : notify.get());
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                LilvNode* def = nullptr;
                lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
                controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
                lilv_node_free (def);
                symbols[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }

        for (auto* n : { inputClass, controlClass, atomClass, audioClass })
            lilv_node_free (n);

        lilv_instance_activate (instance);
    }

    ~Host()
    {
        if (instance != nullptr)
        {
            if (active)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }

    bool loaded() const { return instance != nullptr; }

    void deactivate()
    {
        lilv_instance_deactivate (instance);
        active = false;
    }
    void activate()
    {
        lilv_instance_activate (instance);
        active = true;
    }

    uint32_t portIndex (const std::string& symbol) const { return symbols.at (symbol); }
    float& port (const std::string& symbol) { return controls[symbols.at (symbol)]; }

    void setPorts (const Values& values)
    {
        for (const auto& [id, v] : values)
            port (id) = v;
    }

    Values portValues() const
    {
        Values values;
        for (const auto& [id, v] : defaults)
            values[id] = controls[symbols.at (id)];
        return values;
    }

    // Runs the next block of the shared test signal; its outputs are appended
    // to `rendered`, one vector per output channel.
    void run()
    {
        for (size_t c = 0; c < audioInputs.size(); ++c)
            for (int i = 0; i < ht::blockLength; ++i)
                audio[audioInputs[c]][(size_t) i] = ht::input ((int) c, block * ht::blockLength + i);

        control.get()->atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence) };
        control.get()->body = { 0, 0 };
        notify.get()->atom = { (uint32_t) (AtomBuffer::capacity - sizeof (LV2_Atom)), urids.map (LV2_ATOM__Chunk) };

        lilv_instance_run (instance, ht::blockLength);
        ++block;

        rendered.resize (audioOutputs.size());
        for (size_t c = 0; c < audioOutputs.size(); ++c)
            rendered[c].insert (rendered[c].end(), audio[audioOutputs[c]].begin(), audio[audioOutputs[c]].end());
    }

    // The plug-in's state block as its state interface stores it.
    std::string stateBlock()
    {
        const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (iface == nullptr)
            return {};

        struct Store
        {
            UridMap* urids;
            std::string text;
            int properties = 0;
        } store { &urids, {}, 0 };
        iface->save (
            lilv_instance_get_handle (instance),
            [] (LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t type, uint32_t) -> LV2_State_Status {
                auto* s = static_cast<Store*> (h);
                ++s->properties;
                if (type == s->urids->map (LV2_ATOM__String) && size > 0)
                    s->text.assign (static_cast<const char*> (value), size - 1);
                return LV2_STATE_SUCCESS;
            },
            &store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        EXPECT_EQ (store.properties, 1) << "the state is one string, the state block";
        return decodeJuceBase64 (store.text);
    }

    Values values() { return valuesIn (stateBlock()); }

    // A lilv state: the plug-in's state and this host's port values.
    LilvState* saveState()
    {
        return lilv_state_new_from_instance (
            plugin, instance, &urids.feature, nullptr, nullptr, nullptr, nullptr,
            [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void* {
                auto* host = static_cast<Host*> (self);
                const auto it = host->symbols.find (symbol);
                if (it == host->symbols.end())
                    return nullptr;
                *size = sizeof (float);
                *type = host->urids.map (LV2_ATOM__Float);
                return &host->controls[it->second];
            },
            this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    }

    // Restores the plug-in's state, and the port values with it when asked
    // (a host that restores the state but not its ports leaves them as they are).
    void restoreState (const LilvState* state, bool withPorts)
    {
        const LilvSetPortValueFunc setPort = [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
            auto* host = static_cast<Host*> (self);
            if (size == sizeof (float) && type == host->urids.map (LV2_ATOM__Float))
                std::memcpy (&host->controls[host->symbols.at (symbol)], value, sizeof (float));
        };
        lilv_state_restore (state, instance, withPorts ? setPort : nullptr, this,
                            LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    }

    // A preset of the plug-in, read from its bundle as a host reads it when
    // it is chosen (the caller frees it); null when there is none.
    LilvState* presetState (const std::string& presetUri)
    {
        auto* node = lilv_new_uri (world, presetUri.c_str());
        lilv_world_load_resource (world, node);
        auto* state = lilv_state_new_from_world (world, &urids.feature, node);
        lilv_node_free (node);
        return state;
    }

    // The presets lilv relates to the plug-in: URI -> label.
    std::map<std::string, std::string> presets() const
    {
        std::map<std::string, std::string> found;
        auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
        auto* label = lilv_new_uri (world, LILV_NS_RDFS "label");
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

    // The shared library of the plug-in's UI.
    std::string uiBinary() const
    {
        auto* uis = lilv_plugin_get_uis (plugin);
        std::string path;
        LILV_FOREACH (uis, i, uis)
        {
            char* file = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (lilv_uis_get (uis, i))), nullptr);
            if (file != nullptr)
                path = file;
            lilv_free (file);
        }
        lilv_uis_free (uis);
        return path;
    }

    const char* uri() const { return pluginUri.c_str(); }
    LV2_Handle handle() const { return lilv_instance_get_handle (instance); }
    LV2_URID_Map* map() { return &urids.feature; }

    std::vector<std::vector<float>> rendered;
    UiSide uiSide;

private:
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

    std::string pluginUri;
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool active = true;
    int block = 0;
    std::vector<std::vector<float>> audio;   // by port index; only the audio ports' are used
    std::vector<float> controls;             // by port index; only the control ports' are used
    std::map<std::string, uint32_t> symbols; // control ports
    std::vector<uint32_t> audioInputs, audioOutputs;
    AtomBuffer control, notify;
};
} // namespace tidewell::lilvtest
