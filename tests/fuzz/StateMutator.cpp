#include "StateMutator.h"

#include "core/ParameterIds.h"
#include "core/StateBlock.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Defined by the libFuzzer runtime, which has no header for it, so it is declared by hand and
// resolves only when linked with the engine.
extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);

namespace statemutator
{

namespace
{
using Rng = std::minstd_rand;

// Zero is answered without a draw, which avoids a division by zero; otherwise the result lies in
// [0, n). The slight bias of the remainder does not matter here.
size_t below (Rng& rng, size_t n) { return n == 0 ? 0 : (size_t) rng() % n; }
// True about once in n draws: oneIn (rng, 4) holds when the remainder is 0 out of 0 to 3.
bool oneIn (Rng& rng, size_t n) { return below (rng, n) == 0; }

// The array length is deduced, so a table can grow without a count to update. The reference points
// into the table itself.
template <typename T, size_t N>
const T& pick (Rng& rng, const T (&items)[N]) { return items[below (rng, N)]; }

// Number texts a host, an old version or a damaged file might hold: limits of
// float and double, exponents JUCE's reader overflows on, forms std::from_chars
// and juce::String read differently, digits beyond ASCII.
const char* const oddNumbers[] {
    "0",
    "-0",
    "1",
    "10",
    "10.00000000000000000001",
    "9.99999999999999999999",
    "0.49999999999999999999",
    "0.50000000000000000001",
    "5e-1",
    "1e1",
    "1E+1",
    "1e9999999999",
    "-1e9999999999",
    "5e-99999999999",
    "1e308",
    "1e309",
    "-1e309",
    "4.9e-324",
    "1e-45",
    "1.4e-45",
    "3.4028235e38",
    "3.4028236e38",
    "nan",
    "NaN",
    "-nan",
    "inf",
    "-inf",
    "Infinity",
    "0x1p3",
    "0x10",
    " 5",
    "5 ",
    "\t5",
    "+5",
    ".5",
    "5.",
    ".",
    "-",
    "+",
    "e5",
    "1e",
    "1e+",
    "1,5",
    "1_0",
    "\xef\xbc\x91",
    "\xd9\xa1",
    "",
    "00000000000000000000000000000001",
    "99999999999999999999999999999999",
    "0.30000000000000004",
    "3.7",
    "-5",
    "11",
};

// Well-formed and broken references, at and beyond every limit either reader has.
const char* const references[] {
    "&amp;",
    "&lt;",
    "&gt;",
    "&quot;",
    "&apos;",
    "&AMP;",
    "&#0;",
    "&#9;",
    "&#25;",
    "&#x19;",
    "&#127;",
    "&#xA0;",
    "&#xD7FF;",
    "&#xD800;",
    "&#xDFFF;",
    "&#xFFFE;",
    "&#x10000;",
    "&#x10FFFF;",
    "&#x110000;",
    "&#1114111;",
    "&#1114112;",
    "&#x0010FFFF;",
    "&#x000000041;",
    "&#000001114111;",
    "&#0000000000065;",
    "&#X41;",
    "&#x;",
    "&#;",
    "&#65",
    "&zero;",
    "&",
    "&#-1;",
};

// The first two are the names defaultText() writes, so adding one to such a child gives it a
// duplicate attribute.
const char* const attributeNames[] { "id", "value", "ID", "Value", "x", ":", "a-b", "_", "a.b", "id:x" };

const char* const misc[] {
    "<!-- c -->",
    "<?pi x?>",
    "<?>",
    "<![CDATA[<x>]]>",
    " ",
    "\n",
    "\r\n",
    "\t",
    "text",
    "&amp;",
    "<!DOCTYPE ChorusID>",
    "<!DOCTYPE ChorusID [<!ENTITY e \"v\">]>",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
};

// A well-formed state with one PARAM for each known ID, so that even an empty or foreign input
// gives the edits children and values to work on.
std::string defaultText()
{
    std::string text = std::string ("<") + tidewell::stateTreeType + ">";
    for (auto* id : tidewell::ParameterIds::all)
        text += std::string ("<PARAM id=\"") + id + "\" value=\"1.00000000000000000000\"/>";
    return text + "</" + tidewell::stateTreeType + ">";
}

// ASCII only and independent of the locale. Since '/', '!' and '?' fail the test, childSpans()
// passes over closing tags, comments and instructions.
bool isNameStart (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }

struct Span
{
    size_t begin, end; // [begin, end)
};

// Self-closing elements: "<name ... />".
std::vector<Span> childSpans (const std::string& t)
{
    std::vector<Span> spans;
    for (size_t i = 0; i + 1 < t.size(); ++i)
    {
        if (t[i] != '<' || ! isNameStart (t[i + 1]))
            continue;
        // Quotes are not considered, so a '>' inside an attribute value ends the search as well.
        const auto close = t.find ('>', i);
        // With no '>' left after this point, no later element can be closed either.
        if (close == std::string::npos)
            break;
        // The character after '<' is a name character, so close is at least i + 2 and close - 1
        // stays inside the element.
        if (t[close - 1] == '/')
            spans.push_back ({ i, close + 1 });
    }
    return spans;
}

// Places where an element may go: after any '>'.
std::vector<size_t> insertionPoints (const std::string& t)
{
    std::vector<size_t> points;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == '>')
            points.push_back (i + 1);
    // Keeps the list from being empty, so callers may index it without a check; a text without any
    // '>' offers its end.
    if (points.empty())
        points.push_back (t.size());
    return points;
}

// Attribute values: the text between `="` and the next quote.
std::vector<Span> valueSpans (const std::string& t)
{
    std::vector<Span> spans;
    for (size_t i = 0; i + 1 < t.size(); ++i)
    {
        if (t[i] != '=' || (t[i + 1] != '"' && t[i + 1] != '\''))
            continue;
        // Searches for the same kind of quote that opened the value, so an apostrophe inside
        // double quotes does not end it. In id="a" the '=' is at 2, and the span is [4, 5).
        const auto end = t.find (t[i + 1], i + 2);
        if (end == std::string::npos)
            break;
        spans.push_back ({ i + 2, end });
        // Resumes after the closing quote, so an '=' inside the value starts no span. An empty
        // value still gives a span, with begin equal to end.
        i = end;
    }
    return spans;
}

// Tag names and attribute names.
std::vector<Span> nameSpans (const std::string& t)
{
    std::vector<Span> spans;
    for (size_t i = 0; i < t.size(); ++i)
    {
        // In "</a>" the '<' yields no name because '/' follows; the '/' then does. Opening and
        // closing names are thus separate spans, and changing the case of one can leave the pair
        // unmatched.
        const bool tag = t[i] == '<' || (t[i] == '/' && i > 0 && t[i - 1] == '<');
        // A space in text or inside a value counts too, so the word after it may be picked as a
        // name.
        const bool attribute = t[i] == ' ';
        if (! tag && ! attribute)
            continue;
        auto end = i + 1;
        while (end < t.size() && (isNameStart (t[end]) || (t[end] >= '0' && t[end] <= '9') || t[end] == '-' || t[end] == '.'))
            ++end;
        if (end > i + 1)
            spans.push_back ({ i + 1, end });
    }
    return spans;
}

std::string randomNumber (Rng& rng)
{
    std::string s;
    if (oneIn (rng, 3))
        s += oneIn (rng, 2) ? '-' : '+';
    // The count is drawn once, from 0 to most inclusive, so a part may have no digits at all.
    auto digits = [&] (size_t most) {
        for (size_t n = below (rng, most + 1); n > 0; --n)
            s += (char) ('0' + below (rng, 10));
    };
    // Since each part may be empty, results such as "-", "." or "e+" occur alongside proper
    // numbers, as does the empty string.
    digits (25);
    if (oneIn (rng, 2))
    {
        s += '.';
        digits (25);
    }
    if (oneIn (rng, 3))
    {
        s += oneIn (rng, 2) ? 'e' : 'E';
        if (oneIn (rng, 2))
            s += oneIn (rng, 2) ? '-' : '+';
        // Twelve digits can exceed a 32-bit exponent.
        digits (12);
    }
    return s;
}

std::string randomReference (Rng& rng)
{
    if (oneIn (rng, 2))
        return pick (rng, references);

    // Bounds where UTF-8 grows by a byte, the end of Unicode, and one beyond it. Picking the bound
    // first gives low codes a real chance: drawn from the largest range alone, a code below 0x20
    // would come up about once in 524288 times.
    const uint32_t limits[] { 0x20, 0x80, 0x800, 0x10000, 0x110000, 0x1000000 };
    const auto code = (uint32_t) below (rng, pick (rng, limits));
    return oneIn (rng, 2) ? "&#" + std::to_string (code) + ";" : "&#x" + [&] {
        char hex[16];
        // A code below 0x1000000 has at most six hex digits, so the buffer holds it with room to
        // spare.
        std::snprintf (hex, sizeof (hex), "%X", code);
        return std::string (hex);
    }() + ";";
}

std::string parameterIdLike (Rng& rng)
{
    std::string id = tidewell::ParameterIds::all[below (rng, tidewell::ParameterIds::all.size())];
    // A quarter become upper case; of the rest one in eight is replaced, so 21 in 32 stay as they
    // are.
    if (oneIn (rng, 4))
        for (auto& c : id)
            c = (char) std::toupper ((unsigned char) c);
    else if (oneIn (rng, 8))
        id = oneIn (rng, 2) ? "unknown" : "";
    return id;
}

void changeCase (std::string& t, Span s, Rng& rng)
{
    // 0 makes the span upper case, 1 lower case, and 2 decides for each character.
    const auto how = below (rng, 3);
    for (auto i = s.begin; i < s.end; ++i)
    {
        // The cast matters: std::toupper and std::tolower are undefined for negative values, which
        // a plain char may hold for bytes beyond ASCII.
        const auto c = (unsigned char) t[i];
        const bool upper = how == 0 || (how == 2 && oneIn (rng, 2));
        t[i] = (char) (upper ? std::toupper (c) : std::tolower (c));
    }
}

// Wraps [at, end) in nested elements: one time in four so that it sits at the
// depth limit, or one level either side of it, otherwise a few levels deep.
// Freeing a nested tree costs JUCE the square of its depth, so inputs nested
// at the limit, taken as often as the rest, were most of the target's time.
// At the limit the elements have the shortest name, so that the nesting fits
// the target's length cap beside a whole state.
void nestAtLimit (std::string& t, size_t at, size_t end, Rng& rng)
{
    const bool atLimit = oneIn (rng, 4);
    const auto levels = atLimit ? (size_t) tidewell::StateBlock::maximumDepth - 2 + below (rng, 3) - 1
                                : 1 + below (rng, 8);
    const std::string name = atLimit || oneIn (rng, 2) ? "n" : "PARAM";
    std::string open, close;
    for (size_t i = 0; i < levels; ++i)
    {
        open += "<" + name + ">";
        close += "</" + name + ">";
    }
    t.insert (end, close);
    t.insert (at, open);
}

bool mutateText (std::string& t, Rng& rng, size_t maxSize)
{
    const auto children = childSpans (t);
    const auto values = valueSpans (t);
    const auto points = insertionPoints (t);

    switch (below (rng, 12))
    {
        case 0: // libFuzzer's byte mutations (with the dictionary) on the text alone
        {
            std::vector<uint8_t> bytes (t.begin(), t.end());
            bytes.resize (std::max<size_t> (t.size() * 2, 64));
            const auto n = LLVMFuzzerMutate (bytes.data(), t.size(), std::max (t.size(), std::min (bytes.size(), maxSize)));
            t.assign (bytes.begin(), bytes.begin() + (long) n);
            return true;
        }
        case 1: // a child twice
        {
            if (children.empty())
                return false;
            const auto s = children[below (rng, children.size())];
            t.insert (points[below (rng, points.size())], t.substr (s.begin, s.end - s.begin));
            return true;
        }
        case 2: // a child missing
        {
            if (children.empty())
                return false;
            const auto s = children[below (rng, children.size())];
            t.erase (s.begin, s.end - s.begin);
            return true;
        }
        case 3: // two children swapped
        {
            if (children.size() < 2)
                return false;
            auto a = children[below (rng, children.size())], b = children[below (rng, children.size())];
            if (a.begin == b.begin)
                return false;
            if (b.begin < a.begin)
                std::swap (a, b);
            const auto first = t.substr (a.begin, a.end - a.begin), second = t.substr (b.begin, b.end - b.begin);
            t = t.substr (0, a.begin) + second + t.substr (a.end, b.begin - a.end) + first + t.substr (b.end);
            return true;
        }
        case 4: // a name in other letter case
        {
            const auto names = nameSpans (t);
            if (names.empty())
                return false;
            changeCase (t, names[below (rng, names.size())], rng);
            return true;
        }
        case 5: // an odd number
        case 6:
        {
            if (values.empty())
                return false;
            const auto s = values[below (rng, values.size())];
            t.replace (s.begin, s.end - s.begin, oneIn (rng, 2) ? std::string (pick (rng, oddNumbers)) : randomNumber (rng));
            return true;
        }
        case 7: // another or an unknown parameter ID
        {
            if (values.empty())
                return false;
            const auto s = values[below (rng, values.size())];
            t.replace (s.begin, s.end - s.begin, parameterIdLike (rng));
            return true;
        }
        case 8: // a character reference inside a value
        {
            if (values.empty())
                return false;
            const auto s = values[below (rng, values.size())];
            t.insert (s.begin + below (rng, s.end - s.begin + 1), randomReference (rng));
            return true;
        }
        case 9: // nesting at the limit, around a child or empty
        {
            if (! children.empty() && oneIn (rng, 2))
            {
                const auto s = children[below (rng, children.size())];
                nestAtLimit (t, s.begin, s.end, rng);
            }
            else
            {
                const auto at = points[below (rng, points.size())];
                nestAtLimit (t, at, at, rng);
            }
            return true;
        }
        case 10: // an attribute more, maybe one the tag has already
        {
            if (children.empty())
                return false;
            const auto s = children[below (rng, children.size())];
            const auto value = oneIn (rng, 2) ? parameterIdLike (rng) : std::string (pick (rng, oddNumbers));
            t.insert (s.end - 2, std::string (" ") + pick (rng, attributeNames) + "=\"" + value + "\"");
            return true;
        }
        default: // a comment, instruction, CDATA, white space or text somewhere
        {
            const auto at = oneIn (rng, 4) ? 0 : points[below (rng, points.size())];
            t.insert (at, pick (rng, misc));
            return true;
        }
    }
}

// The text of a block, or the default state's text when the bytes hold no block.
std::string textOfBlock (const uint8_t* data, size_t size)
{
    if (size < (size_t) tidewell::StateBlock::headerSize)
        return defaultText();

    uint32_t magic = 0, length = 0;
    for (int b = 0; b < 4; ++b)
    {
        // Assembled least significant byte first, so neither alignment nor the machine's byte
        // order matters.
        magic |= (uint32_t) data[b] << (8 * b);
        length |= (uint32_t) data[4 + b] << (8 * b);
    }
    if (magic != tidewell::StateBlock::magicNumber)
        return defaultText();

    // The length field may claim more than there is: 20 bytes claiming 100 give 12 bytes of text.
    const auto available = std::min<size_t> (size - 8, length);
    const auto* text = reinterpret_cast<const char*> (data + 8);
    // The text ends at the first zero byte, or at the available length when there is none.
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    return std::string (text, zero != nullptr ? (size_t) (zero - text) : available);
}
} // namespace

size_t mutate (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    Rng rng (seed);
    if (maxSize < 9 || oneIn (rng, 32))
        return LLVMFuzzerMutate (data, size, maxSize);

    auto text = textOfBlock (data, size);
    for (auto n = 1 + below (rng, 3); n > 0; --n)
        mutateText (text, rng, maxSize - 9);
    text.resize (std::min (text.size(), maxSize - 9));

    // Mostly the length of the text; now and then one that claims more or
    // less, or a block without its zero byte.
    auto length = (uint32_t) text.size();
    bool terminator = true;
    if (oneIn (rng, 16))
    {
        switch (below (rng, 3))
        {
            case 0: length += (uint32_t) below (rng, 1000) + 1; break;
            case 1: length = length > 0 ? length - 1 : 0; break;
            default: terminator = false; break;
        }
    }

    const uint32_t header[2] { tidewell::StateBlock::magicNumber, length };
    for (int word = 0; word < 2; ++word)
        for (int b = 0; b < 4; ++b)
            data[word * 4 + b] = (uint8_t) (header[word] >> (8 * b));
    std::memcpy (data + 8, text.data(), text.size());
    size_t total = 8 + text.size();
    if (terminator)
        data[total++] = 0;
    return total;
}

} // namespace statemutator
