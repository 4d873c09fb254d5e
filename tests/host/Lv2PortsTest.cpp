// Loads each built LV2 plug-in through lilv, the way a minimal host does:
// reads its declared parameter ports, then connects only some of its optional audio
// ports and runs it. Every combination of connected and unconnected audio
// ports runs in a child process, so a crash shows up as that case's failure.

#include "LilvSupport.h"

#include "core/ParameterTable.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/patch/patch.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Two tests share one table of plug-in variants. The declaration test reads each bundle's ports
// through lilv and compares them with the parameter table. The run test expands each variant into
// cases whose bit masks say which audio ports get a buffer, and passes each to runCase in a child
// process, which reports its outcome only through its exit code. The port counts held here set the
// width of the masks, the index of the first parameter port and the names of the cases, so they
// must agree with what the bundles declare.
struct Plugin
{
    const char* uri;
    int inputs, outputs;
};

const Plugin plugins[] {
    { TIDEWELL_LV2_URI, 2, 2 },
    { TIDEWELL_LV2_URI "/mono", 1, 1 },
    { TIDEWELL_LV2_URI "/mono-to-stereo", 1, 2 },
};

// How a port that the case leaves unconnected got there.
enum class Unconnected
{
    // connect_port is not called for the port at all.
    never,
    // The port first gets a real buffer and then NULL, so the plug-in has to drop an address it
    // was already given.
    nullAfterBuffer
};

// The masks count audio ports per direction from bit 0. For the stereo plug-in, connectedInputs =
// 2 (binary 10) connects the second input only.
struct Case
{
    Plugin plugin;
    unsigned connectedInputs, connectedOutputs; // bit i: audio input / output i connected
    Unconnected how;
};

std::string describe (const Case& c)
{
    std::string s = c.plugin.uri;
    s += " in=" + std::to_string (c.connectedInputs) + " out=" + std::to_string (c.connectedOutputs);
    s += c.how == Unconnected::never ? " (never connected)" : " (connected, then NULL)";
    return s;
}

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Case.
void PrintTo (const Case& c, std::ostream* os) { *os << describe (c); }

// The masks run from 0 (nothing connected) to all bits set. That gives 4 x 4 x 2 = 32 cases for
// stereo, 2 x 2 x 2 = 8 for mono and 2 x 4 x 2 = 16 for mono to stereo, 56 in all.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const auto& p : plugins)
        for (unsigned in = 0; in < (1u << p.inputs); ++in)
            for (unsigned out = 0; out < (1u << p.outputs); ++out)
                for (auto how : { Unconnected::never, Unconnected::nullAfterBuffer })
                    cases.push_back ({ p, in, out, how });
    return cases;
}

using tidewell::lilvtest::AtomBuffer;
using tidewell::lilvtest::UridMap;

// Also announced to the plug-in as its maximum block length, so no run may ask for more frames
// than this.
constexpr uint32_t blockLength = 256;
constexpr int numBlocks = 8;

