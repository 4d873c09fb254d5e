// Validator-style checks of the BUILT plug-in binaries, loaded the way a host
// loads them (JUCE's VST3 and LV2 hosting). This executable does not link the
// plug-in's code: it sees only what a host sees.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
struct Format
{
    const char* name;
    bool vst3;
};

juce::String vst3Bundle()
{
    // TIDEWELL_VST3_FILE is <bundle>/Contents/x86_64-linux/Tidewell1.so
    return juce::File (TIDEWELL_VST3_FILE).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}

class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        if (GetParam().vst3)
            formats.addFormat (new juce::VST3PluginFormat());
        else
            formats.addFormat (new juce::LV2PluginFormat());

        juce::OwnedArray<juce::PluginDescription> found;
        auto* format = formats.getFormat (0);
        // JUCE's LV2 host searches only the standard folders by itself: load the
        // bundles of the build folder explicitly.
        if (! GetParam().vst3)
            format->searchPathsForPlugins (juce::FileSearchPath (TIDEWELL_LV2_PATH), true, false);
        format->findAllTypesForFile (found, GetParam().vst3 ? vst3Bundle() : juce::String (TIDEWELL_LV2_URI));
        ASSERT_EQ (found.size(), 1) << "plug-in not found";
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> open (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = formats.createPluginInstance (description, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // An instance on stereo buses, prepared at 48 kHz for blocks of 256.
    std::unique_ptr<juce::AudioPluginInstance> openStereo()
    {
        auto instance = open();
        if (instance != nullptr)
        {
            EXPECT_TRUE (instance->setBusesLayout (layout (2, 2)));
            instance->prepareToPlay (48000.0, 256);
        }
        return instance;
    }

    static juce::AudioProcessor::BusesLayout layout (int inputs, int outputs)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        l.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        return l;
    }

    // Processes `blocks` noise blocks; returns the largest |output - input| seen,
    // or NaN when any output sample was not finite.
    static float run (juce::AudioPluginInstance& p, int blocks, int block, uint32_t seed = 1)
    {
        const int channels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, block), dry;
        juce::MidiBuffer midi;
        std::minstd_rand rng (seed);
        float largest = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, (float) rng() / (float) std::minstd_rand::max() - 0.5f);
            dry.makeCopyOf (buffer);
            p.processBlock (buffer, midi);
            for (int c = 0; c < p.getTotalNumOutputChannels(); ++c)
                for (int i = 0; i < block; ++i)
                {
                    const float y = buffer.getSample (c, i);
                    if (! std::isfinite (y))
                        return std::numeric_limits<float>::quiet_NaN();
                    largest = juce::jmax (largest, std::abs (y - dry.getSample (c, i)));
                }
        }
        return largest;
    }

    // The five plug-in parameters (the wrappers add a bypass of their own).
    static juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& p)
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        for (auto* parameter : p.getParameters())
            if (! parameter->getName (64).containsIgnoreCase ("bypass"))
                result.add (parameter);
        return result;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
};
} // namespace

TEST_P (HostedPlugin, OpensColdAndWarm)
{
    EXPECT_EQ (description.name, "Tidewell1");
    EXPECT_EQ (description.manufacturerName, "Vantorelle");
    {
        auto first = open();
        ASSERT_NE (first, nullptr);
        auto second = open(); // warm: the module is already loaded
        ASSERT_NE (second, nullptr);
        EXPECT_EQ (pluginParameters (*first).size(), 5);
        EXPECT_EQ (first->getLatencySamples(), 0);
    }
    auto again = open(); // after every instance was gone
    ASSERT_NE (again, nullptr);
}

TEST_P (HostedPlugin, ProcessesAtCommonRatesAndBlockSizes)
{
    auto p = open();
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (p->setBusesLayout (layout (2, 2)));
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 64, 128, 256, 512, 1024 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (block));
            p->prepareToPlay (rate, block);
            for (auto* parameter : pluginParameters (*p)) // values again after prepare (LV2 re-creates)
                parameter->setValueNotifyingHost (parameter->getValue());
            const float change = run (*p, (int) (0.2 * rate) / block + 1, block);
            EXPECT_TRUE (std::isfinite (change));
            EXPECT_GT (change, 0.01f); // the chorus is heard
            p->releaseResources();
        }
}

