/*
 * Checks how the processor's state is saved and restored as a binary block: an eight-byte header
 * of magic number and text length, XML text, and a zero byte. Helpers build such blocks by hand,
 * valid or damaged, and pass them through setStateInformation and getStateInformation. The tests
 * then compare parameter values, notifications, the saved bytes and the engine's controls. Because
 * a restore refreshes the engine even when no value changes, several tests first overwrite the
 * engine's state so that the refresh can be seen. The StateFormat tests call the number
 * formatting, the writer and the reader directly, without a processor.
 */
#include "BridgeHarness.h"

#include "core/ControlLaws.h"
#include "core/StateBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace bridgetest;
namespace StateBlock = tidewell::StateBlock;

namespace
{
// What a fresh instance must save: every project ever saved has this form.
const std::string defaultText =
    "<ChorusID>"
    "<PARAM id=\"chorus_on\" value=\"1.00000000000000000000\"/>"
    "<PARAM id=\"chorus_depth\" value=\"0.00000000000000000000\"/>"
    "<PARAM id=\"chorus_speed\" value=\"0.00000000000000000000\"/>"
    "<PARAM id=\"chorus_mix\" value=\"10.00000000000000000000\"/>"
    "<PARAM id=\"stereo_proc\" value=\"1.00000000000000000000\"/>"
    "</ChorusID>";

std::vector<uint8_t> le32 (uint32_t v)
{
    // Shifts give the same bytes on any host: 301, or 0x12d, becomes 2d 01 00 00.
    return { (uint8_t) v, (uint8_t) (v >> 8), (uint8_t) (v >> 16), (uint8_t) (v >> 24) };
}

// A block around `text`: magic, length field (the text's length unless
// given), the text and the zero byte (unless left out).
std::vector<uint8_t> blockOf (const std::string& text,
                              std::optional<uint32_t> lengthField = {},
                              uint32_t magic = StateBlock::magicNumber,
                              bool terminator = true)
{
    std::vector<uint8_t> bytes = le32 (magic);
    // The length field can be set apart from the real text size, which lets a test claim more or
    // less text than there is. By default it leaves out the zero byte.
    const auto length = le32 (lengthField.value_or ((uint32_t) text.size()));
    bytes.insert (bytes.end(), length.begin(), length.end());
    bytes.insert (bytes.end(), text.begin(), text.end());
    if (terminator)
        bytes.push_back (0);
    return bytes;
}

std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return { p, p + block.getSize() };
}

std::vector<uint8_t> save (Processor& p)
{
    juce::MemoryBlock block;
    block.append ("stale", 5); // the save replaces the whole content
    p.getStateInformation (block);
    return bytesOf (block);
}

std::string textOf (const std::vector<uint8_t>& block)
{
    // Nine bytes are the least a block can have: eight of header and the closing zero. The marker
    // text is returned in place of an exception, so a failing test can still print it.
    if (block.size() < 9)
        return "<short block>";
    // Drops the last byte without looking at it, so a block built without its zero byte would lose
    // the final character of its text here.
    return std::string (block.begin() + 8, block.end() - 1);
}

void restore (Processor& p, const std::vector<uint8_t>& bytes)
{
    // An exactly sized heap copy, so a sanitizer sees any read past the end.
    std::unique_ptr<uint8_t[]> copy (bytes.empty() ? nullptr : new uint8_t[bytes.size()]);
    if (! bytes.empty())
        std::memcpy (copy.get(), bytes.data(), bytes.size());
    p.setStateInformation (copy.get(), (int) bytes.size());
}

