// The LV2 entry points of every Tidewell1 LV2 binary: a thin layer in front of
// JUCE's LV2 wrapper, compiled into the LV2 targets only.
//
// JUCE declares the audio ports lv2:connectionOptional (the processor's buses
// are created not enabled), yet its run() copies from every input port and
// writes every output port. A host that leaves an optional port unconnected
// therefore made the wrapper read or write through a null pointer. This layer
// keeps the declaration true: an unconnected input reads as silence and an
// unconnected output goes to a scratch buffer. Everything else is passed
// through unchanged.
//
// JUCE's own lv2_descriptor / lv2ui_descriptor are renamed by the build
// (compile definitions on the LV2 targets) so that the host finds these.

#undef lv2_descriptor
#undef lv2ui_descriptor

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

extern "C"
{
    const LV2_Descriptor* tidewell_juce_lv2_descriptor (uint32_t index);
    const LV2UI_Descriptor* tidewell_juce_lv2ui_descriptor (uint32_t index);
}

namespace tidewell::lv2
{
namespace
{
// The ports JUCE's wrapper declares: audio inputs, then audio outputs, from the
// first configuration of this binary; then the atom and control ports.
constexpr short configurations[][2] { JucePlugin_PreferredChannelConfigurations };
constexpr uint32_t numAudioInputs = (uint32_t) configurations[0][0];
constexpr uint32_t numAudioOutputs = (uint32_t) configurations[0][1];
constexpr uint32_t numAudioPorts = numAudioInputs + numAudioOutputs;

// Used until the first run when the host names no maximum block length.
constexpr size_t fallbackBlockLength = 4096;

constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

const LV2_Descriptor& inner() { return *tidewell_juce_lv2_descriptor (0); }

const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    if (features != nullptr)
        for (auto* f = features; *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
                return (*f)->data;

    return nullptr;
}

// The host's maximum block length from the options feature, 0 when not given.
size_t maxBlockLength (const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*> (findFeature (features, LV2_OPTIONS__options));

    if (map == nullptr || options == nullptr)
        return 0;

    const auto key = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map->map (map->handle, LV2_ATOM__Int);
    const auto longType = map->map (map->handle, LV2_ATOM__Long);

    for (auto* o = options; o->key != 0 || o->value != nullptr; ++o)
    {
        if (o->key != key || o->context != LV2_OPTIONS_INSTANCE || o->value == nullptr)
            continue;

        if (o->type == intType && o->size >= sizeof (int32_t))
        {
            int32_t v;
            std::memcpy (&v, o->value, sizeof v);
            return v > 0 ? (size_t) v : 0;
        }

        if (o->type == longType && o->size >= sizeof (int64_t))
        {
            int64_t v;
            std::memcpy (&v, o->value, sizeof v);
            return v > 0 ? (size_t) v : 0;
        }
    }

    return 0;
}

struct GuardedInstance
{
    LV2_Handle wrapped = nullptr;
    std::array<float*, numAudioPorts> hostBuffers {};
    std::vector<float> silence; // read by the wrapper for unconnected inputs; stays zero
    std::vector<float> scratch; // written by the wrapper for unconnected outputs; never read

    float* bufferFor (uint32_t port)
    {
        if (hostBuffers[port] != nullptr)
            return hostBuffers[port];

        return port < numAudioInputs ? silence.data() : scratch.data();
    }

