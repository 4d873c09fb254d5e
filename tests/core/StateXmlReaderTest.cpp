#include "ReaderAgreement.h"

#include "core/StateBlock.h"

#include <gtest/gtest.h>

#include <string>

namespace StateBlock = tidewell::StateBlock;

namespace
{
std::string withValue (const std::string& value)
{
    return "<ChorusID><PARAM id=\"chorus_on\" value=\"" + value + "\"/></ChorusID>";
}
} // namespace

// Text the state's reader takes must be read the same by JUCE's reader, which
// defines what a block holds: a block restored here is saved again later, and
// must load wherever the product does.
TEST (StateXmlReader, ReadsWhatJucesReaderReadsTheSameWay)
{
    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] {
        { "a saved state", "<ChorusID><PARAM id=\"chorus_on\" value=\"1.00000000000000000000\"/>"
                           "<PARAM id=\"chorus_mix\" value=\"10.00000000000000000000\"/></ChorusID>" },
        { "every ASCII name character", "<_a:b-c.9 x_-.:1=\"\" Z=\"\"><q.r/></_a:b-c.9>" },
        { "longest hex reference", withValue ("&#x0010FFFF;") },
        { "longest decimal reference", withValue ("&#000001114111;") },
        { "reference to a control character", withValue ("a&#25;b&#x9;") },
        { "text beyond ASCII in values", withValue ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5") },
        { "processing instructions", "<?a?><?xml version=\"1.0\"?><ChorusID><?b c?> <a/>t<?d?></ChorusID>" },
        { "doctype with an internal subset", "<!DOCTYPE ChorusID [<!ELEMENT ChorusID ANY>]><ChorusID/>" },
        { "comments, CDATA and text", "<!----><ChorusID>t&amp;<!-- - --><![CDATA[<x>]]><a/>u</ChorusID><!-- -->" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto ours = StateBlock::parseXml (c.text);
        const auto theirs = juce::parseXML (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()));
        ASSERT_TRUE (ours.isValid());
        ASSERT_NE (theirs, nullptr);
        EXPECT_EQ (readeragreement::difference (ours, *theirs), "");
    }
}

// Text that JUCE's reader refuses or reads otherwise is no block here either.
TEST (StateXmlReader, RefusesWhatJucesReaderDoesNotReadTheSameWay)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool jucesReaderRefuses;
    };
    const Case cases[] {
        // Taken into a name by JUCE only where the locale calls it a letter.
        { "attribute name with a letter beyond ASCII", "<ChorusID><PARAM :\xdf\x96"
                                                       "d=\"1\"/></ChorusID>",
          false },
        { "element name with a letter beyond ASCII", "<ChorusID><P\xc3\xa9/></ChorusID>", false },
        { "root name beyond ASCII", "<\xc3\xa9/>", false },
        // JUCE reads the first 8 hex or 12 decimal digits, the rest as text.
        { "hex reference with nine digits", withValue ("&#x000000041;"), false },
        { "decimal reference with thirteen digits", withValue ("&#0000000000065;"), false },
        // "<?>" opens an instruction that JUCE never sees closed.
        { "'<?>' before the root", "<?><ChorusID/>", true },
        { "'<?>' inside the root", "<ChorusID><?></ChorusID>", true },
        // JUCE ends a doctype at the first balancing '>', quoted or not.
        { "quoted '>' in the doctype", "<!DOCTYPE ChorusID \"a>b\"><ChorusID/>", true },
        // JUCE's reader never returns on text after an instruction in an element.
        { "text after an instruction", "<ChorusID><?p?>x</ChorusID>", false },
        { "text after an instruction and a comment", "<ChorusID><?p?> <!--c--><?q?>x<a/></ChorusID>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (StateBlock::parseXml (c.text).isValid());

        if (c.jucesReaderRefuses)
        {
            EXPECT_EQ (juce::parseXML (juce::String::fromUTF8 (c.text.data(), (int) c.text.size())), nullptr);
        }
    }
}
