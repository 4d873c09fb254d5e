#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <string_view>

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

} // namespace tidewell
