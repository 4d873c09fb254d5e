// The strict XML reader behind StateBlock::read.

#include "core/StateBlock.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tidewell
{

namespace
{
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8 (std::string_view text) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text.data());
    const auto* const end = p + text.size();

    while (p < end)
    {
        // Eight ASCII bytes at a time: nearly every text is all ASCII.
        uint64_t eight = 0;
        if (end - p >= 8 && (std::memcpy (&eight, p, 8), (eight & 0x8080808080808080u) == 0))
        {
            p += 8;
            continue;
        }

        const auto lead = *p++;
        if (lead < 0x80)
            continue;

        int extra = 0;
        uint32_t code = 0, minimum = 0;
        if (lead >= 0xc2 && lead <= 0xdf)
        {
            extra = 1;
            code = lead & 0x1fu;
            minimum = 0x80;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            code = lead & 0x0fu;
            minimum = 0x800;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            code = lead & 0x07u;
            minimum = 0x10000;
        }
        else return false;

        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i)
        {
            const auto next = *p++;
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3fu);
        }

        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }

    return true;
}

void appendUtf8 (std::string& out, uint32_t code)
{
    if (code < 0x80)
    {
        out += (char) code;
    }
    else if (code < 0x800)
    {
        out += (char) (0xc0 | (code >> 6));
        out += (char) (0x80 | (code & 0x3f));
    }
    else if (code < 0x10000)
    {
        out += (char) (0xe0 | (code >> 12));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (code >> 18));
        out += (char) (0x80 | ((code >> 12) & 0x3f));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
}

