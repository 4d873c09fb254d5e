#pragma once

#include "core/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace tidewell
{

// The named sounds shipped with the plug-in. Each is an ordinary saved-state
// block, so loading one is a state restore (setStateInformation) in every
// format; the plug-in's single unnamed program is not involved. The LV2
// presets, the VST3 preset files, the renderer's --preset and the editor's
// menu are all made from this one table.
struct FactoryPreset
{
    struct Value
    {
        const char* id; // a parameter ID (the parameter table's)
        float value;    // in the parameter's own units, on its 0.1 grid
    };

    // The channel configurations (inputs, outputs) a preset is meant for.
    enum Configuration : unsigned
    {
        monoToMono = 1u << 0,
        monoToStereo = 1u << 1,
        stereoToStereo = 1u << 2,
        anyConfiguration = monoToMono | monoToStereo | stereoToStereo
    };

    const char* name;                                // as players see it: "Wide Ensemble"
    const char* slug;                                // file and URI form of the name: "wide-ensemble"
    const char* description;                         // the sound in one line
    std::array<Value, parameterTable::count> values; // every parameter, in the table's order
    unsigned configurations;

    // The value for `id`; the parameter's default when the table has none.
    float valueOf (const char* id) const;

    // Whether the preset makes sense with these bus channel counts (a
    // widener needs a mono input and a stereo output).
    bool suits (int inputChannels, int outputChannels) const;

    // The saved-state block that sets every parameter to the preset's value:
    // byte for byte what the processor saves once it holds these values.
    juce::MemoryBlock stateBlock() const;
};

// Every factory preset, in menu order.
const std::vector<FactoryPreset>& factoryPresets();

// The preset with this name or slug (letter case ignored), or nullptr.
const FactoryPreset* findFactoryPreset (const juce::String& nameOrSlug);

} // namespace tidewell
