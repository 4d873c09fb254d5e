// The factory presets as VST3 hosts meet them: the .vstpreset files the
// build writes, loaded into the built VST3 through JUCE's VST3 hosting (the
// VST3 SDK's own preset reader, which checks the file's class ID against the
// component's). Each file is byte for byte what the SDK's preset writer saves
// once the preset is loaded, and each renders exactly as
// `tidewell1-render --preset NAME` does.

#include "HostRenderSettings.h"
#include "PresetRender.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace
{
namespace ht = tidewell::hosttest;

// Names of the presets meant for a configuration, from the preset writer.
std::set<juce::String> presetsFor (int inputs, int outputs)
{
    std::set<juce::String> names;
    const auto lines = juce::StringArray::fromLines (
        ht::commandOutput (std::string (TIDEWELL_PRESET_WRITER) + " list " + std::to_string (inputs) + " " + std::to_string (outputs)));
    for (const auto& line : lines)
        if (line.containsChar ('\t'))
            names.insert (line.fromFirstOccurrenceOf ("\t", false, false).upToFirstOccurrenceOf ("\t", false, false));
    return names;
}

juce::AudioProcessor::BusesLayout layout (int inputs, int outputs)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
    l.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
    return l;
}

// The SDK's preset writer and reader, as JUCE's VST3 host offers them.
juce::MemoryBlock presetOf (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
        juce::MemoryBlock preset;
    } visitor;
    instance.getExtensions (visitor);
    return visitor.preset;
}

bool loadPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor (const juce::MemoryBlock& f) : data (f) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }
        const juce::MemoryBlock& data;
        bool loaded = false;
    } visitor (file);
    instance.getExtensions (visitor);
    return visitor.loaded;
}

struct Vst3PresetsTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioPluginFormatManager manager;
    juce::PluginDescription description;
    juce::Array<juce::File> files = juce::File (TIDEWELL_VST3_PRESETS_DIR).findChildFiles (juce::File::findFiles, false, "*.vstpreset");

    void SetUp() override
    {
        manager.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        manager.getFormat (0)->findAllTypesForFile (found, TIDEWELL_VST3_PATH);
        ASSERT_EQ (found.size(), 1);
        description = *found[0];
        files.sort();
    }

    std::unique_ptr<juce::AudioPluginInstance> load (int inputs, int outputs)
    {
        juce::String error;
        auto instance = manager.createPluginInstance (description, ht::sampleRate, ht::blockLength, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance != nullptr)
        {
            EXPECT_TRUE (instance->setBusesLayout (layout (inputs, outputs)));
        }
        return instance;
    }
};
} // namespace

// One file per preset, named as hosts list it.
TEST_F (Vst3PresetsTest, OneFilePerPreset)
{
    std::set<juce::String> expected;
    for (const auto& [ins, outs] : { std::pair { 1, 1 }, { 1, 2 }, { 2, 2 } })
        for (const auto& name : presetsFor (ins, outs))
            expected.insert (name);
    std::set<juce::String> names;
    for (const auto& file : files)
        names.insert (file.getFileNameWithoutExtension());
    EXPECT_EQ (names, expected);
}

// Loading a file through the SDK's reader succeeds, and the SDK's writer then
// saves exactly the file: the same header and class ID, the component state
// as JUCE's wrapper writes it, the same (empty) controller state and list.
// A file for another class is refused.
TEST_F (Vst3PresetsTest, LoadsAndSavesBackByteForByte)
{
    ASSERT_FALSE (files.isEmpty());
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));

        auto instance = load (2, 2);
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (loadPreset (*instance, data));
        EXPECT_EQ (presetOf (*instance), data);

        auto otherClass = data;
        static_cast<char*> (otherClass.getData())[8] = static_cast<const char*> (data.getData())[8] == '0' ? '1' : '0';
        EXPECT_FALSE (loadPreset (*instance, otherClass));
    }
}

// Each preset loaded into the VST3 renders exactly as the renderer does with
// --preset, in a configuration it is meant for (stereo, or mono in, stereo
// out for the widener).
TEST_F (Vst3PresetsTest, LoadedPresetRendersAsTheRendererDoes)
{
    const auto stereo = presetsFor (2, 2);
    std::set<std::vector<float>> distinct;
    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        SCOPED_TRACE (name);
        const int inputs = stereo.count (name) != 0 ? 2 : 1, outputs = 2;
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));

        const auto rendered = ht::renderedByTool (TIDEWELL_RENDER_EXE, inputs, outputs, name.toStdString());
        ASSERT_EQ (rendered.size(), (size_t) outputs);

        auto instance = load (inputs, outputs);
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (loadPreset (*instance, data));
        instance->prepareToPlay (ht::sampleRate, ht::blockLength);
        const auto hosted = ht::renderBlocks (*instance, inputs, outputs);
        instance->releaseResources();

        for (size_t c = 0; c < hosted.size(); ++c)
        {
            ASSERT_EQ (hosted[c].size(), rendered[c].size());
            for (size_t i = 0; i < hosted[c].size(); ++i)
                ASSERT_EQ (hosted[c][i], rendered[c][i]) << "channel " << c << " sample " << i;
        }
        distinct.insert (hosted[0]);
    }
    EXPECT_EQ (distinct.size(), (size_t) files.size()) << "two presets sound the same";
}