// Runs in the child process; returns only if every connected output is sound.
// An unconnected input must read as silence, so with every input unconnected
// the connected outputs must be exactly zero.
void runCase (const Case& c)
{
    auto* world = lilv_world_new();
    auto* path = lilv_new_string (world, TIDEWELL_LV2_PATH);
    // The path must be set before lilv_world_load_all, which searches it; this way the bundles
    // under test are found rather than installed ones.
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
    lilv_world_load_all (world);

    auto* uri = lilv_new_uri (world, c.plugin.uri);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    // Each failure exits with its own code, so the status the death test reports tells the step:
    // 10 plug-in not found, 11 not instantiated, 12 wrong audio port count, 13 bad output sample.
    if (plugin == nullptr)
        std::exit (10);

    // The plug-in receives pointers to this map, the options and maxBlock. They are locals of the
    // whole function, so they stay valid until after the instance is freed.
    UridMap urids;
    const int32_t maxBlock = (int32_t) blockLength;
    // The zeroed entry ends the list. UridMap numbers its URIDs from 1, so a real key cannot be
    // mistaken for it.
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    auto* instance = lilv_plugin_instantiate (plugin, 48000.0, features);
    if (instance == nullptr)
        std::exit (11);

    auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

    // These hold connected ports only. Growing the outer vector moves the inner ones without
    // moving their samples, so addresses already given to the plug-in stay valid.
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<int> connectedOutputIndex;
    AtomBuffer atomIn, atomOut;
    int audioIn = 0, audioOut = 0;

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            // Counts unconnected ports too: n must match the bit positions of the mask, and the
            // totals are compared with the variant's counts after the loop.
            const int n = isInput ? audioIn++ : audioOut++;
            const bool connect = ((isInput ? c.connectedInputs : c.connectedOutputs) >> n) & 1u;
            auto& list = isInput ? inputs : outputs;

            if (connect)
            {
                // Inputs: a sine; outputs: NaN, so an output never written shows.
                list.emplace_back (blockLength);
                auto& buffer = list.back();
                for (uint32_t s = 0; s < blockLength; ++s)
                    buffer[s] = isInput ? 0.5f * std::sin (0.05f * (float) s) : std::nanf ("");
                lilv_instance_connect_port (instance, i, buffer.data());
            }
            else if (c.how == Unconnected::nullAfterBuffer)
            {
                // Static, so the address stays valid memory after this iteration ends.
                static float temporary[blockLength];
                lilv_instance_connect_port (instance, i, temporary);
                lilv_instance_connect_port (instance, i, nullptr);
            }
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            lilv_instance_connect_port (instance, i, isInput ? atomIn.get() : atomOut.get());
        }
        // The control ports stay unconnected: the optional ones (latency,
        // free-wheeling, enabled) may be, and a host that leaves a parameter's
        // port unconnected gets the plug-in's own values.
    }

    // With other counts the masks would have picked different ports than the case's name says, so
    // this is checked before anything runs.
    if (audioIn != c.plugin.inputs || audioOut != c.plugin.outputs)
        std::exit (12);

    lilv_instance_activate (instance);

    for (int block = 0; block < numBlocks; ++block)
    {
        // An empty sequence: the size covers the sequence body header and no events.
        atomIn.get()->atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence) };
        atomIn.get()->body = { 0, 0 };
        // On entry the output atom tells the plug-in how much room follows the atom header, here
        // 65536 - 8 = 65528 bytes. The plug-in replaces that with what it wrote, so it has to be
        // set again before each run.
        atomOut.get()->atom = { (uint32_t) (AtomBuffer::capacity - sizeof (LV2_Atom)), urids.map (LV2_ATOM__Chunk) };

        // Refilled for each block; otherwise samples left from the previous block would hide an
        // output the plug-in stopped writing.
        for (auto& o : outputs)
            std::fill (o.begin(), o.end(), std::nanf (""));

        lilv_instance_run (instance, blockLength);

        // With no output connected there is nothing to compare, and the case only shows that the
        // plug-in survives running.
        for (const auto& o : outputs)
            for (float v : o)
                if (! std::isfinite (v) || (inputs.empty() && v != 0.0f))
                    std::exit (13);
    }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    lilv_node_free (inputClass);
    lilv_node_free (atomClass);
    lilv_node_free (audioClass);
    lilv_node_free (uri);
    lilv_node_free (path);
    lilv_world_free (world);
    // EXPECT_EXIT needs the statement to end the process; a plain return would count as a failure.
    std::exit (0);
}

