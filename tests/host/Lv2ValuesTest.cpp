// What each built LV2 plug-in tells its host about its values, seen by a
// small lilv host of our own: the patch:Set messages on the notify port after
// instantiation, in answer to patch:Get (for one property and for all), after
// a state restore and after a click in the plug-in's own editor (its LV2 UI in
// a window on a private Xvfb). Also what the bundle offers as presets.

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

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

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

Message getAll() { return { Message::Kind::get, std::nullopt, 0.0f, std::nullopt }; }
Message get (std::string id) { return { Message::Kind::get, std::move (id), 0.0f, std::nullopt }; }
Message set (std::string id, float v) { return { Message::Kind::set, std::move (id), v, std::nullopt }; }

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

    void deactivate() { lilv_instance_deactivate (instance); }
    void activate() { lilv_instance_activate (instance); }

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

    // The shared library of the plug-in's UI, and what its instantiate needs.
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

// Ardour's order: after instantiating the plug-in and again after restoring
// its state, it runs one block to read the latency and drops what that block
// sent, then deactivates and activates it. The values must come again after
// the activation, or that host never hears them.
TEST_P (Lv2ValuesTest, ReportsEveryValueAgainAfterAnActivation)
{
    Host source (GetParam());
    ASSERT_TRUE (source.loaded());
    source.run (setAll (changed));
    auto* state = source.saveState();
    ASSERT_NE (state, nullptr);

    Host host (GetParam());
    ASSERT_TRUE (host.loaded());
    host.run();
    host.deactivate();
    host.activate();
    expectValues (asValues (host.run()), defaults);

    host.restoreState (state);
    expectValues (asValues (host.run()), changed);
    host.deactivate();
    host.activate();
    expectValues (asValues (host.run()), changed);
    EXPECT_EQ (host.run(), std::vector<Report> {});

    lilv_state_free (state);
}

// The plug-in's own editor, as an LV2 host shows it: its UI instantiated in a
// window of ours on a private Xvfb, driven by the UI's idle interface.
class EditorWindow
{
public:
    EditorWindow (Host& host, const char* display)
    {
        // JUCE's window has no window manager to talk to here; the errors that
        // earns are no fault of the plug-in's.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        x = XOpenDisplay (display);
        if (x == nullptr)
            return;

        parent = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, 370, 476, 0, 0, 0);
        XMapWindow (x, parent);
        XSync (x, False);

        library = dlopen (host.uiBinary().c_str(), RTLD_NOW | RTLD_LOCAL);
        auto* entry = library != nullptr ? reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor")) : nullptr;
        descriptor = entry != nullptr ? entry (0) : nullptr;
        if (descriptor == nullptr)
            return;

        idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));

        const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, host.handle() };
        const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        const LV2_Feature mapFeature { LV2_URID__map, host.map() };
        const LV2_Feature* features[] { &instanceAccess, &parentFeature, &mapFeature, nullptr };

        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate (descriptor, host.uri(), "", [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                                      nullptr, &widget, features);
        editor = reinterpret_cast<Window> (widget);
        pump();
    }

    ~EditorWindow()
    {
        if (ui != nullptr)
            descriptor->cleanup (ui);
        if (library != nullptr)
            dlclose (library);
        if (x != nullptr)
            XCloseDisplay (x);
    }

    bool shown() const { return ui != nullptr && idle != nullptr && editor != 0; }

    // A click with the left button at (px, py) of the editor.
    void click (int px, int py)
    {
        for (auto type : { ButtonPress, ButtonRelease })
        {
            XEvent e {};
            e.xbutton.type = type;
            e.xbutton.display = x;
            e.xbutton.window = editor;
            e.xbutton.root = DefaultRootWindow (x);
            e.xbutton.x = px;
            e.xbutton.y = py;
            e.xbutton.button = Button1;
            e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            e.xbutton.same_screen = True;
            XSendEvent (x, editor, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
            XSync (x, False);
            pump();
        }
    }

private:
    // Lets the UI handle what reached it (its event loop runs only here).
    void pump()
    {
        for (int i = 0; i < 20 && ui != nullptr && idle != nullptr; ++i)
        {
            idle->idle (ui);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    Display* x = nullptr;
    Window parent = 0, editor = 0;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Handle ui = nullptr;
};

// A private Xvfb for the editor. Its output goes nowhere, so it holds none
// of the test's pipes open. It never takes display :0, where JUCE connects by
// default (with DISPLAY unset): the headless tests running alongside would
// connect to it and die with it.
class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        const int first = 200 + (int) (getpid() % 400);
        for (int number = first; number < first + 40 && name.empty(); ++number)
            start (number);
    }

    ~PrivateDisplay() { stop(); }

    void stop()
    {
        if (pid != 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
            pid = 0;
        }
    }

    const std::string& display() const { return name; }

private:
    // Xvfb writes the display number to the pipe once it is ready, and exits
    // at once when the number is taken.
    void start (int number)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        const auto display = ":" + std::to_string (number);
        const auto fd = std::to_string (fds[1]);
        const char* argv[] { "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp (&pid, "Xvfb", &actions, nullptr, const_cast<char**> (argv), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy (&actions);
        close (fds[1]);

        std::string written;
        char c;
        while (pid != 0 && read (fds[0], &c, 1) == 1 && c != '\n')
            written += c;
        close (fds[0]);

        if (! written.empty())
            name = ":" + written;
        else
            stop();
    }

    pid_t pid = 0;
    std::string name;
};

bool onPath (const char* program)
{
    const char* path = std::getenv ("PATH");
    std::string folders = path != nullptr ? path : "";
    for (size_t start = 0; start <= folders.size();)
    {
        const auto end = std::min (folders.find (':', start), folders.size());
        if (access ((folders.substr (start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Whether a click on the mono/stereo switch was reported as its new value.
int clickTheStereoSwitch (const Plugin& p, const char* display)
{
    Host host (p);
    if (! host.loaded())
        return 10;
    host.run();

    EditorWindow window (host, display);
    if (! window.shown())
        return 11;
    if (! host.run().empty())
        return 12;   // opening the editor changes nothing

    // The mono/stereo switch: 31 x 20 at (32, 14); it starts on (stereo).
    window.click (47, 24);
    const auto reports = host.run();
    if (reports != std::vector<Report> { { "stereo_proc", 0.0f } })
    {
        for (const auto& r : reports)
            std::fprintf (stderr, "reported %s=%g\n", r.first.c_str(), (double) r.second);
        return 13;
    }
    return 0;
}

// In a child process of its own: JUCE picks its X display once, when the
// plug-in binary is first loaded.
[[noreturn]] void runEditorCase (const Plugin& p)
{
    PrivateDisplay display;
    if (display.display().empty())
        std::exit (9);
    setenv ("DISPLAY", display.display().c_str(), 1);
    const int result = clickTheStereoSwitch (p, display.display().c_str());
    display.stop();
    std::exit (result);
}

TEST_P (Lv2ValuesTest, ReportsAChangeMadeInItsEditor)
{
    if (! onPath ("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (runEditorCase (GetParam()), ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (EveryVariant, Lv2ValuesTest, ::testing::ValuesIn (plugins),
                          [] (const auto& test) { return std::string (test.param.label); });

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
