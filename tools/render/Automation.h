#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tidewell::render
{

// One line of an --automation file: from `seconds` on, parameter `id` has
// `value` (in its own units: switches 0 or 1, knobs 0 to 10).
struct ParameterChange
{
    double seconds = 0.0;
    const char* id = nullptr; // one of ParameterIds::all
    float value = 0.0f;
    int line = 0; // its line in the file, from 1
};

// The changes of an --automation file, in time order (changes at the same
// time in the order of their lines). The file holds one change a line,
// "TIME PARAMETER VALUE" separated by blanks; '#' starts a comment, blank
// lines are skipped. Throws an I/O Failure naming the file and line of
// anything it cannot take: an unknown parameter, a value outside its range,
// a time that is negative or not a decimal number.
std::vector<ParameterChange> loadAutomation (const juce::File& file, const juce::String& shownName);
std::vector<ParameterChange> parseAutomation (const juce::String& text, const juce::String& shownName);

// The sample at which a change at `seconds` takes effect: the nearest one.
juce::int64 changeSample (double seconds, double sampleRate);

// The warning for changes that fall at or after the end of `frames` frames
// and so are never heard, naming the file and their lines; empty when every
// change is heard.
juce::String lateChangesWarning (const std::vector<ParameterChange>& changes, juce::int64 frames, double sampleRate,
                                 const juce::String& shownName);

} // namespace tidewell::render
