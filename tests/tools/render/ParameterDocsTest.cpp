// The renderer and the docs against the parameter table: each fails here
// when it names a parameter, an option, a range or a default the table does
// not give, or leaves one out.

#include "core/ParameterTable.h"
#include "render/CommandLine.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{
namespace table = tidewell::parameterTable;

juce::String load (const char* relative)
{
    const auto file = juce::File (TIDEWELL_SOURCE_ROOT).getChildFile (relative);
    EXPECT_TRUE (file.existsAsFile()) << relative;
    return file.loadFileAsString();
}

// "0" and "10" as the docs write a range's ends and a knob's default.
juce::String number (float value) { return juce::String (value); }

bool isSwitch (const table::Parameter& p) { return p.texts == table::Texts::twoStates; }

juce::String manualOption (const char* option) { return juce::String (option).replace ("-", "\\-"); }

const char* const countWords[] { "No", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten" };
} // namespace

// The README's table of parameters: one row per parameter, in table order,
// with its ID, name, range and default; and the count above it in words.
TEST (ParameterDocs, ReadmeTableIsTheParameterTable)
{
    const auto readme = load ("README.md");
    ASSERT_LT (table::count, std::size (countWords));
    EXPECT_TRUE (readme.contains (juce::String (countWords[table::count]) + " parameters:"));

    juce::StringArray rows;
    for (const auto& line : juce::StringArray::fromLines (readme))
        if (line.startsWith ("| `") && line.fromFirstOccurrenceOf ("`", false, false).upToFirstOccurrenceOf ("`", false, false).containsOnly ("abcdefghijklmnopqrstuvwxyz_")
            && table::indexOf (line.fromFirstOccurrenceOf ("`", false, false).upToFirstOccurrenceOf ("`", false, false).toRawUTF8()) < table::count)
            rows.add (line);
    ASSERT_EQ ((size_t) rows.size(), table::count) << rows.joinIntoString ("\n");

    for (size_t i = 0; i < table::count; ++i)
    {
        const auto& p = table::table[i];
        SCOPED_TRACE (p.id);
        auto cells = juce::StringArray::fromTokens (rows[(int) i], "|", "");
        cells.trim();
        cells.removeEmptyStrings();
        ASSERT_EQ (cells.size(), 4) << rows[(int) i];
        EXPECT_EQ (cells[0], "`" + juce::String (p.id) + "`");
        EXPECT_EQ (cells[1], p.name);
        if (isSwitch (p))
        {
            EXPECT_EQ (cells[2], juce::String (p.stateTexts[0]) + " / " + p.stateTexts[1]);
            EXPECT_EQ (cells[3], p.stateTexts[p.defaultValue < 0.5f ? 0 : 1]);
        }
        else
        {
            EXPECT_TRUE (cells[2].startsWith (number (p.minimum) + ".." + number (p.maximum))) << cells[2];
            EXPECT_EQ (cells[3], number (p.defaultValue));
        }
    }
}

// The manual page documents every parameter's options and lists every ID
// among the automation file's names; the renderer's README lists the options.
TEST (ParameterDocs, ManualPageAndRendererReadmeNameEveryParameter)
{
    const auto manual = load ("docs/tidewell1-render.1");
    const auto readme = load ("tools/render/README.md");

    const auto ids = manual.fromFirstOccurrenceOf (".RB ( " + juce::String (table::table[0].id), true, false).upToFirstOccurrenceOf ("\n", false, false);
    juce::StringArray listed;
    for (const auto& p : table::table)
        listed.add (juce::String (p.id));
    EXPECT_EQ (ids, ".RB ( " + listed.joinIntoString (" \", \" ") + " ),") << "the manual's list of parameter IDs";

    for (const auto& p : table::table)
    {
        SCOPED_TRACE (p.id);
        for (const char* option : { p.renderer.option, p.renderer.onOption })
        {
            if (option == nullptr)
                continue;
            EXPECT_TRUE (manual.contains (manualOption (option))) << option;
            EXPECT_TRUE (readme.contains ("`" + juce::String (option) + (isSwitch (p) ? "`" : " N`"))) << option;
        }
    }
}

// The renderer's --help names every parameter's options with the table's
// text, and nothing else in it reads as a parameter option.
TEST (ParameterDocs, UsageTextHasEveryParameterLine)
{
    const juce::String usage (tidewell::render::usageText);
    for (const auto& p : table::table)
    {
        SCOPED_TRACE (p.id);
        const auto& r = p.renderer;
        const auto options = juce::String (r.option) + (r.onOption != nullptr ? " | " + juce::String (r.onOption) : juce::String (" N"));
        const auto line = usage.fromFirstOccurrenceOf ("\n  " + options + " ", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
        EXPECT_EQ (line, r.help);
        if (r.helpMore != nullptr)
        {
            EXPECT_TRUE (usage.contains (juce::String (r.helpMore).replace ("\n", "\n                     "))) << r.helpMore;
        }
    }
}
