#pragma once

#include "core/FactoryPresets.h"

#include <juce_core/juce_core.h>

namespace tidewell::lv2presets
{

// One LV2 plug-in (one bundle): its URI and its channel configuration.
struct Bundle
{
    juce::String pluginUri;
    int inputs = 0, outputs = 0;
};

// The factory presets that suit the bundle's configuration, in menu order.
std::vector<const FactoryPreset*> presetsFor (const Bundle& bundle);

// A preset's URI: the plug-in's URI, "/presets/", its slug.
juce::String presetUri (const Bundle& bundle, const FactoryPreset& preset);

// The manifest's part: each preset named as a pset:Preset of the plug-in,
// with its label, pointing at presets.ttl. Begins with `manifestMark`.
juce::String manifestEntries (const Bundle& bundle);
inline constexpr const char* manifestMark = "# Factory presets (source/core/FactoryPresets.cpp)";

// presets.ttl: each preset's label, one-line comment, its port values and
// its state, which is the preset's state block as JUCE's LV2 wrapper stores a
// state (one string property, the block in JUCE's base64 form).
juce::String presetsTurtle (const Bundle& bundle);

// The manifest with the presets' part in place of any earlier one: JUCE's
// helper writes the manifest anew when the binary is linked, the presets'
// part follows it.
juce::String withPresets (const juce::String& manifest, const Bundle& bundle);

} // namespace tidewell::lv2presets
