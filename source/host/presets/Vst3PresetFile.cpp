#include "host/presets/Vst3PresetFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tidewell::vst3presets
{

namespace
{
// JUCE's VST3 wrapper: the classes' IDs are four 32-bit words, the first two
// fixed for the component, the last two the manufacturer and plug-in codes.
constexpr uint32_t componentWord1 = 0xABCDEF01;
constexpr uint32_t componentWord2 = 0x9182FAEB;

constexpr const char* privateDataMarker = "JUCEPrivateData";

void writeId (juce::MemoryOutputStream& out, const char* id) { out.write (id, 4); }
} // namespace

juce::String componentClassId (uint32_t manufacturerCode, uint32_t pluginCode)
{
    juce::String id;
    for (const auto word : { componentWord1, componentWord2, manufacturerCode, pluginCode })
        id << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();
    return id;
}

juce::String componentClassId()
{
    return componentClassId ((uint32_t) JucePlugin_ManufacturerCode, (uint32_t) JucePlugin_PluginCode);
}

juce::MemoryBlock componentState (const juce::MemoryBlock& stateBlock)
{
    // The wrapper's layout after the plug-in's own state: a zero int64, the
    // private tree as ValueTree writes it, that tree's size (int64), the marker.
    juce::MemoryOutputStream out;
    out.write (stateBlock.getData(), stateBlock.getSize());
    out.writeInt64 (0);
    const auto treeStart = out.getDataSize();
    juce::ValueTree privateData (privateDataMarker);
    privateData.setProperty ("Bypass", juce::var (false), nullptr);
    privateData.writeToStream (out);
    out.writeInt64 ((juce::int64) (out.getDataSize() - treeStart));
    out << privateDataMarker;
    return out.getMemoryBlock();
}

juce::MemoryBlock presetFile (const juce::String& classId, const juce::MemoryBlock& componentStateData)
{
    jassert (classId.length() == 32);

    juce::MemoryOutputStream out;
    writeId (out, "VST3");
    out.writeInt (formatVersion);
    out.write (classId.toRawUTF8(), 32);
    const auto listOffsetPosition = out.getPosition();
    out.writeInt64 (0); // the list's offset, written once the chunks are in

    const auto componentOffset = out.getPosition();
    out.write (componentStateData.getData(), componentStateData.getSize());
    const auto controllerOffset = out.getPosition();

    const auto listOffset = out.getPosition();
    writeId (out, "List");
    out.writeInt (2);
    writeId (out, "Comp");
    out.writeInt64 (componentOffset);
    out.writeInt64 ((juce::int64) componentStateData.getSize());
    writeId (out, "Cont");
    out.writeInt64 (controllerOffset);
    out.writeInt64 (0);

    auto file = out.getMemoryBlock();
    const auto offset = juce::ByteOrder::swapIfBigEndian ((juce::uint64) listOffset);
    file.copyFrom (&offset, (int) listOffsetPosition, sizeof (offset));
    return file;
}

juce::MemoryBlock presetFile (const FactoryPreset& preset)
{
    return presetFile (componentClassId(), componentState (preset.stateBlock()));
}

juce::String fileName (const FactoryPreset& preset) { return juce::String (preset.name) + ".vstpreset"; }

} // namespace tidewell::vst3presets