std::string paramText (const char* id, const char* value)
{
    // Nothing is escaped, so ids and values must already be valid inside a quoted XML attribute.
    return std::string ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

std::string stateText (const char* on, const char* depth, const char* speed, const char* mix, const char* stereo,
                       const char* root = "ChorusID")
{
    return std::string ("<") + root + ">" + paramText ("chorus_on", on) + paramText ("chorus_depth", depth)
           + paramText ("chorus_speed", speed) + paramText ("chorus_mix", mix)
           + paramText ("stereo_proc", stereo) + "</" + root + ">";
}

// The five parameters in plain units, in the order they have in the default text. It serves as
// expected value, as snapshot and as a way to set a processor.
struct Values
{
    float on, depth, speed, mix, stereo;

    static Values of (const Processor& p)
    {
        return { plain (p, Ids::chorusOn), plain (p, Ids::chorusDepth), plain (p, Ids::chorusSpeed),
                 plain (p, Ids::chorusMix), plain (p, Ids::stereoProc) };
    }

    void applyTo (Processor& p) const
    {
        setPlain (p, Ids::chorusOn, on);
        setPlain (p, Ids::chorusDepth, depth);
        setPlain (p, Ids::chorusSpeed, speed);
        setPlain (p, Ids::chorusMix, mix);
        setPlain (p, Ids::stereoProc, stereo);
    }

    bool operator== (const Values& o) const
    {
        // Exact comparison is intended: a restore must bring back the same float, not a near one.
        // A NaN in any field makes two sets unequal.
        return on == o.on && depth == o.depth && speed == o.speed && mix == o.mix && stereo == o.stereo;
    }
};

// Lets gtest print the values when a comparison fails.
std::ostream& operator<< (std::ostream& out, const Values& v)
{
    return out << "{" << v.on << ", " << v.depth << ", " << v.speed << ", " << v.mix << ", " << v.stereo << "}";
}

// Counts parameter notifications per ID and host notifications per index.
struct NotificationCounter : juce::AudioProcessorValueTreeState::Listener, juce::AudioProcessorListener
{
    // Registers with both sides, so the processor must outlive the counter. Tests create it after
    // their own set-up changes, so the counts hold just what the restore causes.
    explicit NotificationCounter (Processor& p) : processor (p)
    {
        for (auto* id : Ids::all)
            processor.getParameterState().addParameterListener (id, this);
        processor.addListener (this);
    }

    ~NotificationCounter() override
    {
        processor.removeListener (this);
        for (auto* id : Ids::all)
            processor.getParameterState().removeParameterListener (id, this);
    }

    // An entry comes into being with its first notification, so an empty map means that nobody was
    // told anything. Reading a missing key with [] also adds it, with count 0.
    void parameterChanged (const juce::String& id, float) override { ++bridgeSide[id.toStdString()]; }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++hostSide[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    Processor& processor;
    std::map<std::string, int> bridgeSide;
    std::map<int, int> hostSide;
};

struct StateTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    Processor processor;

    // A failed ASSERT here leaves this helper but not the test that called it.
    void prepareStereo()
    {
        ASSERT_TRUE (processor.setBusesLayout (layout (2, 2)));
        processor.prepareToPlay (48000.0, 256);
    }

    // Marks the engine and the routine so that a refresh shows.
    void scribbleOverEngine()
    {
        ProcessorProbe::scribbleOverEngine (processor);
    }

    // Repeats the control calculations with the same steps through double and back to float, so
    // exact equality can be asked for; a depth of 3.7 is expected as about 37. The mode is passed
    // in because it depends on the bus layout as well as on the two switches.
    void expectEngineRefreshedFrom (const Values& v, int mode)
    {
        EXPECT_EQ (ProcessorProbe::engine (processor).wetGain, (float) ((double) v.mix * tidewell::controlLaws::wetGainPerStep));
        EXPECT_EQ (ProcessorProbe::engine (processor).depthControl, v.depth * 10.0f);
        EXPECT_EQ (ProcessorProbe::engine (processor).rateControl, (float) ((double) v.speed * tidewell::controlLaws::lfoRateHzPerStep + tidewell::controlLaws::lfoRateHzAtZero));
        EXPECT_EQ (processor.getProcessingMode(), mode);
        EXPECT_TRUE (ProcessorProbe::routine (processor) == routineOfMode (mode));
    }
};
} // namespace

//==============================================================================
TEST_F (StateTest, FreshInstanceSavesTheDefaultBlockByteForByte)
{
    // The literal itself is checked first, so an accidental edit of the expected text is not
    // mistaken for a fault in saving.
    ASSERT_EQ (defaultText.size(), 301u);
    const auto expected = blockOf (defaultText);
    // 4 bytes of magic, 4 of length, 301 of text and 1 zero byte make 310.
    ASSERT_EQ (expected.size(), 310u);

    const auto saved = save (processor);
    EXPECT_EQ (saved, expected) << textOf (saved);
    // Spells the header out by hand, independently of blockOf. The last four bytes are 301 in
    // little-endian order, so the zero byte is not part of the length.
    EXPECT_EQ (std::vector<uint8_t> (saved.begin(), saved.begin() + 8),
               (std::vector<uint8_t> { 0x56, 0x43, 0x32, 0x21, 0x2d, 0x01, 0x00, 0x00 }));

    // Saving again, and after prepareToPlay, gives the same bytes.
    EXPECT_EQ (save (processor), expected);
    prepareStereo();
    EXPECT_EQ (save (processor), expected);
}

TEST (StateFormat, DoublesAreWrittenWithTwentyDecimalsInAnyLocale)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // 2^-21 is 0.000000476837158203125, so the dropped 21st digit is a lone 5 and the even 2
    // before it stays. 3 * 2^-22 ends in 6875, so dropping 75 raises 68 to 69. The float values
    // show their true binary value widened to double, and negative zero keeps its sign.
    const Case cases[] { { 10.0, "10.00000000000000000000" },
                         { (double) 3.7f, "3.70000004768371582031" },
                         { 0.0, "0.00000000000000000000" },
                         { (double) 0.1f, "0.10000000149011611938" },
                         { 1.0, "1.00000000000000000000" },
                         { -0.0, "-0.00000000000000000000" },
                         // Exactly halfway at the 21st decimal: rounded to even, as printf does.
                         { std::ldexp (1.0, -21), "0.00000047683715820312" },
                         { std::ldexp (3.0, -22), "0.00000071525573730469" },
                         { -1.0e21, "-1000000000000000000000.00000000000000000000" },
                         { std::numeric_limits<double>::max(),
                           "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687817154045895351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586850845513394230458323690322294816580855933212334827479782620414472316873817718091929988125040402618412485836"
                           "8.00000000000000000000" } };

    // With this locale, stream output would write a decimal comma and group digits by three, so
    // any dependence on the global locale shows up in the text.
    struct CommaDecimal : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        std::string do_grouping() const override { return "\3"; }
        char do_thousands_sep() const override { return '.'; }
    };

    // The new locale takes ownership of the facet, so it is not deleted by hand. The old locale is
    // kept to be put back below.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaDecimal));
    // (juce::String (double, 20) takes the decimal point from the global
    // locale, which a host may have changed.)
    for (const auto& c : cases)
        EXPECT_EQ (StateBlock::formatDouble (c.value), juce::String (c.text));
    // The global locale belongs to the whole process and would affect later tests. The loop uses
    // EXPECT and not ASSERT, so a mismatch still gets here.
    std::locale::global (previous);
}

