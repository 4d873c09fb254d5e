// What the value field takes for each knob: the 0..10 number or the value in
// the knob's units, refused (never clamped) when it lies off the knob, and
// refused when it is not a value at all.

#include "core/ParameterTable.h"
#include "editor/KnobEntry.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
namespace ids = tidewell::ParameterIds;
using tidewell::parameterTable::row;

// The knobs' rows of the parameter table.
enum class KnobKind
{
    depth,
    speed,
    mix
};
// Lets a case name a knob instead of a parameter id. Whatever is neither depth nor speed falls
// through to mix, so a further kind needs a branch of its own here.
const tidewell::parameterTable::Parameter& knob (KnobKind kind)
{
    return row (kind == KnobKind::depth ? ids::chorusDepth : kind == KnobKind::speed ? ids::chorusSpeed
                                                                                     : ids::chorusMix);
}

// One text typed into a knob's field and its outcome. The expected value is on the 0..10 scale
// whatever unit the text uses, so "43 %" goes with 4.3.
struct Entry
{
    KnobKind kind;
    const char* text;
    std::optional<float> value; // the knob step, or nothing when refused
};

// GoogleTest finds this function through the namespace of Entry and calls it to print a case, so
// it must stay in that namespace. Without it a failing case would be shown as raw bytes instead of
// its text.
void PrintTo (const Entry& e, std::ostream* os) { *os << '"' << e.text << '"'; }

// Empty because the cases need no setup; it ties Entry to the one test body that the three suites
// below share.
class KnobEntryTest : public ::testing::TestWithParam<Entry>
{
};

TEST_P (KnobEntryTest, ReadsTheValueOrRefusesIt)
{
    const auto& e = GetParam();
    const auto value = tidewell::parseKnobEntry (knob (e.kind), juce::String::fromUTF8 (e.text));
    if (! e.value)
    {
        // The fallback of -1 is there to keep the expression valid; the message prints when a
        // value is present, so it shows what was wrongly accepted.
        EXPECT_FALSE (value.has_value()) << "took it as " << value.value_or (-1.0f);
        // A refused case has no expected value, so the test must leave before the comparison reads
        // one.
        return;
    }
    // Has to be an ASSERT, as the next check dereferences the result.
    ASSERT_TRUE (value.has_value()) << "refused";
    // The tolerance is a few float roundings wide, so a result that was not brought to a step
    // fails: 1.2 Hz works out at 2.37 and must come back as 2.4.
    EXPECT_FLOAT_EQ (*value, *e.value);
}

// The units the plates show: depth in percent of the sweep (value x 10), speed
// in Hz (value x 0.498 + 0.02), mix as the wet level in dB (gain value x 0.075).
INSTANTIATE_TEST_SUITE_P (Depth, KnobEntryTest,
                          ::testing::Values (Entry { KnobKind::depth, "43 %", 4.3f },
                                             Entry { KnobKind::depth, "43%", 4.3f },
                                             Entry { KnobKind::depth, "  43 %  ", 4.3f },
                                             Entry { KnobKind::depth, "42.6 %", 4.3f }, // the nearest step
                                             Entry { KnobKind::depth, "4.3", 4.3f },    // the 0..10 number
                                             Entry { KnobKind::depth, "+4.3", 4.3f },
                                             Entry { KnobKind::depth, "0 %", 0.0f },
                                             Entry { KnobKind::depth, "100 %", 10.0f },
                                             Entry { KnobKind::depth, "100.4 %", 10.0f }, // still nearest the top step
                                             Entry { KnobKind::depth, "1e1", 10.0f },
                                             Entry { KnobKind::depth, "150 %", std::nullopt },
                                             Entry { KnobKind::depth, "101 %", std::nullopt },
                                             Entry { KnobKind::depth, "-5 %", std::nullopt },
                                             Entry { KnobKind::depth, "11", std::nullopt },
                                             Entry { KnobKind::depth, "-0.5", std::nullopt },
                                             Entry { KnobKind::depth, "43 Hz", std::nullopt }, // another knob's unit
                                             Entry { KnobKind::depth, "43 % of sweep", std::nullopt },
                                             Entry { KnobKind::depth, "4.3.1", std::nullopt },
                                             Entry { KnobKind::depth, "4,3", std::nullopt },
                                             Entry { KnobKind::depth, "abc", std::nullopt },
                                             Entry { KnobKind::depth, "", std::nullopt },
                                             Entry { KnobKind::depth, "%", std::nullopt },
                                             Entry { KnobKind::depth, "nan", std::nullopt },
                                             Entry { KnobKind::depth, "inf", std::nullopt },
                                             Entry { KnobKind::depth, "-inf %", std::nullopt },
                                             Entry { KnobKind::depth, "1e400 %", std::nullopt }));

