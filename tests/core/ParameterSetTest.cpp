/*
 * Pins what a host can observe of the processor's parameters: their order, IDs, names, defaults
 * and step counts, then the conversions between text, normalised 0-to-1 value and stored plain
 * value. Each test gets its own freshly built Processor from the fixture and works on its
 * parameter objects alone, without preparing it or running audio. IDs and expected values are
 * spelled out as literals, so changing one in the parameter table makes a test fail here.
 */
#include "core/ParameterIds.h"
#include "core/Processor.h"

#include <gtest/gtest.h>

#include <locale>

using tidewell::Processor;

namespace
{
struct HostParameterTest : ::testing::Test
{
    // Declared before the processor because members are destroyed in reverse order: JUCE stays
    // initialised for the processor's whole life.
    juce::ScopedJuceInitialiser_GUI gui;
    Processor processor;

    // Both helpers dereference what the lookup returns, so the index must be in range and the ID
    // must exist.
    juce::AudioProcessorParameter& param (int index) { return *processor.getParameters()[index]; }
    juce::RangedAudioParameter& byId (const char* id) { return *processor.getParameterState().getParameter (id); }
};
} // namespace

TEST_F (HostParameterTest, HostSeesFiveParametersInCreationOrder)
{
    struct Expected
    {
        const char* id;
        const char* name;
        float normalisedDefault;
        // The knobs run from 0 to 10 in steps of 0.1, which gives 10 / 0.1 + 1 = 101 positions; a
        // switch has 2.
        int steps;
    };
    const Expected expected[] = {
        { "chorus_on", "Chorus", 1.0f, 2 },
        { "chorus_depth", "Chorus Depth", 0.0f, 101 },
        { "chorus_speed", "Chorus Speed", 0.0f, 101 },
        { "chorus_mix", "Chorus Mix", 1.0f, 101 },
        { "stereo_proc", "Processing Mode", 1.0f, 2 },
    };

    // Every row of the table, in its order; the five of them as hosts have
    // always seen them.
    namespace table = tidewell::parameterTable;
    // These two must stop the test on failure, since the loop uses one row number to index the
    // table, the processor's list and the expected values.
    ASSERT_EQ ((size_t) processor.getParameters().size(), table::count);
    ASSERT_EQ (std::size (expected), table::count);
    for (size_t row = 0; row < table::count; ++row)
    {
        const int i = (int) row;
        EXPECT_STREQ (table::table[row].id, expected[i].id);
        EXPECT_EQ (param (i).getNumSteps(), table::stepCount (table::table[row]));
        SCOPED_TRACE (expected[i].id);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&param (i));
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), expected[i].id);
        EXPECT_EQ (param (i).getName (100), expected[i].name);
        EXPECT_EQ (param (i).getLabel(), "");
        EXPECT_EQ (param (i).getDefaultValue(), expected[i].normalisedDefault);
        EXPECT_EQ (param (i).getValue(), expected[i].normalisedDefault);
        EXPECT_EQ (param (i).getNumSteps(), expected[i].steps);
        EXPECT_TRUE (param (i).isAutomatable());
        EXPECT_FALSE (param (i).isMetaParameter());
        // Switches too are reported as neither discrete nor boolean, despite their two steps.
        EXPECT_FALSE (param (i).isDiscrete());
        EXPECT_FALSE (param (i).isBoolean());
        EXPECT_EQ (param (i).getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST_F (HostParameterTest, ValueTextsAsHostsShowThem)
{
    struct Case
    {
        const char* id;
        float normalised;
        const char* text;
    };
    // Knob texts show the normalised value with two decimals, not the plain one: 0.5 reads "0.50"
    // although the knob stands at 5. Switches turn over at 0.5.
    const Case cases[] = {
        { "chorus_on", 1.0f, "On" },
        { "chorus_on", 0.0f, "Off" },
        { "chorus_on", 0.5f, "On" },
        { "chorus_on", 0.3f, "Off" },
        { "stereo_proc", 1.0f, "Stereo" },
        { "stereo_proc", 0.0f, "Mono" },
        { "stereo_proc", 0.5f, "Stereo" },
        { "stereo_proc", 0.3f, "Mono" },
        { "chorus_depth", 0.5f, "0.50" },
        { "chorus_depth", 0.25f, "0.25" },
        { "chorus_mix", 1.0f, "1.00" },
        { "chorus_speed", 0.0f, "0.00" },
        { "chorus_speed", 0.123f, "0.12" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));
        EXPECT_EQ (byId (c.id).getText (c.normalised, 1024), c.text);
        // Two characters is shorter than "Off" or "0.50", so any truncation would show.
        EXPECT_EQ (byId (c.id).getText (c.normalised, 2), c.text) << "texts do not depend on the host's length";
    }
}

