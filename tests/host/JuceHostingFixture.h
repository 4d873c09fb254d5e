// The fixture of the tests that load the built VST3 and LV2 plug-ins through
// JUCE's own hosting: each format and configuration under test, the loaded
// instance, and the host's view of its parameters.
#pragma once

#include "HostRenderSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>

namespace tidewell::hosttest
{
enum class Kind
{
    vst3,
    lv2
};

struct Format
{
    const char* label;
    Kind kind;
    const char* identifier; // bundle path or URI
    const char* name;
    int inputs, outputs; // the configuration under test
};

inline void PrintTo (const Format& f, std::ostream* os) { *os << f.label; }

inline const Format formats[] {
    { "Vst3Stereo", Kind::vst3, TIDEWELL_VST3_PATH, "Tidewell1", 2, 2 },
    { "Vst3MonoToStereo", Kind::vst3, TIDEWELL_VST3_PATH, "Tidewell1", 1, 2 },
    { "Vst3Mono", Kind::vst3, TIDEWELL_VST3_PATH, "Tidewell1", 1, 1 },
    { "Lv2Stereo", Kind::lv2, TIDEWELL_LV2_URI, "Tidewell1", 2, 2 },
    { "Lv2MonoToStereo", Kind::lv2, TIDEWELL_LV2_URI "/mono-to-stereo", "Tidewell1 Mono to Stereo", 1, 2 },
    { "Lv2Mono", Kind::lv2, TIDEWELL_LV2_URI "/mono", "Tidewell1 Mono", 1, 1 },
};

inline juce::AudioProcessor::BusesLayout layout (int ins, int outs)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (ins == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (ins));
    l.outputBuses.add (outs == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (outs));
    return l;
}

class JuceHostingTest : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        manager.addFormat (new juce::VST3PluginFormat());
        manager.addFormat (new juce::LV2PluginFormat());

        const auto& f = GetParam();
        if (f.kind == Kind::lv2)
            for (const char* system : { "/usr/lib/lv2", "/usr/local/lib/lv2" })
                for (const auto& b : juce::File (system).findChildFiles (juce::File::findDirectories, false, "Tidewell1*.lv2"))
                    FAIL() << "an installed copy (" << b.getFullPathName() << ") shadows the bundle in the build folder";

        auto* format = manager.getFormat (f.kind == Kind::vst3 ? 0 : 1);
        // JUCE's LV2 host searches only the standard folders (the test runs
        // with an empty home, so no ~/.lv2 copy can shadow the build's).
        if (f.kind == Kind::lv2)
            format->searchPathsForPlugins (juce::FileSearchPath (TIDEWELL_LV2_PATH), false, false);

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, f.identifier);
        ASSERT_EQ (found.size(), 1) << f.identifier;
        description = *found[0];

        juce::String error;
        instance = manager.createPluginInstance (description, sampleRate, blockLength, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    juce::AudioProcessorParameter* parameter (const juce::String& id) const
    {
        for (auto* p : instance->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == id)
                    return p;
        return nullptr;
    }

    juce::String hostId (const char* parameterId) const
    {
        if (GetParam().kind == Kind::vst3)
            return juce::String (juce::String (parameterId).hashCode() & 0x7fffffff);
        // JUCE 7.0.5's LV2 host names a control port's parameter "sym:<port symbol>".
        return "sym:" + juce::String (parameterId);
    }

    void applyLayout()
    {
        ASSERT_TRUE (instance->setBusesLayout (layout (GetParam().inputs, GetParam().outputs)));
    }

    // Renders the shared input through the hosted instance.
    std::vector<std::vector<float>> render()
    {
        return renderBlocks (*instance, GetParam().inputs, GetParam().outputs);
    }

    void setKnobs()
    {
        for (auto [id, value] : { std::pair { "chorus_depth", depth }, std::pair { "chorus_speed", speed },
                                  std::pair { "chorus_mix", mix } })
        {
            auto* p = parameter (hostId (id));
            ASSERT_NE (p, nullptr) << id;
            p->setValue (value);
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioPluginFormatManager manager;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

} // namespace tidewell::hosttest
