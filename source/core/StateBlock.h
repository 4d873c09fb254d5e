#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace tidewell
{

// The saved-state block that hosts keep in projects and presets:
//   offset 0      magic number 0x21324356, little-endian ("VC2!")
//   offset 4      length n of the XML text, little-endian
//   offset 8      n bytes of XML text, UTF-8, one line, no declaration
//   offset 8 + n  a zero byte
// Every saved project depends on this format; it must never change.
namespace StateBlock
{
    inline constexpr uint32_t magicNumber = 0x21324356;
    inline constexpr int headerSize = 8;

    // Deepest element nesting a block may have (the state itself needs 2).
    // Deeper text is refused: the tree code recurses once per level.
    inline constexpr int maximumDepth = 64;

    // A double as the state writes it: fixed point, exactly 20 decimals,
    // independent of the C locale ("10.00000000000000000000").
    juce::String formatDouble (double value);

    // The tree as one line of XML. Properties holding doubles are written with
    // formatDouble, text properties exactly as they are.
    juce::String toXmlText (const juce::ValueTree& tree);

    // Replaces dest's whole content with the block for `tree`.
    void write (const juce::ValueTree& tree, juce::MemoryBlock& dest);

    // The tree a block holds, or an invalid tree when it holds none: size below
    // 9, wrong magic number, length 0 or negative, text that is not
    // well-formed XML. A length beyond the data reads the bytes present. The
    // tree's type is the root tag as written, every attribute a text property,
    // every child element a child tree. Never reads outside [data, data + size).
    juce::ValueTree read (const void* data, int sizeInBytes);

    // The XML reader behind `read`, on text that ends at its first zero byte.
    juce::ValueTree parseXml (std::string_view text);
}

// Holds what the parameter state cannot: the children of a restored block
// that would re-attach a parameter if the state saw them (a second PARAM
// child for an ID, or a child of another type carrying a parameter's ID).
// They have no effect and are written back in place on every save.
// Host threads (save and restore); guarded by its own lock.
class SavedState
{
public:
    struct Parameter
    {
        const char* id;
        float defaultValue;   // in the parameter's own units
    };
    using ParameterList = std::vector<Parameter>;   // in creation order

    // The state tree of a fresh instance: the root, then one PARAM child per
    // parameter, in creation order, holding its default value.
    static juce::ValueTree initialTree (const juce::Identifier& type, const ParameterList& parameters);

    // The tree to hand to replaceState for a restored block: the root and its
    // children as written, minus the ones kept aside, with a PARAM child
    // appended for every parameter the block lacks (creation order, holding
    // the default, so the next save writes its value). Each parameter takes
    // its value from the first PARAM child with its ID. A value that reads as
    // not-a-number is replaced by 0. Call with getLock() held, together with
    // the replaceState.
    juce::ValueTree prepareRestore (const juce::ValueTree& restored, const ParameterList& parameters);

    // Writes the block for a copy of the parameter state (copyState), with the
    // children kept aside back in their places. Call with getLock() held.
    void save (const juce::ValueTree& stateCopy, juce::MemoryBlock& dest) const;

    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    juce::CriticalSection lock;
    std::vector<std::pair<int, juce::ValueTree>> keptAside;   // (index in the block, child)
};

} // namespace tidewell