// Doubles anywhere in the tree are written with twenty decimals, other
// properties as var writes them, in their order, children in theirs.
TEST (StateFormat, WriterFormatsDoublesAtEveryLevel)
{
    juce::ValueTree root ("Root");
    root.setProperty ("d", 0.5, nullptr);
    // A string that looks like a number has to stay as it is, unlike the real double beside it.
    root.setProperty ("s", "0.5", nullptr);
    juce::ValueTree first ("A"), second ("B"), grand ("C");
    first.setProperty ("n", 3, nullptr);
    second.setProperty ("x", -2.25, nullptr);
    // All three characters need escaping inside a double-quoted attribute.
    second.setProperty ("t", "&<\"", nullptr);
    grand.setProperty ("y", 7.0, nullptr);
    second.appendChild (grand, nullptr);
    root.appendChild (first, nullptr);
    root.appendChild (second, nullptr);
    juce::ValueTree last ("D");
    // A host may set a parameter to NaN, and the state then holds it.
    last.setProperty ("v", std::numeric_limits<double>::quiet_NaN(), nullptr);
    root.appendChild (last, nullptr);

    EXPECT_EQ (StateBlock::toXmlText (root),
               juce::String ("<Root d=\"0.50000000000000000000\" s=\"0.5\"><A n=\"3\"/>"
                             "<B x=\"-2.25000000000000000000\" t=\"&amp;&lt;&quot;\"><C y=\"7.00000000000000000000\"/></B>"
                             "<D v=\"nan\"/></Root>"));
    // The tree handed in is left as it was.
    EXPECT_TRUE (root.getProperty ("d").isDouble());
    // ValueTree objects share their data, so a writer that turned doubles into strings in place
    // would change these handles too, even the nested one.
    EXPECT_TRUE (grand.getProperty ("y").isDouble());
}

TEST (StateFormat, ReaderBuildsTheTreeAsWritten)
{
    // Puts in one document the syntax a reader may meet around the data: declaration, comments,
    // both kinds of quotes, named and numeric character references, CDATA and a processing
    // instruction.
    const auto tree = StateBlock::parseXml (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n"
        "<Root b=\"2\" a='1'>\n  <Child x=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;\"/>text<![CDATA[<x>]]>"
        "<Other><Grand/></Other><?pi data?></Root >\n<!-- end -->\n");
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "Root");
    ASSERT_EQ (tree.getNumProperties(), 2);
    // Attributes keep the order of the text, b before a, and are not sorted.
    EXPECT_EQ (tree.getPropertyName (0).toString(), "b");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "a");
    // Attribute values arrive as strings even when they look like numbers; turning them into
    // parameter values is a later step.
    EXPECT_TRUE (tree.getProperty ("a").isString());
    EXPECT_EQ (tree.getProperty ("a").toString(), "1");
    // Only the two elements become children; the loose text, the CDATA section and the processing
    // instruction leave no node.
    ASSERT_EQ (tree.getNumChildren(), 2);
    // &#65; is the decimal form of A and &#x42; the hexadecimal form of B.
    EXPECT_EQ (tree.getChild (0).getProperty ("x").toString(), "<&>\"'AB");
    EXPECT_EQ (tree.getChild (1).getType().toString(), "Other");
    EXPECT_EQ (tree.getChild (1).getChild (0).getType().toString(), "Grand");
}

//==============================================================================
TEST_F (StateTest, SaveChangeRestoreBringsEveryValueBackAndTellsListenersAndHost)
{
    prepareStereo();
    const Values saved { 0.0f, 3.7f, 1.2f, 4.5f, 0.0f };
    saved.applyTo (processor);
    const auto block = save (processor);
    // 3.7 has no exact float, so the saved text shows the float widened to double, which reads
    // back to the very same float.
    EXPECT_NE (textOf (block).find ("value=\"3.70000004768371582031\""), std::string::npos) << textOf (block);

    // Differs from the saved set in all five values, so the restore has to change, and announce,
    // every parameter.
    const Values other { 1.0f, 9.0f, 6.5f, 0.5f, 1.0f };
    other.applyTo (processor);
    runBlock (processor);
    // Makes sure the mode was 3 before the restore; otherwise finding mode 0 afterwards would
    // prove little.
    ASSERT_EQ (processor.getProcessingMode(), 3);

    NotificationCounter counter (processor);
    restore (processor, block);

    EXPECT_EQ (Values::of (processor), saved);
    // Exactly one notification per parameter: none would leave a listener out of date, and two
    // would mean that a value was set twice.
    for (auto* id : Ids::all)
        EXPECT_EQ (counter.bridgeSide[id], 1) << id;
    for (int index = 0; index < (int) Ids::all.size(); ++index)
        EXPECT_EQ (counter.hostSide[index], 1) << index;

    // The refresh has brought the engine and the routine up to date.
    expectEngineRefreshedFrom (saved, 0);
    EXPECT_TRUE (ProcessorProbe::ready (processor));
    // The restored state must also save to the original bytes, so loading and saving again does
    // not alter a project.
    EXPECT_EQ (save (processor), block);
}

