// Ardour 7 headless (ardour7-lua, Dummy backend) and the LV2 factory presets,
// as a user meets them in its plug-in selector and preset menu: with only
// this build's three LV2 bundles in its plug-in folder, each plug-in's
// preset list holds exactly the presets meant for its channel configuration,
// as factory presets under their URIs, and a plug-in made with a preset
// chosen shows the preset's values on its controls.

#include "core/FactoryPresets.h"
#include "core/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace
{
struct Variant
{
    const char* name; // as Ardour lists the plug-in
    const char* uri;
    int inputs, outputs;
};

const Variant variants[] {
    { "Tidewell1", TIDEWELL_LV2_URI, 2, 2 },
    { "Tidewell1 Mono", TIDEWELL_LV2_URI "/mono", 1, 1 },
    { "Tidewell1 Mono to Stereo", TIDEWELL_LV2_URI "/mono-to-stereo", 1, 2 },
};

juce::String quoted (const juce::String& s) { return "'" + s.replace ("'", "'\\''") + "'"; }

// "tidewell <kind> a=b|c=d|..." lines, by "<kind> <plugin>|<label>".
using Fields = std::map<juce::String, juce::String>;
std::map<juce::String, Fields> parse (const juce::String& output)
{
    std::map<juce::String, Fields> lines;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (! line.startsWith ("tidewell "))
            continue;
        const auto kind = line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
        Fields fields;
        for (const auto& field : juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (kind + " ", false, false), "|", ""))
            fields[field.upToFirstOccurrenceOf ("=", false, false)] = field.fromFirstOccurrenceOf ("=", false, false);
        lines[kind + " " + fields["plugin"] + "|" + fields["label"]] = fields;
    }
    return lines;
}
} // namespace

TEST (ArdourPresets, EachPluginListsItsPresetsAndLoadsThem)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Scratch
    {
        juce::File dir = juce::File::createTempFile ("tidewell-ardour-presets");
        ~Scratch() { dir.deleteRecursively(); }
    } scratch;
    const auto& dir = scratch.dir;
    ASSERT_TRUE (dir.createDirectory());
    const auto lv2 = dir.getChildFile ("home").getChildFile (".lv2");
    for (const auto& bundle : juce::File (TIDEWELL_LV2_PATH).findChildFiles (juce::File::findDirectories, false, "Tidewell1*.lv2"))
        ASSERT_TRUE (bundle.copyDirectoryTo (lv2.getChildFile (bundle.getFileName())));

    // JUCE's plug-ins open ":0.0" when DISPLAY is empty: a display name that
    // can never be opened keeps them off any X server.
    juce::String command = "env -u LV2_PATH DISPLAY=:no-display HOME=" + quoted (dir.getChildFile ("home").getFullPathName())
                           + " XDG_CONFIG_HOME=" + quoted (dir.getChildFile ("config").getFullPathName())
                           + " XDG_CACHE_HOME=" + quoted (dir.getChildFile ("cache").getFullPathName()) + " ardour7-lua "
                           + quoted (TIDEWELL_ARDOUR_SCRIPTS "/presets.lua") + " "
                           + quoted (dir.getChildFile ("session").getFullPathName());
    for (const auto& v : variants)
        command << " " << quoted (v.name);
    command << " /";
    for (const auto& preset : tidewell::factoryPresets())
        command << " " << quoted (preset.name);

    std::string output;
    auto* pipe = ::popen ((command + " 2>&1").toRawUTF8(), "r");
    ASSERT_NE (pipe, nullptr);
    char buffer[4096];
    for (size_t n; (n = std::fread (buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append (buffer, n);
    const auto status = ::pclose (pipe);
    ASSERT_EQ (status, 0) << output;
    ASSERT_NE (output.find ("tidewell done"), std::string::npos) << output;
    const auto lines = parse (output);

    for (const auto& v : variants)
        for (const auto& preset : tidewell::factoryPresets())
        {
            SCOPED_TRACE (juce::String (v.name) + ": " + preset.name);
            const auto key = juce::String (v.name) + "|" + preset.name;
            ASSERT_EQ (lines.count ("preset " + key), 1u) << output;
            const auto& listed = lines.at ("preset " + key);
            const bool meant = preset.suits (v.inputs, v.outputs);
            EXPECT_EQ (listed.at ("found"), meant ? "1" : "0");
            if (! meant)
                continue;
            EXPECT_EQ (listed.at ("uri"), juce::String (v.uri) + "/presets/" + preset.slug);
            EXPECT_EQ (listed.at ("user"), "false") << "a factory preset, not the user's";

            ASSERT_EQ (lines.count ("loaded " + key), 1u) << output;
            const auto& loaded = lines.at ("loaded " + key);
            EXPECT_EQ (loaded.at ("last"), preset.name);
            std::map<juce::String, float> shown;
            for (const auto& pair : juce::StringArray::fromTokens (loaded.at ("values"), " ", ""))
                shown[pair.upToFirstOccurrenceOf ("=", false, false)] = pair.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
            ASSERT_EQ (shown.size(), tidewell::parameterTable::count);
            for (const auto& value : preset.values)
                EXPECT_FLOAT_EQ (shown[value.id], value.value) << value.id;
        }
}