TEST_P (HostedPlugin, BusLayoutsEnabledAndDisabled)
{
    auto p = open();
    ASSERT_NE (p, nullptr);
    struct Case
    {
        int inputs, outputs;
    };
    for (auto c : { Case { 1, 1 }, Case { 1, 2 }, Case { 2, 2 }, Case { 1, 1 }, Case { 2, 2 } })
    {
        SCOPED_TRACE (juce::String (c.inputs) + " in " + juce::String (c.outputs) + " out");
        p->releaseResources();
        if (! p->setBusesLayout (layout (c.inputs, c.outputs)))
        {
            // An LV2 bundle's ports are fixed; only the VST3 offers every layout.
            EXPECT_FALSE (GetParam().vst3);
            continue;
        }
        p->prepareToPlay (48000.0, 256);
        EXPECT_EQ (p->getTotalNumInputChannels(), c.inputs);
        EXPECT_EQ (p->getTotalNumOutputChannels(), c.outputs);
        EXPECT_TRUE (std::isfinite (run (*p, 50, 256)));
    }
}

TEST_P (HostedPlugin, StateSavedAndRestored)
{
    auto p = openStereo();
    ASSERT_NE (p, nullptr);
    auto params = pluginParameters (*p);
    ASSERT_EQ (params.size(), 5);

    // Legal, non-default values, by name (the formats order parameters differently).
    const std::map<juce::String, float> wanted { { "Chorus", 0.0f }, { "Chorus Depth", 0.3f }, { "Chorus Speed", 0.7f }, { "Chorus Mix", 0.5f }, { "Processing Mode", 0.0f } };
    auto expectWanted = [&] (juce::AudioPluginInstance& instance) {
        for (auto* parameter : pluginParameters (instance))
            EXPECT_NEAR (parameter->getValue(), wanted.at (parameter->getName (64)), 1.0e-6f) << parameter->getName (64);
    };
    for (auto* parameter : params)
        parameter->setValueNotifyingHost (wanted.at (parameter->getName (64)));
    run (*p, 2, 256); // LV2 takes the values at the next block

    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    for (auto* parameter : params)
        parameter->setValueNotifyingHost (0.9f);
    run (*p, 2, 256);

    p->setStateInformation (saved.getData(), (int) saved.getSize());
    run (*p, 2, 256);
    expectWanted (*p);

    // Into a second, fresh instance.
    auto q = openStereo();
    ASSERT_NE (q, nullptr);
    run (*q, 1, 256);
    q->setStateInformation (saved.getData(), (int) saved.getSize());
    run (*q, 2, 256);
    expectWanted (*q);

    // Garbage state is ignored, not fatal.
    const char garbage[] = "not a state block at all";
    q->setStateInformation (garbage, (int) sizeof (garbage));
    q->setStateInformation (nullptr, 0);
    q->prepareToPlay (48000.0, 256);
    EXPECT_TRUE (std::isfinite (run (*q, 4, 256)));
}

TEST_P (HostedPlugin, AutomationFromAnotherThreadWhileProcessing)
{
    auto p = openStereo();
    ASSERT_NE (p, nullptr);
    auto params = pluginParameters (*p);

    std::atomic<bool> done { false };
    std::thread automation ([&] {
        std::minstd_rand rng (3);
        while (! done)
        {
            params[(int) (rng() % 5)]->setValueNotifyingHost ((float) (rng() % 1001) / 1000.0f);
            std::this_thread::yield();
        }
    });
    const float change = run (*p, 400, 256);
    done = true;
    automation.join();
    EXPECT_TRUE (std::isfinite (change));
}

TEST_P (HostedPlugin, ParameterFuzzing)
{
    auto p = open();
    ASSERT_NE (p, nullptr);
    p->setBusesLayout (layout (1, 2));
    p->prepareToPlay (44100.0, 128);
    std::minstd_rand rng (4);
    const char* texts[] = { "", "On", "Off", "Mono", "Stereo", "5", "0.5", "-3", "1e9", "abc", "10" };
    for (int round = 0; round < 200; ++round)
    {
        for (auto* parameter : pluginParameters (*p))
        {
            const float v = (float) (rng() % 10001) / 10000.0f;
            parameter->setValueNotifyingHost (v);
            EXPECT_FALSE (parameter->getText (v, 32).isEmpty());
            const float fromText = parameter->getValueForText (texts[rng() % std::size (texts)]);
            EXPECT_TRUE (std::isfinite (fromText) && fromText >= 0.0f && fromText <= 1.0f);
        }
        ASSERT_TRUE (std::isfinite (run (*p, 1, 128, (uint32_t) round)));
    }
}

// The test's name in ctest carries the parameter as printed: the format's
// name, not the struct's bytes (which hold a pointer and change every build).
namespace
{
void PrintTo (const Format& format, std::ostream* os) { *os << format.name; }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin,
                          ::testing::Values (Format { "VST3", true }, Format { "LV2", false }),
                          [] (const auto& test) { return std::string (test.param.name); });

int main (int argc, char** argv)
{
    // Only the bundle in the build folder may be found, never an installed copy.
    setenv ("LV2_PATH", TIDEWELL_LV2_PATH, 1);
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
