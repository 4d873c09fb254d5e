#pragma once

#include "core/FactoryPresets.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tidewell::vst3presets
{

// A .vstpreset file, as VST3 hosts read presets from their preset folders:
//   header   "VST3", version 1 (int32), the component's class ID as 32 ASCII
//            hex digits, the chunk list's offset (int64)
//   data     the chunks' bytes, one after the other
//   list     "List", the number of entries (int32), then per entry its ID
//            (4 characters), offset and size (int64 each)
// All integers little-endian. The chunks are "Comp", the component state,
// and "Cont", the controller state.
inline constexpr int32_t formatVersion = 1;

// The class ID of the component JUCE's VST3 wrapper registers for the given
// manufacturer and plug-in codes (four-character codes), as 32 hex digits.
juce::String componentClassId (uint32_t manufacturerCode, uint32_t pluginCode);

// The plug-in's own class ID (the codes it is built with).
juce::String componentClassId();

// What JUCE's VST3 wrapper writes as component state for a state block: the
// block, then its private data (the wrapper's bypass switch, off), its size
// and its marker. Hosts hand this to the component's setState.
juce::MemoryBlock componentState (const juce::MemoryBlock& stateBlock);

// The .vstpreset file: the component state as "Comp", an empty "Cont" (JUCE's
// controller keeps no state of its own; the controller learns the values
// from the component state).
juce::MemoryBlock presetFile (const juce::String& classId, const juce::MemoryBlock& componentStateData);

// The file for a factory preset, and the name hosts list it by.
juce::MemoryBlock presetFile (const FactoryPreset& preset);
juce::String fileName (const FactoryPreset& preset); // "Wide Ensemble.vstpreset"

} // namespace tidewell::vst3presets
