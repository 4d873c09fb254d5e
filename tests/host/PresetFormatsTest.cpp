// The writers of the presets' format files, on their own: what a host reads
// of them is proven in the hosted tests (Lv2PresetsTest, Vst3PresetsTest,
// ArdourPresetsTest); these pin what those cannot see.

#include "core/FactoryPresets.h"
#include "host/presets/Lv2PresetTurtle.h"
#include "host/presets/Vst3PresetFile.h"

#include <gtest/gtest.h>

namespace lv2 = tidewell::lv2presets;
namespace vst3 = tidewell::vst3presets;

namespace
{
const lv2::Bundle stereo { "https://example.com/p", 2, 2 };
const lv2::Bundle monoToStereo { "https://example.com/p/m2s", 1, 2 };

juce::int64 int64At (const juce::MemoryBlock& b, size_t at)
{
    juce::int64 v = 0;
    std::memcpy (&v, static_cast<const char*> (b.getData()) + at, sizeof v);
    return (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) v);
}

juce::String idAt (const juce::MemoryBlock& b, size_t at)
{
    return juce::String (static_cast<const char*> (b.getData()) + at, 4);
}
} // namespace

// JUCE's helper writes the manifest anew on every link; the presets' part is
// added after it, replaced (not repeated) when the writer runs again, and
// lists only the presets meant for the bundle.
TEST (Lv2PresetTurtle, ManifestPartIsReplacedNotRepeated)
{
    const juce::String juceManifest = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n\n<https://example.com/p>\n\ta lv2:Plugin .\n";
    const auto once = lv2::withPresets (juceManifest, stereo);
    EXPECT_TRUE (once.startsWith (juceManifest));
    EXPECT_EQ (lv2::withPresets (once, stereo), once);
    EXPECT_EQ (lv2::withPresets (once, monoToStereo), lv2::withPresets (juceManifest, monoToStereo));

    for (const auto& preset : tidewell::factoryPresets())
    {
        const auto entry = "<" + lv2::presetUri (stereo, preset) + ">";
        EXPECT_EQ (once.contains (entry), preset.suits (2, 2)) << preset.name;
    }
}

// Each preset's state is its state block in JUCE's base64 form, under the key
// JUCE's LV2 wrapper restores from.
TEST (Lv2PresetTurtle, StateIsThePresetsBlock)
{
    const auto turtle = lv2::presetsTurtle (monoToStereo);
    for (const auto* preset : lv2::presetsFor (monoToStereo))
    {
        SCOPED_TRACE (preset->name);
        const auto subject = turtle.fromFirstOccurrenceOf ("<" + lv2::presetUri (monoToStereo, *preset) + ">", false, false);
        ASSERT_TRUE (subject.isNotEmpty());
        const auto state = subject.fromFirstOccurrenceOf ("<https://example.com/p/m2s:StateString> \"", false, false)
                               .upToFirstOccurrenceOf ("\"", false, false);
        juce::MemoryBlock block;
        ASSERT_TRUE (block.fromBase64Encoding (state));
        EXPECT_EQ (block, preset->stateBlock());
        EXPECT_TRUE (subject.upToFirstOccurrenceOf (" .\n", false, false).contains ("rdfs:label \"" + juce::String (preset->name) + "\""));
    }
}

// The file's layout: header with the class ID, the component state as its
// one data chunk, an empty controller chunk, the list at the offset the
// header names. The component state ends with JUCE's private-data trailer.
TEST (Vst3PresetFile, LayoutAndComponentState)
{
    // "Vrlt" and "Vtd1" as four-character codes.
    EXPECT_EQ (vst3::componentClassId (0x56726c74, 0x56746431), "ABCDEF019182FAEB56726C7456746431");
    EXPECT_EQ (vst3::componentClassId(), "ABCDEF019182FAEB56726C7456746431");
    EXPECT_EQ (vst3::componentClassId (0, 0x1), "ABCDEF019182FAEB0000000000000001");

    const auto& preset = tidewell::factoryPresets().front();
    const auto block = preset.stateBlock();
    const auto comp = vst3::componentState (block);
    ASSERT_GT (comp.getSize(), block.getSize());
    EXPECT_EQ (std::memcmp (comp.getData(), block.getData(), block.getSize()), 0);
    const juce::String marker = "JUCEPrivateData";
    const auto end = comp.getSize();
    EXPECT_EQ (juce::String (static_cast<const char*> (comp.getData()) + end - 15, 15), marker);
    const auto treeSize = int64At (comp, end - 15 - 8);
    EXPECT_EQ ((size_t) treeSize, end - 15 - 8 - 8 - block.getSize());
    EXPECT_EQ (int64At (comp, block.getSize()), 0);

    const auto file = vst3::presetFile ("ABCDEF019182FAEB56726C7456746431", comp);
    EXPECT_EQ (idAt (file, 0), "VST3");
    EXPECT_EQ (juce::String (static_cast<const char*> (file.getData()) + 8, 32), "ABCDEF019182FAEB56726C7456746431");
    const auto list = (size_t) int64At (file, 40);
    ASSERT_EQ (list + 4 + 4 + 2 * 20, file.getSize());
    EXPECT_EQ (idAt (file, list), "List");
    EXPECT_EQ (idAt (file, list + 8), "Comp");
    EXPECT_EQ (int64At (file, list + 12), 48);
    EXPECT_EQ ((size_t) int64At (file, list + 20), comp.getSize());
    EXPECT_EQ (std::memcmp (static_cast<const char*> (file.getData()) + 48, comp.getData(), comp.getSize()), 0);
    EXPECT_EQ (idAt (file, list + 28), "Cont");
    EXPECT_EQ ((size_t) int64At (file, list + 32), 48 + comp.getSize());
    EXPECT_EQ (int64At (file, list + 40), 0);

    EXPECT_EQ (vst3::fileName (preset), juce::String (preset.name) + ".vstpreset");
}
