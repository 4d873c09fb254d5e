#include "HostDriving.h"
#include "core/FactoryPresets.h"
#include "core/ParameterIds.h"
#include "core/ParameterTable.h"
#include "core/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using tidewell::factoryPresets;
using tidewell::FactoryPreset;
using tidewell::findFactoryPreset;
using tidewell::Processor;

namespace
{
std::string bytesOf (const juce::MemoryBlock& block)
{
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

std::string saved (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return bytesOf (block);
}

float plain (const Processor& p, const char* id)
{
    return p.getParameterState().getRawParameterValue (id)->load();
}

struct FactoryPresetsTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

// The table is what every format's presets and menu are made from: a name
// players read, a slug usable as a file name and URI, one line of
// description, and every parameter in range and on its knob's grid.
TEST_F (FactoryPresetsTest, TableIsWellFormed)
{
    const auto& presets = factoryPresets();
    ASSERT_GE (presets.size(), 6u);
    ASSERT_LE (presets.size(), 10u);

    std::set<juce::String> names, slugs;
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_TRUE (names.insert (juce::String (preset.name).toLowerCase()).second);
        EXPECT_TRUE (slugs.insert (preset.slug).second);
        EXPECT_EQ (juce::String (preset.slug), juce::String (preset.name).toLowerCase().replaceCharacter (' ', '-'));
        EXPECT_TRUE (juce::String (preset.slug).containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-"));
        EXPECT_FALSE (juce::String (preset.description).isEmpty());
        EXPECT_FALSE (juce::String (preset.description).containsAnyOf ("\r\n\"\\"));
        EXPECT_NE (preset.configurations & FactoryPreset::anyConfiguration, 0u);

        const auto& definitions = tidewell::parameterTable::table;
        ASSERT_EQ (preset.values.size(), std::size (definitions));
        for (size_t i = 0; i < std::size (definitions); ++i)
        {
            const auto& d = definitions[i];
            EXPECT_STREQ (preset.values[i].id, d.id) << "values follow the creation order";
            const auto v = preset.values[i].value;
            EXPECT_GE (v, d.minimum) << d.id;
            EXPECT_LE (v, d.maximum) << d.id;
            const auto steps = (v - d.minimum) / d.interval;
            EXPECT_NEAR (steps, std::round (steps), 1e-4) << d.id << " off its grid";
        }
        EXPECT_EQ (preset.valueOf (tidewell::ParameterIds::chorusOn), 1.0f) << "a preset that is silent helps no one";
    }
}

// Loading a preset is a state restore: every parameter takes the preset's
// value, and the processor then saves exactly the preset's block, which is
// also what it saves when a host sets the same values one by one.
TEST_F (FactoryPresetsTest, BlockRestoresAndSavesBackUnchanged)
{
    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        const auto block = preset.stateBlock();

        Processor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        for (const auto& v : preset.values)
            EXPECT_EQ (plain (restored, v.id), v.value) << v.id;
        EXPECT_EQ (saved (restored), bytesOf (block));

        Processor setByHost;
        for (const auto& v : preset.values)
            testsupport::setPlain (setByHost, v.id, v.value);
        EXPECT_EQ (saved (setByHost), bytesOf (block));
    }
}

TEST_F (FactoryPresetsTest, FoundByNameOrSlugInAnyCase)
{
    const auto& first = factoryPresets().front();
    EXPECT_EQ (findFactoryPreset (first.name), &first);
    EXPECT_EQ (findFactoryPreset (first.slug), &first);
    EXPECT_EQ (findFactoryPreset (juce::String (first.name).toUpperCase()), &first);
    EXPECT_EQ (findFactoryPreset ("Wide Ensemble")->valueOf (tidewell::ParameterIds::chorusDepth), 6.0f);

    for (const auto* unknown : { "", " ", "Subtle", "subtle double ", "subtle_double" })
        EXPECT_EQ (findFactoryPreset (unknown), nullptr) << '"' << unknown << '"';
}

// The widener needs one input and two outputs; the wide sounds need a
// stereo output; the others suit every declared configuration and nothing
// undeclared.
TEST_F (FactoryPresetsTest, ConfigurationsWherePresetsMakeSense)
{
    const auto* widener = findFactoryPreset ("Mono Widener");
    ASSERT_NE (widener, nullptr);
    EXPECT_TRUE (widener->suits (1, 2));
    EXPECT_FALSE (widener->suits (1, 1));
    EXPECT_FALSE (widener->suits (2, 2));

    const auto* wide = findFactoryPreset ("Wide Ensemble");
    ASSERT_NE (wide, nullptr);
    EXPECT_FALSE (wide->suits (1, 1));
    EXPECT_TRUE (wide->suits (1, 2));
    EXPECT_TRUE (wide->suits (2, 2));

    for (const auto& preset : factoryPresets())
    {
        EXPECT_TRUE (preset.suits (1, 2)) << preset.name << ": every sound works mono in, stereo out";
        EXPECT_FALSE (preset.suits (2, 1)) << preset.name;
        EXPECT_FALSE (preset.suits (0, 2)) << preset.name;
    }
}

// The widener's promise: the wet signal is added on the left and subtracted
// on the right, so the mono sum of its output is the dry input.
TEST_F (FactoryPresetsTest, WidenerFoldsBackToTheDrySignal)
{
    Processor p;
    ASSERT_TRUE (p.setBusesLayout (testsupport::layout (1, 2)));
    const auto block = findFactoryPreset ("mono-widener")->stateBlock();
    p.setStateInformation (block.getData(), (int) block.getSize());
    p.prepareToPlay (48000.0, 512);

    juce::Random random (31);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double side = 0.0;
    for (int b = 0; b < 20; ++b)
    {
        juce::AudioBuffer<float> dry (1, 512);
        for (int i = 0; i < 512; ++i)
            dry.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
        buffer.clear();
        buffer.copyFrom (0, 0, dry, 0, 0, 512);
        p.processBlock (buffer, midi);
        for (int i = 0; i < 512; ++i)
        {
            const auto l = buffer.getSample (0, i), r = buffer.getSample (1, i);
            EXPECT_NEAR ((l + r) * 0.5f, dry.getSample (0, i), 1e-6f);
            side += std::abs (l - r);
        }
    }
    EXPECT_GT (side / (20.0 * 512.0), 0.1) << "no width";
}