// The unit counts in any letter case, with or without a space, but a prefix does not: "1.2 kHz" is
// refused, not read as 1.2 Hz. A value slightly off the knob is taken if its nearest step is an
// end: 0 Hz gives -0.02 / 0.498 = -0.04, which rounds to 0, while 6 Hz gives 12.0 and is refused.
INSTANTIATE_TEST_SUITE_P (Speed, KnobEntryTest,
                          ::testing::Values (Entry { KnobKind::speed, "1.2 Hz", 2.4f }, // (1.2 - 0.02) / 0.498 = 2.37
                                             Entry { KnobKind::speed, "1.2hz", 2.4f },
                                             Entry { KnobKind::speed, "1.2 HZ", 2.4f },
                                             Entry { KnobKind::speed, "0.02 Hz", 0.0f },
                                             Entry { KnobKind::speed, "0 Hz", 0.0f }, // nearest the bottom step
                                             Entry { KnobKind::speed, "5 Hz", 10.0f },
                                             Entry { KnobKind::speed, "2.5", 2.5f },
                                             Entry { KnobKind::speed, "6 Hz", std::nullopt },
                                             Entry { KnobKind::speed, "-1 Hz", std::nullopt },
                                             Entry { KnobKind::speed, "1.2 dB", std::nullopt },
                                             Entry { KnobKind::speed, "1.2 kHz", std::nullopt },
                                             Entry { KnobKind::speed, "fast", std::nullopt }));

// The gain is 10^(dB / 20), divided by 0.075 for the step. -2.5 dB gives 0.7499 / 0.075 = 10.0,
// the top; -2.4 dB gives 10.1 and is refused. At the low end -60 dB gives 0.013, which rounds to
// 0, and "-inf dB" is a gain of 0. Without its unit "-inf" is read on the 0..10 scale, where it
// has no place.
INSTANTIATE_TEST_SUITE_P (Mix, KnobEntryTest,
                          ::testing::Values (Entry { KnobKind::mix, "-6 dB", 6.7f }, // 0.501 / 0.075 = 6.68
                                             Entry { KnobKind::mix, "-6dB", 6.7f },
                                             Entry { KnobKind::mix, "-6 db", 6.7f },
                                             Entry { KnobKind::mix, "-2.5 dB", 10.0f },
                                             Entry { KnobKind::mix, "-60 dB", 0.0f },
                                             Entry { KnobKind::mix, "-inf dB", 0.0f },
                                             Entry { KnobKind::mix, "-INF dB", 0.0f },
                                             Entry { KnobKind::mix, "7.5", 7.5f },
                                             Entry { KnobKind::mix, "0 dB", std::nullopt },
                                             Entry { KnobKind::mix, "-2.4 dB", std::nullopt },
                                             Entry { KnobKind::mix, "+3 dB", std::nullopt },
                                             Entry { KnobKind::mix, "1e308 dB", std::nullopt },
                                             Entry { KnobKind::mix, "-6", std::nullopt }, // a 0..10 number off the knob
                                             Entry { KnobKind::mix, "-inf", std::nullopt },
                                             Entry { KnobKind::mix, "-6 %", std::nullopt },
                                             Entry { KnobKind::mix, "loud", std::nullopt }));

// What the field first shows reads back to the same step, for every step of
// every knob: opening the field and pressing Return changes nothing.
TEST (KnobEntryText, ReadsBackToTheSameStep)
{
    // 0 to 100 inclusive makes 101 positions, both ends among them: a range of 10 in steps of 0.1.
    for (const auto kind : { KnobKind::depth, KnobKind::speed, KnobKind::mix })
        for (int step = 0; step <= 100; ++step)
        {
            const auto& k = knob (kind);
            // Built from the row's own limits and interval, so the steps tried here follow the
            // parameter table.
            const juce::NormalisableRange<float> range (k.minimum, k.maximum, k.interval);
            // Snapping and limiting give a value that the knob can hold, rather than the raw
            // product of step and interval.
            const auto value = range.snapToLegalValue (k.minimum + (float) step * k.interval);
            const auto text = tidewell::knobEntryText (k, value);
            // Only the text goes back in, so it must carry enough digits to tell neighbouring
            // steps apart. Speed 2.4 is 1.2152 Hz, shown as 1.22 Hz; reading that back gives 1.2 /
            // 0.498 = 2.41, and the nearest step is 2.4 again.
            const auto back = tidewell::parseKnobEntry (k, text);
            // A refused text ends the whole test at that step, as there is nothing to dereference;
            // a wrong value is reported and the loop goes on.
            ASSERT_TRUE (back.has_value()) << text;
            EXPECT_FLOAT_EQ (*back, value) << text;
        }
}

TEST (KnobEntryText, ShowsTheUnitsAndSaysWhatItTakes)
{
    // These follow from the plates' formulas: 4.3 x 10 = 43; 2.4 x 0.498 + 0.02 = 1.2152, rounded
    // to 1.22; 10 x 0.075 = 0.75, which is -2.5 dB. A gain of 0 has no finite level, hence "-inf
    // dB".
    EXPECT_EQ (tidewell::knobEntryText (knob (KnobKind::depth), 4.3f), "43 %");
    EXPECT_EQ (tidewell::knobEntryText (knob (KnobKind::speed), 2.4f), "1.22 Hz");
    EXPECT_EQ (tidewell::knobEntryText (knob (KnobKind::mix), 10.0f), "-2.5 dB");
    EXPECT_EQ (tidewell::knobEntryText (knob (KnobKind::mix), 0.0f), "-inf dB");

    // The hints name the limits in both scales. Mix gives only an upper one in dB, because its
    // bottom step is "-inf dB" and leaves no lowest figure to state.
    EXPECT_EQ (tidewell::knobEntryHint (knob (KnobKind::depth)), "0 to 10, or 0 to 100 %");
    EXPECT_EQ (tidewell::knobEntryHint (knob (KnobKind::speed)), "0 to 10, or 0.02 to 5 Hz");
    EXPECT_EQ (tidewell::knobEntryHint (knob (KnobKind::mix)), "0 to 10, or up to -2.5 dB");
}
} // namespace