TEST_F (HostParameterTest, TextEnteredByHostsBecomesValues)
{
    struct Case
    {
        const char* id;
        const char* text;
        float normalised;
    };
    // Typed numbers are plain values, unlike the texts displayed: "5" becomes 0.5 and ".5" becomes
    // 0.05. Parsing skips leading blanks and stops at the first character that doesn't fit, so
    // "5,5" counts as 5. Numbers out of range clamp to the nearer end, while "nan" and "inf" give
    // 0. For switches only the exact "Off" or "Mono" gives 0; the other texts here, even an empty
    // one, give 1.
    const Case cases[] = {
        { "chorus_on", "Off", 0.0f },
        { "chorus_on", "off", 1.0f },
        { "chorus_on", "OFF", 1.0f },
        { "chorus_on", "On", 1.0f },
        { "chorus_on", "", 1.0f },
        { "chorus_on", " Off", 1.0f },
        { "stereo_proc", "Mono", 0.0f },
        { "stereo_proc", "mono", 1.0f },
        { "stereo_proc", "Stereo", 1.0f },
        { "stereo_proc", "", 1.0f },
        { "chorus_depth", "5", 0.5f },
        { "chorus_depth", "2.5", 0.25f },
        { "chorus_depth", "15", 1.0f },
        { "chorus_depth", "-3", 0.0f },
        { "chorus_depth", "abc", 0.0f },
        { "chorus_depth", "  7.5x", 0.75f },
        { "chorus_mix", "10", 1.0f },
        { "chorus_mix", "nan", 0.0f },
        { "chorus_mix", "inf", 0.0f },
        { "chorus_mix", "-inf", 0.0f },
        { "chorus_mix", " NaN", 0.0f },
        { "chorus_mix", "-nan", 0.0f },
        { "chorus_mix", "1e30", 1.0f },
        { "chorus_mix", "999e9999999999999999", 1.0f },
        { "chorus_mix", "-1e999", 0.0f },
        { "chorus_mix", "5e-999", 0.0f },
        { "chorus_mix", "+5", 0.5f },
        { "chorus_mix", ".5", 0.05f },
        { "chorus_mix", "5,5", 0.5f },
        { "chorus_mix", "\t 2e0", 0.2f },
        { "chorus_mix", "+-5", 0.0f },
        { "chorus_mix", "-", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from '" + c.text + "'");
        EXPECT_FLOAT_EQ (byId (c.id).getValueForText (c.text), c.normalised);
    }
}

TEST_F (HostParameterTest, HostValuesSnapToTheInterval)
{
    struct Case
    {
        const char* id;
        float normalised;
        float stored;
    };
    // For example, 0.123 is 1.23 on the 0-to-10 scale and is stored as 1.2; 1.5 is clamped to 10.
    const Case cases[] = {
        { "chorus_on", 0.3f, 0.0f },
        { "chorus_on", 0.5f, 1.0f },
        { "chorus_on", 0.7f, 1.0f },
        { "stereo_proc", 0.3f, 0.0f },
        { "stereo_proc", 0.5f, 1.0f },
        { "chorus_depth", 0.123f, 1.2f },
        { "chorus_speed", 0.999f, 10.0f },
        { "chorus_mix", 0.05f, 0.5f },
        { "chorus_depth", 1.5f, 10.0f },
        { "chorus_depth", -1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));
        byId (c.id).setValueNotifyingHost (c.normalised);
        EXPECT_FLOAT_EQ (processor.getParameterState().getRawParameterValue (c.id)->load(), c.stored);
    }
    // Goes through the stored value and back: 0.25 is kept as 2.5 and shown normalised again.
    byId ("chorus_depth").setValueNotifyingHost (0.25f);
    EXPECT_EQ (byId ("chorus_depth").getCurrentValueAsText(), "0.25");
}

// A host may set a global C++ locale with a decimal comma; the knob texts
// still use a point, as every host expects of these knobs.
TEST_F (HostParameterTest, KnobTextsIgnoreTheGlobalLocale)
{
    struct DecimalComma : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
    };
    // The locale owns the new facet and deletes it with its last user.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new DecimalComma));
    const auto text = byId ("chorus_depth").getText (0.5f, 100);
    const auto typed = byId ("chorus_depth").getValueForText ("2.5");
    // Restored before the checks, so neither their messages nor later tests run under the comma
    // locale.
    std::locale::global (previous);

    EXPECT_EQ (text, "0.50");
    // Had the comma been honoured, reading "2.5" would stop at the point and give 0.2.
    EXPECT_FLOAT_EQ (typed, 0.25f);
}
