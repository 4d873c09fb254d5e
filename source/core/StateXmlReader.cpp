// The strict XML reader behind StateBlock::read.

#include "core/StateBlock.h"

#include <string>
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
            const auto lead = *p++;
            if (lead < 0x80)
                continue;

            int extra = 0;
            uint32_t code = 0, minimum = 0;
            if      (lead >= 0xc2 && lead <= 0xdf) { extra = 1; code = lead & 0x1fu; minimum = 0x80; }
            else if (lead >= 0xe0 && lead <= 0xef) { extra = 2; code = lead & 0x0fu; minimum = 0x800; }
            else if (lead >= 0xf0 && lead <= 0xf4) { extra = 3; code = lead & 0x07u; minimum = 0x10000; }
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

    juce::String fromUtf8 (std::string_view text)
    {
        // The whole text has been validated, and every piece ends on an ASCII
        // delimiter, so each piece is complete UTF-8.
        return juce::String::fromUTF8 (text.data(), (int) text.size());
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
            if (! isValidUtf8 (text))
                return {};

            if (! skipMisc (true))
                return {};

            auto root = readRootElement();
            if (! root.isValid())
                return {};

            if (! skipMisc (false) || pos != text.size())
                return {};

            return root;
        }

    private:
        std::string_view text;
        size_t pos = 0;

        char peek (size_t ahead = 0) const noexcept
        {
            return pos + ahead < text.size() ? text[pos + ahead] : '\0';
        }

        bool startsWith (std::string_view s) const noexcept
        {
            return text.substr (pos, s.size()) == s;
        }

        static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        static bool isNameStart (char c) noexcept
        {
            const auto u = (unsigned char) c;
            return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
        }

        static bool isNameChar (char c) noexcept
        {
            const auto u = (unsigned char) c;
            return isNameStart (c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
        }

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
            const auto found = text.find (terminator, pos);
            if (found == std::string_view::npos)
                return false;
            pos = found + terminator.size();
            return true;
        }

        bool skipDoctype() noexcept
        {
            pos += 9;   // "<!DOCTYPE"
            int depth = 1;
            char quote = '\0';

            while (pos < text.size())
            {
                const auto c = text[pos++];
                if (quote != '\0')
                {
                    if (c == quote)
                        quote = '\0';
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '<')
                {
                    ++depth;
                }
                else if (c == '>' && --depth == 0)
                {
                    return true;
                }
            }

            return false;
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
                    if (! skipPast ("?>"))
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
            if (! isNameStart (peek()))
                return false;

            const auto start = pos;
            while (pos < text.size() && isNameChar (text[pos]))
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

                uint32_t code = 0;
                int digits = 0;

                for (;; ++pos)
                {
                    const auto c = peek();
                    int digit = -1;
                    if (c >= '0' && c <= '9')                 digit = c - '0';
                    else if (hex && c >= 'a' && c <= 'f')     digit = c - 'a' + 10;
                    else if (hex && c >= 'A' && c <= 'F')     digit = c - 'A' + 10;

                    if (digit < 0)
                        break;

                    code = code * (hex ? 16u : 10u) + (uint32_t) digit;
                    if (code > 0x10ffff)
                        return false;
                    ++digits;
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

            if      (name == "amp")  out += '&';
            else if (name == "lt")   out += '<';
            else if (name == "gt")   out += '>';
            else if (name == "quot") out += '"';
            else if (name == "apos") out += '\'';
            else return false;

            return true;
        }

        // At '<' of a start tag. Sets `element`, its name and whether it closed itself.
        bool readStartTag (juce::ValueTree& element, std::string_view& name, bool& isEmpty)
        {
            ++pos;
            if (! readName (name))
                return false;

            element = juce::ValueTree (juce::Identifier (fromUtf8 (name)));

            for (;;)
            {
                const bool spaced = skipSpace();

                if (peek() == '/' && peek (1) == '>')
                {
                    pos += 2;
                    isEmpty = true;
                    return true;
                }

                if (peek() == '>')
                {
                    ++pos;
                    isEmpty = false;
                    return true;
                }

                std::string_view attributeName;
                if (! spaced || ! readName (attributeName))
                    return false;

                skipSpace();
                if (peek() != '=')
                    return false;
                ++pos;
                skipSpace();

                const auto quote = peek();
                if (quote != '"' && quote != '\'')
                    return false;
                ++pos;

                std::string value;
                for (;;)
                {
                    if (pos >= text.size())
                        return false;

                    const auto c = text[pos];
                    if (c == quote)
                    {
                        ++pos;
                        break;
                    }
                    if (c == '<')
                        return false;
                    if (c == '&')
                    {
                        if (! readReference (value))
                            return false;
                        continue;
                    }
                    value += c;
                    ++pos;
                }

                const juce::Identifier attribute (fromUtf8 (attributeName));
                if (element.hasProperty (attribute))
                    return false;   // an attribute given twice

                element.setProperty (attribute, fromUtf8 (value), nullptr);
            }
        }

        // Text between tags: dropped, but its references must be well-formed.
        bool skipCharacterData()
        {
            std::string ignored;
            while (pos < text.size() && text[pos] != '<')
            {
                if (text[pos] == '&')
                {
                    ignored.clear();
                    if (! readReference (ignored))
                        return false;
                }
                else
                {
                    ++pos;
                }
            }
            return true;
        }

        juce::ValueTree readRootElement()
        {
            struct Open
            {
                juce::ValueTree tree;
                std::string_view name;
            };

            if (peek() != '<')
                return {};

            juce::ValueTree root;
            std::string_view rootName;
            bool isEmpty = false;
            if (! readStartTag (root, rootName, isEmpty))
                return {};
            if (isEmpty)
                return root;

            std::vector<Open> open;
            open.push_back ({ root, rootName });

            while (! open.empty())
            {
                if (! skipCharacterData() || pos >= text.size())
                    return {};   // bad reference, or the input ends inside an element

                if (startsWith ("</"))
                {
                    pos += 2;
                    std::string_view name;
                    if (! readName (name) || name != open.back().name)
                        return {};
                    skipSpace();
                    if (peek() != '>')
                        return {};
                    ++pos;
                    open.pop_back();
                }
                else if (startsWith ("<!--"))
                {
                    pos += 4;
                    if (! skipPast ("-->"))
                        return {};
                }
                else if (startsWith ("<![CDATA["))
                {
                    pos += 9;
                    if (! skipPast ("]]>"))
                        return {};
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast ("?>"))
                        return {};
                }
                else
                {
                    juce::ValueTree child;
                    std::string_view name;
                    if (! readStartTag (child, name, isEmpty))
                        return {};

                    open.back().tree.appendChild (child, nullptr);

                    if (! isEmpty)
                    {
                        if ((int) open.size() >= StateBlock::maximumDepth)
                            return {};
                        open.push_back ({ child, name });
                    }
                }
            }

            return root;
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