// The parameters of the table as lilv reads them from each bundle: input
// control ports named by the parameter IDs, in creation order, with their
// names, ranges, defaults and the port properties their rows declare, and no
// patch properties besides (a host would show each control twice). Fails when
// the Turtle the build writes disagrees with the table.
TEST (Lv2Declaration, TheTablesParametersAsControlPortsWithRangesAndDefaults)
{
    namespace table = tidewell::parameterTable;
    using table::Lv2Port;
    const auto& expected = table::table;

    auto* world = lilv_world_new();
    auto* path = lilv_new_string (world, TIDEWELL_LV2_PATH);
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
    lilv_world_load_all (world);

    auto node = [&] (const char* uri) { return lilv_new_uri (world, uri); };
    auto* writable = node (LV2_PATCH__writable);
    auto* readable = node (LV2_PATCH__readable);
    auto* controlClass = node (LV2_CORE__ControlPort);
    auto* inputClass = node (LV2_CORE__InputPort);
    auto* toggled = node (LV2_CORE__toggled);
    auto* integer = node (LV2_CORE__integer);
    auto* enumeration = node (LV2_CORE__enumeration);
    auto* rangeSteps = node ("http://lv2plug.in/ns/ext/port-props#rangeSteps");

    for (const auto& p : plugins)
    {
        SCOPED_TRACE (p.uri);
        auto* uri = node (p.uri);
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        ASSERT_NE (plugin, nullptr);

        for (auto* list : { writable, readable })
        {
            auto* values = lilv_plugin_get_value (plugin, list);
            EXPECT_EQ (lilv_nodes_size (values), 0u) << lilv_node_as_uri (list);
            lilv_nodes_free (values);
        }

        // After the audio ports, the two atom ports and latency, free-wheeling and enabled.
        const uint32_t firstParameterPort = (uint32_t) (p.inputs + p.outputs) + 5;
        EXPECT_EQ (lilv_plugin_get_num_ports (plugin), firstParameterPort + std::size (expected));

        for (size_t i = 0; i < std::size (expected); ++i)
        {
            const auto& e = expected[i];
            SCOPED_TRACE (e.id);
            const auto kind = e.lv2;
            auto* symbol = lilv_new_string (world, e.id);
            const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
            lilv_node_free (symbol);
            ASSERT_NE (port, nullptr);

            // The lookup by symbol would succeed in any order; the index is what pins the
            // parameters to the table's order without gaps.
            EXPECT_EQ (lilv_port_get_index (plugin, port), firstParameterPort + i);
            EXPECT_TRUE (lilv_port_is_a (plugin, port, controlClass));
            EXPECT_TRUE (lilv_port_is_a (plugin, port, inputClass));

            auto* name = lilv_port_get_name (plugin, port);
            ASSERT_NE (name, nullptr);
            EXPECT_STREQ (lilv_node_as_string (name), e.name);
            lilv_node_free (name);

            LilvNode *def = nullptr, *minimum = nullptr, *maximum = nullptr;
            lilv_port_get_range (plugin, port, &def, &minimum, &maximum);
            ASSERT_TRUE (def != nullptr && minimum != nullptr && maximum != nullptr);
            // Compared without tolerance: the decimal text in the Turtle has to read back as the
            // very same float.
            EXPECT_EQ (lilv_node_as_float (minimum), e.minimum);
            EXPECT_EQ (lilv_node_as_float (maximum), e.maximum);
            EXPECT_EQ (lilv_node_as_float (def), e.defaultValue);
            for (auto* n : { def, minimum, maximum })
                lilv_node_free (n);

            // Both directions are checked, so a property on a port of the wrong kind fails as well
            // as a missing one. An enumeration must carry integer and enumeration together.
            EXPECT_EQ (lilv_port_has_property (plugin, port, toggled), kind == Lv2Port::toggled);
            EXPECT_EQ (lilv_port_has_property (plugin, port, integer), kind == Lv2Port::enumeration);
            EXPECT_EQ (lilv_port_has_property (plugin, port, enumeration), kind == Lv2Port::enumeration);

            // Keyed by value, so the order in which lilv returns the points does not matter.
            std::map<float, std::string> points;
            auto* scalePoints = lilv_port_get_scale_points (plugin, port);
            LILV_FOREACH (scale_points, it, scalePoints)
            {
                const auto* point = lilv_scale_points_get (scalePoints, it);
                points[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
            }
            lilv_scale_points_free (scalePoints);
            const auto expectedPoints = kind == Lv2Port::enumeration
                                            ? std::map<float, std::string> { { e.minimum, e.stateTexts[0] }, { e.maximum, e.stateTexts[1] } }
                                            : std::map<float, std::string> {};
            EXPECT_EQ (points, expectedPoints);

            // A port without the property counts as 0 steps, so this one comparison also catches
            // step counts on ports of another kind.
            auto* steps = lilv_port_get (plugin, port, rangeSteps);
            EXPECT_EQ (steps != nullptr ? lilv_node_as_int (steps) : 0, kind == Lv2Port::rangeSteps ? table::stepCount (e) : 0);
            lilv_node_free (steps);
        }
        lilv_node_free (uri);
    }

    // Nodes belong to the world that made them and are freed before it.
    for (auto* n : { writable, readable, controlClass, inputClass, toggled, integer, enumeration, rangeSteps, path })
        lilv_node_free (n);
    lilv_world_free (world);
}

class Lv2PortsTest : public ::testing::TestWithParam<Case>
{};

TEST_P (Lv2PortsTest, RunsWithAnyAudioPortsUnconnected)
{
    // The threadsafe style starts the test binary again for the child instead of only forking, so
    // each case loads the plug-in in a fresh process. The empty pattern below accepts any stderr
    // output.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    SCOPED_TRACE (describe (GetParam()));
    EXPECT_EXIT (runCase (GetParam()), ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (AllPortCombinations, Lv2PortsTest, ::testing::ValuesIn (allCases()),
                          [] (const auto& test) {
                              // Test names must be unique and may hold only letters, digits and
                              // underscores, which rules out the URI. An example is
                              // MonoToStereo_in1_out2_never.
                              const auto& c = test.param;
                              std::string name = c.plugin.inputs == 2 ? "Stereo" : c.plugin.outputs == 2 ? "MonoToStereo"
                                                                                                         : "Mono";
                              name += "_in" + std::to_string (c.connectedInputs) + "_out" + std::to_string (c.connectedOutputs);
                              name += c.how == Unconnected::never ? "_never" : "_nulled";
                              return name;
                          });
} // namespace