TEST_F (StateTest, RestoringTheSameBlockTwiceOnlyRefreshesTheSecondTime)
{
    prepareStereo();
    const Values v { 1.0f, 2.0f, 3.0f, 4.0f, 0.0f };
    v.applyTo (processor);
    const auto block = save (processor);
    // The first restore makes the tree hold just what the block holds, so the second has nothing
    // left to change.
    restore (processor, block);

    NotificationCounter counter (processor);
    // With no value changing, a skipped refresh could not be told from a completed one unless the
    // engine is spoiled first.
    scribbleOverEngine();
    restore (processor, block);
    EXPECT_TRUE (counter.bridgeSide.empty());
    EXPECT_TRUE (counter.hostSide.empty());
    // Mode 2 is the expected result for chorus on with stereo_proc off in this layout.
    expectEngineRefreshedFrom (v, 2);
    EXPECT_EQ (save (processor), block);
}

// Every block that must restore nothing: the values, the tree and the saved
// bytes stay as they were, and the refresh still runs.
TEST_F (StateTest, BadBlocksRestoreNothingButStillRefresh)
{
    prepareStereo();
    const Values current { 1.0f, 3.7f, 1.2f, 4.5f, 0.0f };
    current.applyTo (processor);
    const auto before = save (processor);

    // All five values differ from the current ones, so even a partly applied block would be
    // noticed.
    const auto good = stateText ("0", "9", "9", "9", "1");
    // Takes the block by value and returns the changed copy, so the good one can be used again.
    auto withByte = [] (std::vector<uint8_t> b, size_t at, uint8_t v) { b[at] = v; return b; };
    // Cuts the text but leaves the full length in the header and omits the zero byte, as when a
    // file ends too soon.
    auto truncated = [&] (size_t n) { return blockOf (good.substr (0, n), (uint32_t) good.size(), StateBlock::magicNumber, false); };

    // Well-formed XML with 200 levels under the root, so it is the depth alone that must cause the
    // refusal.
    std::string deep = "<ChorusID>";
    for (int i = 0; i < 200; ++i)
        deep += "<a>";
    for (int i = 0; i < 200; ++i)
        deep += "</a>";
    deep += "</ChorusID>";

    // The length field still announces the whole text, but not one byte of it follows.
    auto headerOnly = blockOf (good);
    headerOnly.resize (8);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The first rows damage the header or its length, the later ones the XML. "</ChorusID>" has 11
    // characters, so taking 11 off removes the whole end tag and taking 3 off leaves it half
    // written. A length one short loses just the final '>'. The overlong bytes c0 b0 would decode
    // to '0' in a lax decoder, and e2 82 is the start of a three-byte character. The last rows are
    // readable XML or plain bytes whose root or depth rules them out.
    const std::vector<Case> cases {
        { "empty", {} },
        { "header only", headerOnly },
        { "nine bytes, empty text", blockOf ("", 1u) },
        { "wrong magic", withByte (blockOf (good), 0, 0x57) },
        { "magic big-endian", blockOf (good, {}, 0x56433221) },
        { "length 0", blockOf (good, 0u) },
        { "length negative", blockOf (good, 0xffffffffu) },
        { "length top bit", blockOf (good, 0x80000000u) },
        { "text cut inside a tag", truncated (good.size() / 2) },
        { "text cut before the end tag", truncated (good.size() - 11) },
        { "text cut in the end tag", truncated (good.size() - 3) },
        { "length shorter than the text", blockOf (good, (uint32_t) good.size() - 1) },
        { "not XML", blockOf ("hello") },
        { "zero first byte", blockOf (std::string (1, '\0') + good) },
        { "mismatched end tag", blockOf ("<ChorusID>" + paramText ("chorus_on", "0") + "</Chorus>") },
        { "end tag in other case", blockOf ("<ChorusID>" + paramText ("chorus_on", "0") + "</chorusid>") },
        { "unclosed child", blockOf ("<ChorusID><PARAM id=\"chorus_on\" value=\"0\"></ChorusID>") },
        { "text after the root", blockOf (good + "x") },
        { "second root", blockOf (good + "<ChorusID/>") },
        { "text before the root", blockOf ("x" + good) },
        { "unquoted attribute", blockOf ("<ChorusID><PARAM id=chorus_on value=\"0\"/></ChorusID>") },
        { "attribute without value", blockOf ("<ChorusID><PARAM id value=\"0\"/></ChorusID>") },
        { "attributes not separated", blockOf ("<ChorusID><PARAM id=\"chorus_on\"value=\"0\"/></ChorusID>") },
        { "unterminated attribute", blockOf ("<ChorusID><PARAM id=\"chorus_on value=0/></ChorusID>") },
        { "'<' in an attribute", blockOf ("<ChorusID><PARAM id=\"chorus_on\" value=\"<0\"/></ChorusID>") },
        { "attribute given twice", blockOf ("<ChorusID><PARAM id=\"chorus_on\" value=\"0\" value=\"1\"/></ChorusID>") },
        { "unknown entity", blockOf ("<ChorusID><PARAM id=\"chorus_on\" value=\"&zero;\"/></ChorusID>") },
        { "reference to character 0", blockOf ("<ChorusID><PARAM id=\"chorus_on\" value=\"&#0;\"/></ChorusID>") },
        { "reference to a surrogate", blockOf ("<ChorusID><PARAM id=\"chorus_on\" value=\"&#xD800;\"/></ChorusID>") },
        { "reference beyond Unicode", blockOf ("<ChorusID><PARAM id=\"chorus_on\" value=\"&#99999999999;\"/></ChorusID>") },
        { "hex reference at the end", blockOf ("<ChorusID a=\"&#x") },
        { "bare ampersand in text", blockOf ("<ChorusID>&<PARAM id=\"chorus_on\" value=\"0\"/></ChorusID>") },
        { "invalid UTF-8", blockOf ("<ChorusID><PARAM id=\"chorus_on\" value=\"\xff\"/></ChorusID>") },
        { "overlong UTF-8", blockOf ("<ChorusID><PARAM id=\"chorus_on\" value=\"\xc0\xb0\"/></ChorusID>") },
        { "UTF-8 cut at the end", blockOf ("<ChorusID/>\xe2\x82") },
        { "unterminated comment", blockOf ("<!-- " + good) },
        { "unterminated declaration", blockOf ("<?xml version=\"1.0\"" + good) },
        { "wrong root", blockOf (stateText ("0", "9", "9", "9", "1", "Other")) },
        { "root with a longer name", blockOf (stateText ("0", "9", "9", "9", "1", "ChorusIDs")) },
        { "a PARAM as root", blockOf (paramText ("chorus_on", "0")) },
        { "nesting too deep", blockOf (deep) },
        { "random bytes", blockOf ("\x01\x02<\x7f>\x80\x90 \"") },
        // Found by fuzzing: an attribute name with U+07D6, which JUCE's reader refuses.
        { "attribute name beyond ASCII", blockOf ("<ChorusID><PARAM id=\"chorus_on\" value=\"n\"/><PARAM :\xdf\x96"
                                                  "d=\"chorus_on\" "
                                                  "value=\"1\"/></ChorusID>",
                                                  210u) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Done before each restore, so a refresh left over from the previous case cannot pass for
        // this one.
        scribbleOverEngine();
        NotificationCounter counter (processor);
        restore (processor, c.bytes);

        // One bad spot must reject the whole block, including parameters that were readable before
        // it.
        EXPECT_EQ (Values::of (processor), current);
        EXPECT_TRUE (counter.bridgeSide.empty());
        EXPECT_TRUE (ProcessorProbe::ready (processor));
        expectEngineRefreshedFrom (current, 2);
        // Equal saved bytes also show that the tree kept its old properties and text, which the
        // parameter values alone would not reveal.
        EXPECT_EQ (save (processor), before) << textOf (save (processor));
    }

    // Null data with a size is no block either.
    processor.setStateInformation (nullptr, 310);
    // The size is that of a full default block, so it is the null pointer and not a short length
    // that must stop the read.
    EXPECT_EQ (Values::of (processor), current);
}

// Blocks that must be read, with what they restore and what is saved next.
TEST_F (StateTest, AcceptedVariantsRestoreAndSaveBackTheirValues)
{
    prepareStereo();
    const auto full = [] (const char* on, const char* depth, const char* speed, const char* mix, const char* stereo) {
        return stateText (on, depth, speed, mix, stereo);
    };

    // Pairs each block with the values it gives and the text of the next save. An empty savedText
    // stands for the text that was in the block.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        Values restored;
        std::string savedText; // empty: the restored text itself
    };

    // The text for the mix is "10" and must be saved as "10" again, because the parameter's value
    // equals what the text says.
    const auto plainNumbers = full ("1", "0", "0", "10", "1");
    const auto lowerCase = stateText ("1", "2.5", "0", "10", "0", "chorusid");
    // 0.3 falls to 0 on the switch, -5 and 99 are clamped to 0 and 10, and nan ends as 0. Those
    // texts no longer match their values and are rewritten as doubles. "abc" already reads as 0,
    // the value the parameter ends with, so its text stays.
    const auto odd = full ("0.3", "abc", "-5", "99", "nan");
    const auto noStereo = std::string ("<ChorusID>") + paramText ("chorus_on", "1") + paramText ("chorus_depth", "4")
                          + paramText ("chorus_speed", "2") + paramText ("chorus_mix", "7") + "</ChorusID>";
    const auto onlyMix = std::string ("<ChorusID>") + paramText ("chorus_mix", "3") + "</ChorusID>";
    // Has unknown attributes, elements and ids and repeated ids mixed in with the real ones. For
    // the depth, the KNOB with 8 does not count, the first PARAM gives 6, and the later 1 is
    // ignored, yet all of it must be saved again.
    const auto extras = std::string ("<ChorusID version=\"2\">")
                        + "<PARAM id=\"chorus_on\" value=\"0\" colour=\"red\"/>"
                        + paramText ("chorus_on", "1")              // second child for an ID: no effect
                        + "<KNOB id=\"chorus_depth\" value=\"8\"/>" // not a PARAM: no effect
                        + paramText ("chorus_depth", "6")
                        + paramText ("unknown", "5")
                        + "<PARAM value=\"9\"/>"
                        + paramText ("chorus_speed", "1.5")
                        + "<PARAM id=\"chorus_mix\" value=\"2\"><NOTE text=\"kept\"/></PARAM>"
                        + paramText ("stereo_proc", "0")
                        + paramText ("chorus_depth", "1")
                        + "</ChorusID>";
    const auto declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + full ("1", "5", "5", "5", "1");
    // " 1" reads as 1 and keeps its space in the saved text. 3.72 lands on the 0.1 step at 3.7, so
    // its text is replaced by the widened float 3.70000004768371582031.
    const auto spaced = std::string ("\n<ChorusID >\n  ") + paramText ("chorus_on", " 1") + "\n  <!-- note -->\n  "
                        + "<PARAM id='chorus_depth' value='3.72'/>\n</ChorusID>\n";

    // A length longer than the data is accepted, the text then ending where the data ends. The row
    // without a zero byte gives its saved text explicitly, because textOf would cut the final '>'
    // off the input. The 11 characters taken off noStereo are its end tag, so that the new PARAM
    // can go in before it. The declaration, comments and white space between elements are not
    // saved back.
    const std::vector<Case> cases {
        { "plain numbers, 10 stays 10", blockOf (plainNumbers), { 1, 0, 0, 10, 1 }, "" },
        { "length longer than the data", blockOf (full ("0", "1", "2", "3", "0"), 0x7fffffffu), { 0, 1, 2, 3, 0 }, "" },
        { "length longer, no zero byte", blockOf (full ("0", "1", "2", "3", "0"), 100000u, StateBlock::magicNumber, false), { 0, 1, 2, 3, 0 }, full ("0", "1", "2", "3", "0") },
        { "lower-case root, kept as written", blockOf (lowerCase), { 1, 2.5f, 0, 10, 0 }, "" },
        { "not numbers: 0, then clamped", blockOf (odd), { 0, 0, 0, 10, 0 }, full ("0.00000000000000000000", "abc", "0.00000000000000000000", "10.00000000000000000000", "0.00000000000000000000") },
        { "stereo_proc missing: default, appended last", blockOf (noStereo), { 1, 4, 2, 7, 1 }, noStereo.substr (0, noStereo.size() - 11) + paramText ("stereo_proc", "1.00000000000000000000") + "</ChorusID>" },
        { "only mix: the others appended in creation order", blockOf (onlyMix), { 1, 0, 0, 3, 1 }, std::string ("<ChorusID>") + paramText ("chorus_mix", "3") + paramText ("chorus_on", "1.00000000000000000000") + paramText ("chorus_depth", "0.00000000000000000000") + paramText ("chorus_speed", "0.00000000000000000000") + paramText ("stereo_proc", "1.00000000000000000000") + "</ChorusID>" },
        { "first PARAM per ID wins, the rest is kept", blockOf (extras), { 0, 6, 1.5f, 2, 0 }, "" },
        { "XML declaration in front", blockOf (declared), { 1, 5, 5, 5, 1 }, full ("1", "5", "5", "5", "1") },
        { "white space, comments, single quotes", blockOf (spaced), { 1, 3.7f, 0, 10, 1 }, std::string ("<ChorusID>") + paramText ("chorus_on", " 1") + paramText ("chorus_depth", "3.70000004768371582031") + paramText ("chorus_speed", "0.00000000000000000000") + paramText ("chorus_mix", "10.00000000000000000000") + paramText ("stereo_proc", "1.00000000000000000000") + "</ChorusID>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Start each case from knob values that differ from every restored one.
        restore (processor, blockOf (full ("1", "9", "8", "1", "1")));
        // Confirms that the starting point was really reached, so the values checked below come
        // from the case's own block.
        ASSERT_EQ (Values::of (processor), (Values { 1, 9, 8, 1, 1 }));

        scribbleOverEngine();
        restore (processor, c.bytes);
        EXPECT_EQ (Values::of (processor), c.restored);
        // expectedMode gets 2 inputs and 2 outputs because prepareStereo set that layout; the
        // switches come from the restored values and not from the text.
        expectEngineRefreshedFrom (c.restored,
                                   expectedMode (2, 2, c.restored.on != 0, c.restored.stereo != 0));

        // textOf works on the input here because the rows with an empty savedText end in a zero
        // byte.
        const auto expectedText = c.savedText.empty() ? textOf (c.bytes) : c.savedText;
        EXPECT_EQ (textOf (save (processor)), expectedText);
        // Saves a second time and compares the whole block: the header must carry the new text's
        // length, and saving must not change what the next save writes.
        EXPECT_EQ (save (processor), blockOf (expectedText));
    }
}

TEST_F (StateTest, RestoredTextIsKeptOnlyWhileTheValueStays)
{
    prepareStereo();
    // All values are already at their defaults on this new processor, so keeping the short text
    // does not depend on a parameter having changed.
    restore (processor, blockOf (stateText ("1", "0", "0", "10", "1")));
    EXPECT_EQ (textOf (save (processor)), stateText ("1", "0", "0", "10", "1"));

    // A change that is saved, then the old value again: now written as a double.
    setPlain (processor, Ids::chorusMix, 5.0f);
    // Only the mix is rewritten; the other four keep the short form they were restored with.
    EXPECT_EQ (textOf (save (processor)), stateText ("1", "0", "0", "5.00000000000000000000", "1"));
    setPlain (processor, Ids::chorusMix, 10.0f);
    // The number is back at 10, but the text "10" was replaced by the save in between and does not
    // return.
    EXPECT_EQ (textOf (save (processor)), stateText ("1", "0", "0", "10.00000000000000000000", "1"));

    // A change and back between two saves leaves the text alone.
    setPlain (processor, Ids::chorusOn, 0.0f);
    setPlain (processor, Ids::chorusOn, 1.0f);
    // The save compares values at the time it runs, so it finds chorus_on equal to its text "1"
    // again and leaves it. The mix keeps the long form from the earlier save.
    EXPECT_EQ (textOf (save (processor)), stateText ("1", "0", "0", "10.00000000000000000000", "1"));
}

TEST_F (StateTest, LowerCaseRootStaysLowerCaseAndStillMatches)
{
    prepareStereo();
    restore (processor, blockOf (stateText ("1", "1", "1", "1", "1", "chorusid")));
    // The root name comes from the restored text, and the match with the expected name ignores
    // case.
    EXPECT_EQ (processor.getParameterState().state.getType().toString(), "chorusid");

    // The next block, in the original case, is still accepted.
    restore (processor, blockOf (stateText ("1", "2", "2", "2", "1")));
    EXPECT_EQ (plain (processor, Ids::chorusDepth), 2.0f);
    // The tree takes the new block's spelling, so the earlier lower-case name does not stick.
    EXPECT_EQ (processor.getParameterState().state.getType().toString(), "ChorusID");
}

TEST_F (StateTest, RestoreBeforeTheFirstPrepareUpdatesParametersButNotTheEngine)
{
    ASSERT_TRUE (processor.setBusesLayout (layout (1, 2)));
    // make_tuple copies the three numbers, so this is a snapshot and not a view of the live
    // engine.
    const auto engineBefore = std::make_tuple (ProcessorProbe::engine (processor).wetGain, ProcessorProbe::engine (processor).depthControl,
                                               ProcessorProbe::engine (processor).rateControl);

    restore (processor, blockOf (stateText ("1", "7", "3", "2", "0")));
    // The parameters take the new values at once, even though there is no prepared engine to pass
    // them to.
    EXPECT_EQ (Values::of (processor), (Values { 1, 7, 3, 2, 0 }));
    EXPECT_EQ (std::make_tuple (ProcessorProbe::engine (processor).wetGain, ProcessorProbe::engine (processor).depthControl,
                                ProcessorProbe::engine (processor).rateControl),
               engineBefore);
    // States the engine's starting values outright, so the comparison above cannot pass merely
    // because the engine happened to hold the restored settings.
    EXPECT_EQ (engineBefore, std::make_tuple (0.75f, 50.0f, 0.0f));
    EXPECT_EQ (processor.getProcessingMode(), 0);
    EXPECT_EQ (ProcessorProbe::sampleRate (processor), 0.0);
    EXPECT_TRUE (ProcessorProbe::ready (processor)) << "a restore leaves the gate open";

    processor.prepareToPlay (44100.0, 512);
    // The first prepare picks up the waiting parameters: a depth of 7 must appear as 70 in the
    // engine. Mono in, stereo out with stereo_proc off gives mode 2.
    expectEngineRefreshedFrom ({ 1, 7, 3, 2, 0 }, 2);
}

TEST_F (StateTest, BlocksWrittenByTheFrameworkAreRead)
{
    // JUCE's own writer puts an XML declaration in front and prints doubles
    // in short form; such a block must still restore.
    prepareStereo();
    juce::ValueTree tree ("ChorusID");
    for (auto [id, value] : { std::pair { Ids::chorusOn, 0.0 }, { Ids::chorusDepth, 3.0 }, { Ids::chorusSpeed, 4.0 }, { Ids::chorusMix, 5.0 }, { Ids::stereoProc, 0.0 } })
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        // Stored as a double, so the framework's own writer decides how the number is printed.
        param.setProperty ("value", value, nullptr);
        tree.appendChild (param, nullptr);
    }
    juce::MemoryBlock block;
    // Wraps the XML in the framework's own header, so this also checks that its framing agrees
    // with the one the processor reads.
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    // Skips the eight header bytes. The check keeps the test meaningful: without a declaration in
    // front it would cover nothing new.
    ASSERT_EQ (std::string (static_cast<const char*> (block.getData()) + 8, 5), "<?xml");

    restore (processor, bytesOf (block));
    EXPECT_EQ (Values::of (processor), (Values { 0, 3, 4, 5, 0 }));
}

