// What each built LV2 plug-in and a host agree on, seen by a small lilv host of
// our own: the five parameters are input control ports. A port's value goes
// into the parameter (snapped as the parameter snaps it) and the audio equals
// the plug-in's own processor at those values; a state restore sets the
// values and the state block stays the saved state; a host that restores the
// state but not its ports keeps the state's values until it moves a port; a
// click in the plug-in's own editor (its LV2 UI in a window on a private
// Xvfb) reaches the host through the UI's write function, inside a touch;
// and while the plug-in is deactivated the UI applies the host's port_event.
// Also what the bundle offers as presets.
//
// The plug-in's values are read from its state block, which it writes from
// the parameters themselves.

#include "HostSignal.h"
#include "LilvHost.h"
#include "LilvSupport.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace
{
namespace ht = tidewell::hosttest;
using tidewell::lilvtest::defaults;
using tidewell::lilvtest::Host;
using tidewell::lilvtest::Plugin;
using tidewell::lilvtest::plugins;
using tidewell::lilvtest::UiSide;
using tidewell::lilvtest::Values;

// Every value differs from its default.
const Values changed { { "chorus_on", 0.0f }, { "chorus_depth", 4.0f }, { "chorus_speed", 1.2f }, { "chorus_mix", 6.0f }, { "stereo_proc", 0.0f } };

// The plug-in's state block of a fresh instance, byte for byte after its header.
const std::string freshStateXml =
    "<ChorusID><PARAM id=\"chorus_on\" value=\"1.00000000000000000000\"/>"
    "<PARAM id=\"chorus_depth\" value=\"0.00000000000000000000\"/>"
    "<PARAM id=\"chorus_speed\" value=\"0.00000000000000000000\"/>"
    "<PARAM id=\"chorus_mix\" value=\"10.00000000000000000000\"/>"
    "<PARAM id=\"stereo_proc\" value=\"1.00000000000000000000\"/></ChorusID>";

void expectValues (const Values& actual, const Values& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (const auto& [id, v] : expected)
    {
        ASSERT_EQ (actual.count (id), 1u) << id << " missing";
        EXPECT_NEAR (actual.at (id), v, 1.0e-5f) << id;
    }
}


// Two scratch files for the reference render, removed at the end.
struct TempFiles
{
    std::string audio = make ("audio"), state = make ("state");
    ~TempFiles()
    {
        std::remove (audio.c_str());
        std::remove (state.c_str());
    }

    static std::string make (const char* what)
    {
        std::string name = std::string (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "/tmp") + "/tidewell-lv2-" + what + "-XXXXXX";
        const int fd = mkstemp (name.data());
        if (fd >= 0)
            close (fd);
        return name;
    }
};

class Lv2ValuesTest : public ::testing::TestWithParam<Plugin>
{};

TEST_P (Lv2ValuesTest, FreshStateIsTheStateBlockAndThePortsHoldTheDefaults)
{
    Host host (GetParam());
    ASSERT_TRUE (host.loaded());
    expectValues (host.portValues(), defaults);
    host.run();

    const auto block = host.stateBlock();
    ASSERT_EQ (block.size(), 310u);
    EXPECT_EQ (block.substr (0, 4), std::string ("VC2!"));
    EXPECT_EQ (block.substr (8, block.size() - 9), freshStateXml);
    EXPECT_EQ (block.back(), '\0');
}

// Each case moves one port away from the defaults and runs a block.
TEST_P (Lv2ValuesTest, TakesEachPortValueAsItsParameterSnapsIt)
{
    struct Case
    {
        const char* id;
        float port;
        float parameter;
    };
    const Case cases[] {
        { "chorus_depth", 4.0f, 4.0f },
        { "chorus_depth", 1.23f, 1.2f },  // snapped to steps of 0.1
        { "chorus_depth", 15.0f, 10.0f }, // clamped to the range
        { "chorus_speed", 1.2f, 1.2f },
        { "chorus_speed", -3.0f, 0.0f },
        { "chorus_mix", 6.0f, 6.0f },
        { "chorus_mix", 0.05f, 0.1f }, // snapping rounds half up
        { "chorus_on", 0.0f, 0.0f },
        { "chorus_on", 0.3f, 0.0f },
        { "stereo_proc", 0.0f, 0.0f },
        { "stereo_proc", 0.5f, 1.0f },
        { "chorus_depth", NAN, 0.0f }, // not a number: ignored
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " port " + std::to_string (c.port));
        Host host (GetParam());
        ASSERT_TRUE (host.loaded());
        host.run();
        host.port (c.id) = c.port;
        host.run();

        auto expected = defaults;
        expected[c.id] = c.parameter;
        expectValues (host.values(), expected);
    }
}

// The host's ports before the first block: the audio equals the plug-in's
// own processor (host_reference_render) with the knobs set before the first
// block, sample for sample.
TEST_P (Lv2ValuesTest, AudioEqualsTheProcessorAtThePortValues)
{
    const auto& p = GetParam();
    TempFiles files;
    const auto command = std::string (TIDEWELL_REFERENCE_RENDER) + " " + std::to_string (p.inputs) + " "
                         + std::to_string (p.outputs) + " after " + files.audio + " " + files.state;
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
    std::ifstream in (files.audio, std::ios::binary);
    std::vector<float> reference ((size_t) (p.outputs * ht::numSamples));
    in.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (float)));
    ASSERT_TRUE (in) << "reference render is short";

    Host host (p);
    ASSERT_TRUE (host.loaded());
    host.setPorts ({ { "chorus_depth", ht::depth * 10.0f }, { "chorus_speed", ht::speed * 10.0f }, { "chorus_mix", ht::mix * 10.0f } });
    for (int b = 0; b < ht::numBlocks; ++b)
        host.run();

    ASSERT_EQ (host.rendered.size(), (size_t) p.outputs);
    bool processed = false;
    for (size_t c = 0; c < host.rendered.size(); ++c)
        for (size_t i = 0; i < (size_t) ht::numSamples; ++i)
        {
            ASSERT_EQ (host.rendered[c][i], reference[c * (size_t) ht::numSamples + i]) << "channel " << c << " sample " << i;
            processed = processed || host.rendered[c][i] != ht::input (0, (int) i);
        }
    EXPECT_TRUE (processed) << "a render equal to its input proves nothing about the knobs";
}

