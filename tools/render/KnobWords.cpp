/*
 * Builds wrapped help text from rows of the parameter table, working its figures out from the
 * control laws, so that a changed law or default changes the words with it. knobSoundLines and
 * defaultRenderLines each compose one long text, write its numbers through figure and pass it to
 * wrap, which alone decides where lines break.
 */
#include "render/KnobWords.h"

#include "core/ControlLaws.h"
#include "dsp/PreDelayLine.h"

#include <cmath>

namespace tidewell::render
{
namespace
{
namespace table = parameterTable;
namespace laws = controlLaws;

// Words filled into lines of at most `width` characters; '~' joins a
// figure to its unit ("5~Hz"), as a space that is never broken.
juce::StringArray wrap (const juce::String& text, int width)
{
    // Greedy fill: a word moves to a new line when it and its joining space would pass `width`. A
    // word longer than `width` is not split, so its line runs over.
    juce::StringArray lines;
    juce::String line;
    for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
    {
        if (line.isNotEmpty() && line.length() + 1 + word.length() > width)
        {
            lines.add (line);
            line.clear();
        }
        line << (line.isEmpty() ? "" : " ") << word;
    }
    if (line.isNotEmpty())
        lines.add (line);
    // Only after the filling, or the new spaces would be break points too. One character replaces
    // one, so the measured lengths still hold.
    for (auto& each : lines)
        each = each.replaceCharacter ('~', ' ');
    return lines;
}

double decibels (double gain) { return 20.0 * std::log10 (gain); }

juce::String soundOf (const table::Parameter& p)
{
    const auto low = (double) p.law (p.minimum), high = (double) p.law (p.maximum);
    // The first step's size is quoted for the whole range, which is right only while the law is
    // linear.
    const auto step = (double) p.law (p.minimum + 1.0f) - low;
    switch (p.editor.readout)
    {
        case table::Readout::percentOfSweep:
            return "how far the delay sweeps, as a share of its " + figure (laws::sweepStartMs) + " to "
                   + figure (laws::sweepStartMs + laws::sweepRangeMs) + "~ms range: " + figure (step)
                   + "~% a step, so " + figure (p.minimum) + " holds it at " + figure (laws::sweepStartMs) + "~ms and "
                   + figure (p.maximum) + " sweeps all of it";
        case table::Readout::hertz:
            return "how fast the delay sweeps: " + figure (low) + "~Hz at " + figure (p.minimum) + " to "
                   + figure (high) + "~Hz at " + figure (p.maximum) + ", " + figure (step) + "~Hz a step";
        case table::Readout::wetGainDb:
            // The words call the low end "dry only", so the law has to give 0 there. It is shown
            // as a plain gain because 0 has no finite decibel value; a high end of 0.5 reads "-6
            // dB".
            return "the gain of the wet (delayed) signal added to the dry one, which stays at full level: "
                   + figure (low) + " (dry only) at " + figure (p.minimum) + " to " + figure (high) + " ("
                   + figure (std::round (decibels (high) * 10.0) / 10.0) + "~dB) at " + figure (p.maximum) + ", "
                   + figure (step) + " a step";
        case table::Readout::none: break;
    }
    return {};
}
} // namespace

// Three decimals, then trailing zeros and a bare point go: 5.000 gives "5", 0.020 gives "0.02". A
// tiny negative such as -0.0001 ends as "-0" and is written "0".
juce::String figure (double value)
{
    auto text = juce::String (value, 3);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text == "-0" ? juce::String ("0") : text;
}

juce::StringArray knobSoundLines (const table::Parameter& knob, int width)
{
    if (knob.texts != table::Texts::knob)
        return {};
    return wrap ("default " + figure (knob.defaultValue) + "; " + soundOf (knob), width);
}

juce::StringArray defaultRenderLines (int width)
{
    juce::StringArray settings;
    for (const auto& p : table::table)
        if (p.texts == table::Texts::knob)
            settings.add (juce::String (p.renderer.summary).toLowerCase() + " " + figure (p.defaultValue));
        else
            settings.add (juce::String (p.defaultValue < 0.5f ? p.renderer.summary : p.renderer.onSummary).toLowerCase());

    const auto& depth = table::row (ParameterIds::chorusDepth);
    const auto& mix = table::row (ParameterIds::chorusMix);
    const auto wet = (double) mix.law (mix.defaultValue);
    // The depth law yields a percentage of the sweep range, so 50 adds half of sweepRangeMs to the
    // fixed delays.
    const auto delay = PreDelayLine::defaultLengthMs + laws::sweepStartMs
                       + laws::sweepRangeMs * depth.law (depth.defaultValue) / 100.0f;
    // The figures follow the table, but "a fixed doubling that does not move" is plain text:
    // reread it when a default changes.
    return wrap ("With no parameter options a render sounds as a fresh plug-in does, with its defaults (" + settings.joinIntoString (", ")
                     + "): the input plus a copy of it " + figure (delay) + "~ms late at a gain of " + figure (wet)
                     + ", added on the left and taken away on the right: a fixed doubling that does not move. For a moving chorus "
                       "give --depth and --speed, or start from a --preset (--list-presets lists them).",
                 width);
}

} // namespace tidewell::render