// The whole text has been validated, and every piece ends on an ASCII
// delimiter, so each piece is complete UTF-8.
juce::String fromUtf8 (std::string_view text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// Looked up in JUCE's pool in place: no string is made for a name it holds.
juce::Identifier identifierOf (std::string_view name)
{
    return { juce::CharPointer_UTF8 (name.data()), juce::CharPointer_UTF8 (name.data() + name.size()) };
}

//==========================================================================
// A small, strict XML reader. It accepts what XML 1.0 calls well-formed
// for the subset a state needs: declaration, processing instructions,
// comments and a DOCTYPE around the root; elements with attributes,
// character and the five predefined entity references, CDATA and text
// (the text is dropped: trees have no text). Unlike juce::XmlDocument it
// insists on matching end tags, refuses anything after the root element
// and cannot be led past the end of its input.
class XmlReader
{
public:
    explicit XmlReader (std::string_view textToRead) : text (textToRead) {}

    juce::ValueTree readDocument()
    {
        if (! isValidUtf8 (text) || ! skipMisc (true) || ! readRootElement()
            || ! skipMisc (false) || pos != text.size())
            return {};

        return buildTree();
    }

private:
    // An element as read; the trees are made only once the whole text
    // has proved well-formed (most refused texts then cost no tree).
    struct Attribute
    {
        std::string_view name;
        std::string_view text; // as written, when it holds no reference
        std::string decoded;   // otherwise: the value, references decoded
        bool hasReferences = false;

        std::string_view value() const noexcept { return hasReferences ? std::string_view (decoded) : text; }
    };

    struct Element
    {
        std::string_view name;
        std::vector<Attribute> attributes;
        int parent; // index in `elements`, -1 for the root
    };

    std::string_view text;
    size_t pos = 0;
    std::vector<Element> elements; // in document order: parents before children

    juce::ValueTree buildTree() const
    {
        std::vector<juce::ValueTree> trees;
        trees.reserve (elements.size());

        for (const auto& element : elements)
        {
            juce::ValueTree tree { identifierOf (element.name) };
            for (const auto& attribute : element.attributes)
                tree.setProperty (identifierOf (attribute.name), fromUtf8 (attribute.value()), nullptr);

            if (element.parent >= 0)
                trees[(size_t) element.parent].appendChild (tree, nullptr);
            trees.push_back (std::move (tree));
        }

        return trees.front();
    }

    char peek (size_t ahead = 0) const noexcept
    {
        return pos + ahead < text.size() ? text[pos + ahead] : '\0';
    }

    // The reader compares a few bytes at a time, with plain loops rather
    // than memcmp: memcmp's size checks cost more than such comparisons,
    // and far more where sanitizers intercept every call.
    static bool same (std::string_view a, std::string_view b) noexcept
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }

    bool startsAt (size_t at, std::string_view s) const noexcept
    {
        return at <= text.size() && same (text.substr (at, s.size()), s);
    }

    bool startsWith (std::string_view s) const noexcept { return startsAt (pos, s); }

    // The first `s` at or after `from`, or npos.
    size_t find (std::string_view s, size_t from) const noexcept
    {
        while (from < text.size())
        {
            const auto* hit = static_cast<const char*> (std::memchr (text.data() + from, s[0], text.size() - from));
            if (hit == nullptr)
                break;
            const auto at = (size_t) (hit - text.data());
            if (startsAt (at, s))
                return at;
            from = at + 1;
        }
        return std::string_view::npos;
    }

    // Character classes by table: one load a character where the reader
    // scans, instead of a chain of comparisons.
    enum : uint8_t
    {
        space = 1,
        nameStart = 2,
        nameChar = 4,
        valueStop = 8
    };

    static constexpr std::array<uint8_t, 256> characterClasses = [] {
        std::array<uint8_t, 256> classes {};
        for (const auto c : { ' ', '\t', '\n', '\r' })
            classes[(uint8_t) c] = space;
        // Names are ASCII only. juce::XmlDocument takes a character above
        // U+009F into a name when the C library's iswalnum says so, which
        // depends on the host's locale; a block naming anything with such a
        // character could be saved here and then refused by it.
        for (int c = 0; c < 256; ++c)
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':')
                classes[(size_t) c] = nameStart | nameChar;
        for (const auto c : { '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '.' })
            classes[(uint8_t) c] = nameChar;
        for (const auto c : { '"', '\'', '<', '&' })
            classes[(uint8_t) c] = valueStop;
        return classes;
    }();

    static bool is (char c, uint8_t characterClass) noexcept
    {
        return (characterClasses[(uint8_t) c] & characterClass) != 0;
    }

    static bool isSpace (char c) noexcept { return is (c, space); }

    bool skipSpace() noexcept
    {
        const auto start = pos;
        while (pos < text.size() && isSpace (text[pos]))
            ++pos;
        return pos != start;
    }

    // Skips up to and including `terminator`; false when it never comes.
    bool skipPast (std::string_view terminator) noexcept
    {
        const auto found = find (terminator, pos);
        if (found == std::string_view::npos)
            return false;
        pos = found + terminator.size();
        return true;
    }

    // Ends where juce::XmlDocument ends it: at the '>' that balances the
    // brackets, quoted or not, so that both readers go on from the same place.
    bool skipDoctype() noexcept
    {
        pos += 9; // "<!DOCTYPE"
        int depth = 1;

        while (pos < text.size())
        {
            const auto c = text[pos++];
            if (c == '<')
                ++depth;
            else if (c == '>' && --depth == 0)
                return true;
        }

        return false;
    }

    // At "<?": past the matching "?>", which cannot share the '?' ("<?>" is open).
    bool skipProcessingInstruction() noexcept
    {
        pos += 2;
        return skipPast ("?>");
    }

    // White space, comments and processing instructions; before the root
    // also the declaration and one DOCTYPE.
    bool skipMisc (bool beforeRoot) noexcept
    {
        bool doctypeSeen = false;

        for (;;)
        {
            skipSpace();

            if (startsWith ("<?"))
            {
                if (! skipProcessingInstruction())
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (beforeRoot && ! doctypeSeen && startsWith ("<!DOCTYPE"))
            {
                doctypeSeen = true;
                if (! skipDoctype())
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool readName (std::string_view& name) noexcept
    {
        if (! is (peek(), nameStart))
            return false;

        const auto start = pos;
        while (pos < text.size() && is (text[pos], nameChar))
            ++pos;
        name = text.substr (start, pos - start);
        return true;
    }

    // At '&': one entity or character reference, appended decoded.
    bool readReference (std::string& out)
    {
        ++pos;

        if (peek() == '#')
        {
            ++pos;
            const bool hex = peek() == 'x';
            if (hex)
                ++pos;

            // juce::XmlDocument reads at most 8 hex or 12 decimal digits
            // and goes on with the rest as text; refuse longer ones.
            const int maximumDigits = hex ? 8 : 12;
            uint32_t code = 0;
            int digits = 0;

            for (;; ++pos)
            {
                const auto c = peek();
                int digit = -1;
                if (c >= '0' && c <= '9') digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;

                if (digit < 0)
                    break;

                code = code * (hex ? 16u : 10u) + (uint32_t) digit;
                if (code > 0x10ffff || ++digits > maximumDigits)
                    return false;
            }

            // JUCE's writer escapes control characters as references
            // (&#25;), so any character but NUL and the surrogates is
            // taken here: every block we save must read back.
            const auto referenceable = code != 0 && ! (code >= 0xd800 && code <= 0xdfff);
            if (digits == 0 || peek() != ';' || ! referenceable)
                return false;

            ++pos;
            appendUtf8 (out, code);
            return true;
        }

        std::string_view name;
        if (! readName (name) || peek() != ';')
            return false;
        ++pos;

        if (same (name, "amp")) out += '&';
        else if (same (name, "lt")) out += '<';
        else if (same (name, "gt")) out += '>';
        else if (same (name, "quot")) out += '"';
        else if (same (name, "apos")) out += '\'';
        else return false;

        return true;
    }

    // At the opening quote: the value up to the matching quote, its
    // references decoded. No '<' may occur in it. A value without
    // references (nearly all) is kept as a view of the text.
    bool readQuotedValue (Attribute& attribute)
    {
        const auto quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        const auto start = ++pos;

        while (pos < text.size())
        {
            const auto c = text[pos];
            if (! is (c, valueStop))
            {
                if (attribute.hasReferences)
                    attribute.decoded += c;
                ++pos;
                continue;
            }
            if (c == quote)
            {
                attribute.text = text.substr (start, pos - start);
                ++pos;
                return true;
            }
            if (c == '<')
                return false;
            if (c == '&')
            {
                if (! attribute.hasReferences)
                {
                    attribute.hasReferences = true;
                    attribute.decoded.assign (text.substr (start, pos - start));
                }
                if (! readReference (attribute.decoded))
                    return false;
                continue;
            }
            if (attribute.hasReferences)
                attribute.decoded += c; // the other quote
            ++pos;
        }

        return false;
    }

    // At an attribute's name: name="value", added to `element`.
    bool readAttribute (Element& element)
    {
        std::string_view name;
        if (! readName (name))
            return false;

        skipSpace();
        if (peek() != '=')
            return false;
        ++pos;
        skipSpace();

        Attribute attribute;
        attribute.name = name;
        if (! readQuotedValue (attribute))
            return false;

        for (const auto& other : element.attributes)
            if (same (other.name, name))
                return false; // an attribute given twice

        element.attributes.push_back (std::move (attribute));
        return true;
    }

    // At '<' of a start tag: the element, appended to `elements`, and
    // whether it closed itself.
    bool readStartTag (int parent, bool& isEmpty)
    {
        ++pos;
        Element element { {}, {}, parent };
        if (! readName (element.name))
            return false;

        for (;;)
        {
            const bool spaced = skipSpace();

            if (peek() == '/' && peek (1) == '>')
            {
                pos += 2;
                isEmpty = true;
                break;
            }

            if (peek() == '>')
            {
                ++pos;
                isEmpty = false;
                break;
            }

            // Attributes are separated from the name and each other by white space.
            if (! spaced || ! readAttribute (element))
                return false;
        }

        elements.push_back (std::move (element));
        return true;
    }

    // Text between tags: dropped, but its references must be well-formed.
    bool skipCharacterData()
    {
        // No reference holds a '<', so none runs past `end`.
        const auto end = std::min (text.find ('<', pos), text.size());
        std::string ignored;
        for (auto reference = text.find ('&', pos); reference < end; reference = text.find ('&', pos))
        {
            pos = reference;
            ignored.clear();
            if (! readReference (ignored))
                return false;
        }
        pos = end;
        return true;
    }

    // After an instruction inside an element: whether text comes next,
    // past white space, comments and further instructions. On that,
    // juce::XmlDocument goes back to the instruction to read the text and
    // never gets past it, so such a block is refused here.
    bool textFollowsInstruction() const noexcept
    {
        auto ahead = pos;
        for (;;)
        {
            while (ahead < text.size() && isSpace (text[ahead]))
                ++ahead;

            const auto skipTo = [&] (size_t from, std::string_view terminator) {
                const auto found = find (terminator, ahead + from);
                return found == std::string_view::npos ? text.size() : found + terminator.size();
            };

            if (startsAt (ahead, "<!--"))
                ahead = skipTo (4, "-->");
            else if (startsAt (ahead, "<?"))
                ahead = skipTo (2, "?>");
            else
                return ahead < text.size() && text[ahead] != '<';
        }
    }

    // At "</": the end tag of the innermost open element.
    bool readEndTag (std::vector<int>& open)
    {
        pos += 2;
        std::string_view name;
        if (! readName (name) || ! same (name, elements[(size_t) open.back()].name))
            return false;
        skipSpace();
        if (peek() != '>')
            return false;
        ++pos;
        open.pop_back();
        return true;
    }

    // At '<' inside an element: a comment, CDATA, an instruction, an end
    // tag or a child element (which stays open unless it closed itself).
    bool readMarkup (std::vector<int>& open)
    {
        if (startsWith ("</"))
            return readEndTag (open);

        if (startsWith ("<!--"))
        {
            pos += 4;
            return skipPast ("-->");
        }

        if (startsWith ("<![CDATA["))
        {
            pos += 9;
            return skipPast ("]]>");
        }

        if (startsWith ("<?"))
            return skipProcessingInstruction() && ! textFollowsInstruction();

        bool isEmpty = false;
        if (! readStartTag (open.back(), isEmpty))
            return false;

        if (! isEmpty)
        {
            if ((int) open.size() >= StateBlock::maximumDepth)
                return false;
            open.push_back ((int) elements.size() - 1);
        }
        return true;
    }

    // The root element and everything inside it, into `elements`.
    bool readRootElement()
    {
        bool isEmpty = false;
        if (peek() != '<' || ! readStartTag (-1, isEmpty))
            return false;
        if (isEmpty)
            return true;

        // Elements are read without recursion: the nesting of a block
        // costs no stack.
        std::vector<int> open { 0 };

        while (! open.empty())
        {
            // A bad reference, the input ending inside an element, or bad markup.
            if (! skipCharacterData() || pos >= text.size() || ! readMarkup (open))
                return false;
        }

        return true;
    }
};
}

juce::ValueTree StateBlock::parseXml (std::string_view text)
{
    const auto zero = text.find ('\0');
    if (zero != std::string_view::npos)
        text = text.substr (0, zero);

    return XmlReader (text).readDocument();
}

} // namespace tidewell
