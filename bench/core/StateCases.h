#pragma once

// The saved-state blocks the state benchmarks restore: the processor's own
// save, one a user's edits and an older or damaged file give (other values,
// a second PARAM child, a foreign child and attribute, a missing parameter),
// and one with a child nested at the reader's depth limit.

#include "core/Processor.h"
#include "core/StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace statecases
{

inline juce::AudioProcessor::BusesLayout stereoLayout()
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (juce::AudioChannelSet::stereo());
    l.outputBuses.add (juce::AudioChannelSet::stereo());
    return l;
}

inline void prepare (tidewell::Processor& p)
{
    p.setBusesLayout (stereoLayout());
    p.prepareToPlay (48000.0, 256);
}

inline std::string param (const char* id, const char* value)
{
    return std::string ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

inline juce::MemoryBlock blockOf (const std::string& text)
{
    juce::MemoryBlock block;
    tidewell::StateBlock::write (tidewell::StateBlock::parseXml (text), block);
    return block;
}

enum class Case
{
    fresh,
    edited,
    deep
};
inline constexpr const char* caseNames[] { "fresh", "edited", "deep" };

inline juce::MemoryBlock block (Case c)
{
    switch (c)
    {
        case Case::fresh:
        {
            tidewell::Processor p;
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            return saved;
        }
        case Case::edited:
            return blockOf ("<ChorusID version=\"2\">" + param ("chorus_on", "1") + param ("chorus_depth", "3.7")
                            + param ("chorus_depth", "9") + "<KNOB id=\"chorus_speed\" value=\"4\"/>"
                            + param ("chorus_speed", "2.5") + param ("chorus_mix", "6.5") + "<Extra note=\"kept\"/>"
                            + "</ChorusID>");
        case Case::deep:
        {
            std::string open, close;
            for (int level = 2; level < tidewell::StateBlock::maximumDepth; ++level)
            {
                open += "<n>";
                close += "</n>";
            }
            return blockOf ("<ChorusID>" + param ("chorus_on", "1") + param ("chorus_depth", "5") + open + close
                            + param ("chorus_speed", "5") + param ("chorus_mix", "10") + param ("stereo_proc", "1")
                            + "</ChorusID>");
        }
    }
    return {};
}

} // namespace statecases