// A host that restores the state and the ports saved with it: both agree,
// and the state block is what the plug-in saves, byte for byte.
TEST_P (Lv2ValuesTest, RestoresStateAndPortsThatAgree)
{
    Host source (GetParam()); // its lilv world holds the state's nodes: it outlives the state
    ASSERT_TRUE (source.loaded());
    source.setPorts (changed);
    source.run();
    expectValues (source.values(), changed);
    const auto savedBlock = source.stateBlock();
    auto* state = source.saveState();
    ASSERT_NE (state, nullptr);

    Host host (GetParam());
    ASSERT_TRUE (host.loaded());
    host.run();
    host.restoreState (state, true);
    expectValues (host.portValues(), changed);
    host.run();
    expectValues (host.values(), changed);
    EXPECT_EQ (host.stateBlock(), savedBlock);

    lilv_state_free (state);
}

// A host that restores the state but not its ports (they stay at the
// defaults): the state's values stand, block after block, until the host
// moves a port; then that port's value wins and the others keep the state's.
TEST_P (Lv2ValuesTest, RestoredStateStandsUntilTheHostMovesAPort)
{
    Host source (GetParam());
    ASSERT_TRUE (source.loaded());
    source.setPorts (changed);
    source.run();
    auto* state = source.saveState();
    ASSERT_NE (state, nullptr);

    for (const bool runFirst : { true, false })
    {
        SCOPED_TRACE (runFirst ? "restored after a block" : "restored before the first block");
        Host host (GetParam());
        ASSERT_TRUE (host.loaded());
        if (runFirst)
            host.run();
        host.restoreState (state, false);
        for (int b = 0; b < 3; ++b)
            host.run();
        expectValues (host.values(), changed);

        host.port ("chorus_depth") = 2.0f;
        host.run();
        auto expected = changed;
        expected["chorus_depth"] = 2.0f;
        expectValues (host.values(), expected);
    }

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
        const LV2_Feature touchFeature { LV2_UI__touch, &host.uiSide.touch };
        const LV2_Feature* features[] { &instanceAccess, &parentFeature, &mapFeature, &touchFeature, nullptr };

        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate (descriptor, host.uri(), "", UiSide::write, &host.uiSide, &widget, features);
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

    // The host telling the UI a port's value, as hosts do on their UI thread.
    void portEvent (uint32_t port, float value)
    {
        descriptor->port_event (ui, port, sizeof (value), 0, &value);
        pump();
    }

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


// The editor's mono/stereo switch clicked: the host hears it through the
// write function on the stereo_proc port, inside a touch of that port; it
// sets its port to that value, and the next block changes nothing more. Then,
// with the plug-in deactivated, the host's port_event for the depth port goes
// into the parameter at once. Returns 0 when all of that holds.
int editorAndHost (const Plugin& p, const char* display)
{
    Host host (p);
    if (! host.loaded())
        return 10;
    host.run();

    EditorWindow window (host, display);
    if (! window.shown())
        return 11;
    host.run();
    if (! host.uiSide.events.empty())
        return 12; // opening the editor writes nothing

    // The mono/stereo switch: 31 x 20 at (32, 14); it starts on (stereo).
    window.click (47, 24);
    const auto port = host.portIndex ("stereo_proc");
    using E = UiSide::Event;
    const std::vector<E> expected { { E::Kind::grab, port, 0.0f }, { E::Kind::write, port, 0.0f }, { E::Kind::release, port, 0.0f } };
    if (host.uiSide.events != expected || host.uiSide.badWrites != 0)
    {
        for (const auto& e : host.uiSide.events)
            std::fprintf (stderr, "ui event %d port %u value %g\n", (int) e.kind, e.port, (double) e.value);
        return 13;
    }

    auto expectedValues = defaults;
    expectedValues["stereo_proc"] = 0.0f;
    host.port ("stereo_proc") = 0.0f; // what a host does with the write
    host.run();
    host.run();
    if (host.values() != expectedValues)
        return 14;
    host.uiSide.events.clear();
    window.portEvent (host.portIndex ("chorus_mix"), 6.0f); // a running plug-in takes it from the port, not here
    if (host.values() != expectedValues || ! host.uiSide.events.empty())
        return 15;

    host.deactivate();
    window.portEvent (host.portIndex ("chorus_depth"), 4.0f);
    expectedValues["chorus_depth"] = 4.0f;
    if (host.values() != expectedValues)
        return 16;
    if (! host.uiSide.events.empty())
        return 17; // the host's own value is not written back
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
    const int result = editorAndHost (p, display.display().c_str());
    display.stop();
    std::exit (result);
}

TEST_P (Lv2ValuesTest, EditorWritesItsChangesToTheHostAndFollowsPortEvents)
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