    // Allocates, so runs at instantiation; on the audio thread only for a host
    // that runs more frames than the maximum it announced.
    void reserve (size_t frames)
    {
        if (frames <= silence.size())
            return;

        silence.assign (frames, 0.0f);
        scratch.assign (frames, 0.0f);

        for (uint32_t port = 0; port < numAudioPorts; ++port)
            inner().connect_port (wrapped, port, bufferFor (port));
    }
};

GuardedInstance* guarded (LV2_Handle h) { return static_cast<GuardedInstance*> (h); }

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundlePath, const LV2_Feature* const* features)
{
    auto* wrapped = inner().instantiate (&inner(), rate, bundlePath, features);
    if (wrapped == nullptr)
        return nullptr;

    auto* instance = new (std::nothrow) GuardedInstance;
    if (instance == nullptr)
    {
        inner().cleanup (wrapped);
        return nullptr;
    }

    instance->wrapped = wrapped;

    try
    {
        const auto frames = maxBlockLength (features);
        instance->reserve (frames > 0 ? frames : fallbackBlockLength);
    }
    catch (const std::bad_alloc&)
    {
        inner().cleanup (wrapped);
        delete instance;
        return nullptr;
    }

    return instance;
}

// Audio threading class, like run.
void connectPort (LV2_Handle h, uint32_t port, void* data)
{
    auto* instance = guarded (h);

    if (port < numAudioPorts)
    {
        instance->hostBuffers[port] = static_cast<float*> (data);
        inner().connect_port (instance->wrapped, port, instance->bufferFor (port));
        return;
    }

    inner().connect_port (instance->wrapped, port, data);
}

void activate (LV2_Handle h)
{
    if (inner().activate != nullptr)
        inner().activate (guarded (h)->wrapped);
}

// Audio thread.
void run (LV2_Handle h, uint32_t frames)
{
    auto* instance = guarded (h);
    instance->reserve (frames);
    inner().run (instance->wrapped, frames);
}

void deactivate (LV2_Handle h)
{
    if (inner().deactivate != nullptr)
        inner().deactivate (guarded (h)->wrapped);
}

void cleanup (LV2_Handle h)
{
    auto* instance = guarded (h);
    inner().cleanup (instance->wrapped);
    delete instance;
}

const LV2_State_Interface* innerState()
{
    return inner().extension_data != nullptr
               ? static_cast<const LV2_State_Interface*> (inner().extension_data (LV2_STATE__interface))
               : nullptr;
}

LV2_State_Status saveState (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle,
                            uint32_t flags, const LV2_Feature* const* features)
{
    return innerState()->save (guarded (h)->wrapped, store, handle, flags, features);
}

LV2_State_Status restoreState (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                               uint32_t flags, const LV2_Feature* const* features)
{
    return innerState()->restore (guarded (h)->wrapped, retrieve, handle, flags, features);
}

// Only interfaces whose calls this layer can route are offered: the state
// interface (its calls carry the instance handle, which is unwrapped here) and
// JUCE's Turtle recall (no handle; used by the build to write the bundle).
const void* extensionData (const char* uri)
{
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
    {
        static const LV2_State_Interface state { saveState, restoreState };
        return innerState() != nullptr ? &state : nullptr;
    }

    if (std::strcmp (uri, turtleRecallUri) == 0 && inner().extension_data != nullptr)
        return inner().extension_data (uri);

    return nullptr;
}

// The editor reaches the plug-in instance through instance-access, which the
// host fills with our handle: give JUCE's UI the wrapped one.
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller,
                            LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    const auto* ui = tidewell_juce_lv2ui_descriptor (0);

    std::vector<LV2_Feature> copies;
    std::vector<const LV2_Feature*> list;

    if (features != nullptr)
    {
        for (auto* f = features; *f != nullptr; ++f)
        {
            LV2_Feature copy = **f;
            if (std::strcmp (copy.URI, LV2_INSTANCE_ACCESS_URI) == 0 && copy.data != nullptr)
                copy.data = guarded (copy.data)->wrapped;
            copies.push_back (copy);
        }
    }

    list.reserve (copies.size() + 1);
    for (auto& f : copies)
        list.push_back (&f);
    list.push_back (nullptr);

    return ui->instantiate (ui, pluginUri, bundlePath, write, controller, widget, list.data());
}
} // namespace
} // namespace tidewell::lv2

extern "C"
{
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
    {
        using namespace tidewell::lv2;

        if (index != 0 || tidewell_juce_lv2_descriptor (0) == nullptr)
            return nullptr;

        static const LV2_Descriptor descriptor { inner().URI, instantiate, connectPort, activate, run,
                                                 deactivate, cleanup, extensionData };
        return &descriptor;
    }

    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
    {
        const auto* ui = tidewell_juce_lv2ui_descriptor (index);

        if (index != 0 || ui == nullptr)
            return ui;

        static const LV2UI_Descriptor descriptor = [ui] {
            auto copy = *ui;
            copy.instantiate = tidewell::lv2::instantiateUi;
            return copy;
        }();
        return &descriptor;
    }
}