// Every prefix and every single-byte change of a real block: never a crash or
// a read outside the data, and whatever is restored stays within the ranges.
TEST_F (StateTest, CutAndCorruptedBlocksAreHandled)
{
    prepareStereo();
    const auto block = blockOf (stateText ("0", "3.5", "4.5", "5.5", "0"));

    // Stops one short of the full size, so each block here lacks at least its last byte.
    for (size_t n = 0; n < block.size(); ++n)
    {
        // Starts each prefix from all ones, which differ from all five values in the cut block, so
        // a partial restore cannot go unseen.
        restore (processor, blockOf (stateText ("1", "1", "1", "1", "1")));
        restore (processor, std::vector<uint8_t> (block.begin(), block.begin() + (long) n));
        const auto v = Values::of (processor);
        // Only the block without its zero byte is still complete.
        if (n == block.size() - 1)
            EXPECT_EQ (v, (Values { 0, 3.5f, 4.5f, 5.5f, 0 }));
        else
            EXPECT_EQ (v, (Values { 1, 1, 1, 1, 1 })) << "prefix " << n;
    }

    // Puts each of the eight bytes at each position, header included.
    const uint8_t replacements[] { 0x00, 0x22, 0x3c, 0x3e, 0x26, 0x80, 0xff, 'x' };
    for (size_t at = 0; at < block.size(); ++at)
    {
        for (auto r : replacements)
        {
            auto bytes = block;
            bytes[at] = r;
            // The values are not reset in between, so a block that is refused leaves those of an
            // earlier one. That is why only the ranges can be checked and not exact values.
            restore (processor, bytes);
            const auto v = Values::of (processor);
            // The switches must end at exactly 0 or 1, whatever number the damaged text spells.
            ASSERT_TRUE (v.on == 0 || v.on == 1) << at;
            ASSERT_TRUE (v.stereo == 0 || v.stereo == 1) << at;
            for (auto knob : { v.depth, v.speed, v.mix })
                ASSERT_TRUE (knob >= 0.0f && knob <= 10.0f) << at;
        }
    }
}

