#include "core/StateBlock.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace tidewell
{

namespace
{
uint32_t readLittleEndian32 (const unsigned char* p) noexcept
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

void writeLittleEndian32 (juce::MemoryOutputStream& out, uint32_t v)
{
    const unsigned char bytes[4] { (unsigned char) v, (unsigned char) (v >> 8),
                                   (unsigned char) (v >> 16), (unsigned char) (v >> 24) };
    out.write (bytes, 4);
}

// The XML of `tree` as ValueTree::createXml writes it (properties as
// attributes, children as child elements, both in order), except that a
// property holding a double is written with formatDouble: the processor
// writes its values as doubles. No copy of the tree is made, and var's
// own text for a double, which is undefined for NaN, is never asked for.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::ValueTree& tree)
{
    auto root = std::make_unique<juce::XmlElement> (tree.getType());

    std::vector<std::pair<juce::ValueTree, juce::XmlElement*>> pending { { tree, root.get() } };
    while (! pending.empty())
    {
        const auto [node, element] = pending.back();
        pending.pop_back();

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            const auto& value = node.getProperty (name);
            if (value.isDouble())
                element->setAttribute (name, StateBlock::formatDouble ((double) value));
            else if (const auto* binary = value.getBinaryData())
                element->setAttribute (name, "base64:" + binary->toBase64Encoding());
            else
                element->setAttribute (name, value.toString());
        }

        for (const auto& child : node)
            pending.emplace_back (child, element->createNewChildElement (child.getType().toString()));
    }

    return root;
}
}

//==============================================================================
juce::String StateBlock::formatDouble (double value)
{
    // to_chars is locale-independent and exact, as printf's %.20f in the C
    // locale; the largest double has 309 integer digits.
    char text[400];
    const auto end = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, 20).ptr;
    return juce::String (text, (size_t) (end - text));
}

juce::String StateBlock::toXmlText (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    const auto xml = xmlOf (tree);

    juce::MemoryOutputStream out;
    xml->writeTo (out, juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return out.toUTF8();
}

void StateBlock::write (const juce::ValueTree& tree, juce::MemoryBlock& dest)
{
    const auto text = toXmlText (tree);
    // The count leaves out the terminator: "<A/>" gives length 4 and a block of 8 + 4 + 1 = 13
    // bytes.
    const auto bytes = text.getNumBytesAsUTF8();

    juce::MemoryBlock block;
    {
        // The stream must be gone before the block is moved, since its destructor trims the block
        // to the bytes written.
        juce::MemoryOutputStream out (block, false);
        writeLittleEndian32 (out, magicNumber);
        writeLittleEndian32 (out, (uint32_t) bytes);
        out.write (text.toRawUTF8(), bytes);
        out.writeByte (0);
    }
    dest = std::move (block);
}

juce::ValueTree StateBlock::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < headerSize + 1)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (readLittleEndian32 (bytes) != magicNumber)
        return {};

    // As a signed value, a field of 0x80000000 or more turns negative and is refused along with
    // zero.
    const auto length = (int32_t) readLittleEndian32 (bytes + 4);
    if (length <= 0)
        return {};

    // With 20 bytes of data and a length field of 50, this gives min (12, 50) = 12.
    const auto available = std::min (sizeInBytes - headerSize, length);
    const auto* textStart = reinterpret_cast<const char*> (bytes + headerSize);

    // The text ends at its first zero byte (the terminator when the length
    // field claims more than the text).
    const auto* zero = static_cast<const char*> (std::memchr (textStart, 0, (size_t) available));
    const auto textLength = zero != nullptr ? (size_t) (zero - textStart) : (size_t) available;

    return parseXml (std::string_view (textStart, textLength));
}

} // namespace tidewell
