/*
 * Reads an automation text into a list of parameter changes sorted by time, and tells which of
 * them come too late to be heard. loadAutomation() checks the file and hands its whole text to
 * parseAutomation(), which splits it into lines and has parseLine() check each one. The first bad
 * line throws, so no partial list is returned. lateChangesWarning() expects the sorted list and
 * places each change with changeSample().
 */
#include "render/Automation.h"

#include "core/ParameterTable.h"
#include "render/CommandLine.h"
#include "render/Failure.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tidewell::render
{
namespace
{
// One non-empty line, its comment removed.
ParameterChange parseLine (const juce::StringArray& fields, const juce::String& where)
{
    if (fields.size() != 3)
        ioError (where + "expected TIME PARAMETER VALUE, found " + juce::String (fields.size()) + " field"
                 + (fields.size() == 1 ? "" : "s"));
    ParameterChange change;
    const auto time = parseDecimal (fields[0]);
    if (! time.has_value() || *time < 0.0)
        ioError (where + "the time must be a number of seconds from 0 on, not '" + fields[0] + "'");
    change.seconds = *time;

    // `id` is pointed at the table's own string, not at the field's text, which is gone once the
    // line has been parsed. The match is exact, including case.
    for (const char* id : ParameterIds::all)
        if (fields[1] == id)
            change.id = id;
    if (change.id == nullptr)
        ioError (where + "unknown parameter '" + fields[1] + "' (" + juce::StringArray (ParameterIds::all.data(), (int) ParameterIds::all.size()).joinIntoString (", ") + ")");

    // In the parameter's own range, as its row of the table gives it.
    const auto& p = parameterTable::row (change.id);
    const auto value = parseDecimal (fields[2]);
    // A switch takes only its two end values: with 0 and 1, a value of 0.5 lies between them but
    // is refused.
    if (p.texts == parameterTable::Texts::twoStates)
    {
        if (! value.has_value() || (*value != (double) p.minimum && *value != (double) p.maximum))
            ioError (where + juce::String (change.id) + " is a switch: " + juce::String (p.minimum) + " or "
                     + juce::String (p.maximum) + ", not '" + fields[2] + "'");
    }
    else if (! value.has_value() || *value < (double) p.minimum || *value > (double) p.maximum)
    {
        ioError (where + juce::String (change.id) + " takes a number from " + juce::String (p.minimum) + " to "
                 + juce::String (p.maximum) + ", not '" + fields[2] + "'");
    }
    // Narrowed only after the range check. For a knob that ends at 10, 10.0000001 is refused as a
    // double, but as a float it would round to 10 and pass.
    change.value = (float) *value;
    return change;
}
} // namespace

std::vector<ParameterChange> parseAutomation (const juce::String& text, const juce::String& shownName)
{
    std::vector<ParameterChange> changes;
    juce::StringArray lines;
    lines.addLines (text);
    // Blank and comment lines keep their place in `lines`, so i + 1 is the line number in the
    // file.
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto content = lines[i].upToFirstOccurrenceOf ("#", false, false).trim();
        if (content.isEmpty())
            continue;
        juce::StringArray fields;
        // Each blank separates, so two in a row leave an empty field between them, which the next
        // call removes. With no quote characters given, quotes do not group words.
        fields.addTokens (content, " \t", "");
        fields.removeEmptyStrings();
        changes.push_back (parseLine (fields, "'" + shownName + "' line " + juce::String (i + 1) + ": "));
        changes.back().line = i + 1;
    }
    std::stable_sort (changes.begin(), changes.end(),
                      [] (const ParameterChange& a, const ParameterChange& b) { return a.seconds < b.seconds; });
    return changes;
}

std::vector<ParameterChange> loadAutomation (const juce::File& file, const juce::String& shownName)
{
    // Tested first because a directory also fails existsAsFile() and would be reported as missing.
    if (file.isDirectory())
        ioError ("cannot read '" + shownName + "': it is a directory");
    if (! file.existsAsFile())
        ioError ("cannot read '" + shownName + "': no such file");
    // A text of changes is small; anything this large is not one.
    if (file.getSize() > (1 << 24))
        ioError ("'" + shownName + "' is not an automation file (too large)");
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        ioError ("cannot read '" + shownName + "': " + in.getStatus().getErrorMessage());
    // The whole file is read into memory at once; the size check above limits that to 16 MiB.
    return parseAutomation (in.readEntireStreamAsString(), shownName);
}

juce::int64 changeSample (double seconds, double sampleRate)
{
    // At 48000 Hz, 0.00001 s is 0.48 samples and gives 0, while 0.00002 s is 0.96 and gives 1.
    const double sample = std::round (seconds * sampleRate);
    // Converting a double beyond the range of int64 is undefined, so the limit sits a little below
    // its maximum of about 9.22e18. Larger times become that maximum and count as late for any
    // length.
    return sample < 9.0e18 ? (juce::int64) sample : std::numeric_limits<juce::int64>::max();
}

juce::String lateChangesWarning (const std::vector<ParameterChange>& changes, juce::int64 frames, double sampleRate,
                                 const juce::String& shownName)
{
    std::vector<const ParameterChange*> late;
    // Frames are numbered from 0, so a change that lands on `frames` itself is late: with 48000
    // frames at 48000 Hz, a change at 1 s falls on sample 48000, one past the last.
    for (const auto& change : changes)
        if (changeSample (change.seconds, sampleRate) >= frames)
            late.push_back (&change);
    if (late.empty())
        return {};

    // Changes are in time order: the first few late ones say enough.
    constexpr size_t named = 3;
    juce::StringArray lines;
    // With five late changes, three are named and the text ends in "and 2 more".
    for (size_t i = 0; i < std::min (late.size(), named); ++i)
        lines.add ("line " + juce::String (late[i]->line) + " (" + juce::String (late[i]->id) + " at "
                   + juce::String (late[i]->seconds) + " s)");
    if (late.size() > named)
        lines.add ("and " + juce::String ((int) (late.size() - named)) + " more");
    const bool one = late.size() == 1;
    return "'" + shownName + "': " + juce::String ((int) late.size()) + (one ? " change comes" : " changes come")
           + " at or after the end of the audio (" + juce::String ((double) frames / sampleRate, 2) + " s) and "
           + (one ? "is" : "are") + " not heard: " + lines.joinIntoString (", ");
}

} // namespace tidewell::render