// Text that a restored block carried is saved again, and JUCE's writer escapes
// control characters in it as character references: such a block must read
// back with every value, or a project would lose its settings on reload.
TEST_F (StateTest, ControlCharactersInKeptTextSurviveTwoRoundTrips)
{
    prepareStereo();
    // The literals are split after \x19 and \x01 because a hex escape takes all the hex digits
    // that follow; the b and the e9 would otherwise become part of the character code.
    const std::string text = "<ChorusID><PARAM id=\"chorus_on\" value=\"0\"/>"
                             "<PARAM id=\"chorus_depth\" value=\"3\" note=\"a\x19"
                             "b\tc\"/>"
                             "<PARAM id=\"chorus_speed\" value=\"2\"/><PARAM id=\"chorus_mix\" value=\"4\"/>"
                             "<PARAM id=\"stereo_proc\" value=\"0\"/><PARAM id=\"extra\" value=\"-\x01"
                             "e9\"/></ChorusID>";
    restore (processor, blockOf (text));
    // If the first restore had failed, both processors could agree on defaults and the rest would
    // prove nothing.
    ASSERT_EQ (plain (processor, Ids::chorusDepth), 3.0f);

    const auto once = save (processor);
    // 0x19 is 25 in decimal, so the raw character must have become this reference in the saved
    // text.
    EXPECT_NE (textOf (once).find ("&#25;"), std::string::npos) << textOf (once);

    // A separate processor with default state, so whatever it holds afterwards comes from the
    // saved block and not from the first restore.
    Processor second;
    ASSERT_TRUE (second.setBusesLayout (layout (2, 2)));
    second.prepareToPlay (48000.0, 256);
    restore (second, once);
    for (auto* id : Ids::all)
        EXPECT_EQ (plain (second, id), plain (processor, id)) << id;
    // The second save must equal the first byte for byte, so the text settles after one round and
    // does not get escaped again on each reload.
    EXPECT_EQ (save (second), once);
}

// A value with a huge exponent (JUCE's own reader overflows on it) reads as the
// number it stands for, clamped into the range; short exponents keep their text.
TEST_F (StateTest, ValuesWithHugeExponentsReadAsTheirNumber)
{
    prepareStereo();
    // The first two exponents do not fit in 32 bits. The third is an ordinary 1e1, which is 10,
    // the upper end of the mix range.
    restore (processor, blockOf (stateText ("1", "1e9999999999", "5e-99999999999", "1e1", "1")));
    // 1e9999999999 is far above the range and ends at 10. 5e-99999999999 is too small for any
    // double and ends at 0. An exponent that wrapped round could turn either into the opposite.
    EXPECT_EQ (plain (processor, Ids::chorusDepth), 10.0f);
    EXPECT_EQ (plain (processor, Ids::chorusSpeed), 0.0f);
    EXPECT_EQ (plain (processor, Ids::chorusMix), 10.0f);
    // 1e1 equals the parameter's value, so no clamping took place and its text is saved as it
    // came.
    EXPECT_NE (textOf (save (processor)).find ("value=\"1e1\""), std::string::npos);
}
