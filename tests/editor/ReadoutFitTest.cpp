#include "EditorTestSupport.h"

#include "core/ParameterIds.h"
#include "editor/KnobUnits.h"
#include "editor/SharpImage.h"

#include <vector>

using namespace editortest;
namespace ids = tidewell::ParameterIds;
using tidewell::ReadoutTexts;
using tidewell::ValueReadout;

namespace
{
using ReadoutFitTest = EditorFixture;

constexpr int margin = 40;

// The plate's own paint at a scale, on a canvas with room around the plate:
// anything drawn past its edges lands on the canvas instead of being clipped.
juce::Image paintAt (ValueReadout& readout, float scale)
{
    const auto w = juce::roundToInt ((float) (readout.getWidth() + 2 * margin) * scale);
    const auto h = juce::roundToInt ((float) (readout.getHeight() + 2 * margin) * scale);
    juce::Image canvas (juce::Image::ARGB, w, h, true);
    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::translation ((float) margin, (float) margin).scaled (scale));
    readout.paint (g);
    return canvas;
}

// The pixels where two canvases differ, as a box in plate coordinates (the
// canvas' pixels divided by the scale); empty when they are the same.
juce::Rectangle<float> inkBetween (const juce::Image& a, const juce::Image& b, float scale)
{
    int left = a.getWidth(), top = a.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }
    if (right < 0)
        return {};
    return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom).toFloat() / scale
           - juce::Point<float> ((float) margin, (float) margin);
}

// Where each text of a plate is drawn: the ink of that text alone, at a scale.
struct Inks
{
    juce::Rectangle<float> heading, hostText, detail;
};

Inks inksOf (ValueReadout& readout, juce::Rectangle<int> plate, const ReadoutTexts& texts, float scale)
{
    // A plate keeps its rows when a text is empty: the heading row exists
    // whenever the full texts have one.
    const juce::String keepRow = texts.hasHeadingRow() ? " " : "";
    auto drawn = [&] (ReadoutTexts t) {
        readout.showAt (plate, t);
        return paintAt (readout, scale);
    };
    const auto empty = drawn ({ keepRow, {}, {} });
    return { inkBetween (drawn ({ texts.heading, {}, {} }), empty, scale),
             inkBetween (drawn ({ keepRow, texts.hostText, {} }), empty, scale),
             inkBetween (drawn ({ keepRow, {}, texts.detail }), empty, scale) };
}

// Every text of the plate drawn whole and inside it: within the padding
// sideways, inside the edge line, in its own row, the heading apart from the
// host's text.
void expectFits (ValueReadout& readout, juce::Rectangle<int> plate, const ReadoutTexts& texts, float scale)
{
    SCOPED_TRACE ("\"" + texts.heading + "\" \"" + texts.hostText + "\" \"" + texts.detail + "\" at scale "
                  + juce::String (scale));
    const auto inks = inksOf (readout, plate, texts, scale);
    const auto layout = ValueReadout::layoutFor (plate, texts.hasHeadingRow());
    const auto inside = plate.withZeroOrigin().toFloat().reduced (ValueReadout::padding - 0.5f, 1.0f);

    const struct
    {
        const juce::String& text;
        juce::Rectangle<float> ink, row;
        juce::Font font;
    } pieces[] = {
        { texts.heading, inks.heading, layout.headingRow, readout.getHeadingFont() },
        { texts.hostText, inks.hostText, layout.headingRow, readout.getHeadingFont() },
        { texts.detail, inks.detail, layout.detailRow, readout.getDetailFont() },
    };
    for (const auto& p : pieces)
    {
        if (p.text.trim().isEmpty())
            continue;
        SCOPED_TRACE (p.text);
        ASSERT_FALSE (p.ink.isEmpty()) << "nothing drawn";
        EXPECT_TRUE (inside.contains (p.ink)) << "ink " << p.ink.toString() << " outside " << inside.toString();
        EXPECT_GE (p.ink.getY(), p.row.getY() - 1.0f) << p.ink.toString() << " row " << p.row.toString();
        EXPECT_LE (p.ink.getBottom(), p.row.getBottom() + 1.0f) << p.ink.toString() << " row " << p.row.toString();
        // Whole: the ink spans the text's advance width, less the side bearings.
        EXPECT_GE (p.ink.getWidth(), p.font.getStringWidthFloat (p.text) - 0.2f * p.font.getHeight());
    }
    if (! inks.heading.isEmpty() && ! inks.hostText.isEmpty())
    {
        EXPECT_GE (inks.hostText.getX() - inks.heading.getRight(), 3.0f);
    }
}

// Pixels of the background that are print or bright hardware: the labels,
// the jacks, the screws (the enclosure, the backdrop and the waves are darker).
bool isPrint (juce::Colour c) { return c.getRed() >= 140 && c.getGreen() >= 140 && c.getBlue() >= 120; }
} // namespace

// Every value each knob can show, at 1x and 2x, fits on its plate.
TEST_F (ReadoutFitTest, EveryKnobTextFitsOnItsPlateAtBothScales)
{
    const auto knobs = knobsOf (*editor);
    auto& tracker = editor->getReadoutTracker();
    auto& readout = editor->getReadout();
    for (const auto& k : knobs)
    {
        const auto plate = tracker.plateFor (k.knob);
        ASSERT_FALSE (plate.isEmpty());
        for (int step = 0; step <= 100; ++step)
        {
            setFromHost (k.id, (float) step / 10.0f);
            const auto texts = tracker.textsFor (k.knob);
            ASSERT_TRUE (texts.hasHeadingRow());
            for (const auto scale : { 1.0f, 2.0f })
                expectFits (readout, plate, texts, scale);
        }
    }
}

// Both states of each switch fit on its one-row plate, at 1x and 2x.
TEST_F (ReadoutFitTest, EverySwitchTextFitsOnItsPlateAtBothScales)
{
    auto& tracker = editor->getReadoutTracker();
    const struct
    {
        juce::Button& button;
        const char* id;
    } switches[] = {
        { editor->getStereoSwitch(), ids::stereoProc },
        { editor->getOnSwitch(), ids::chorusOn },
    };
    for (const auto& s : switches)
        for (const auto state : { 0.0f, 1.0f })
        {
            setFromHost (s.id, state);
            const auto texts = tracker.textsFor (s.button);
            ASSERT_FALSE (texts.hasHeadingRow());
            ASSERT_TRUE (texts.detail.isNotEmpty());
            for (const auto scale : { 1.0f, 2.0f })
                expectFits (editor->getReadout(), tracker.plateFor (s.button), texts, scale);
        }
}

// The fitter catches a text that is too long: it runs into the padding.
TEST_F (ReadoutFitTest, ATooLongTextIsCaught)
{
    auto& readout = editor->getReadout();
    const auto plate = editor->getReadoutTracker().plateFor (editor->getMixKnob());
    const auto inks = inksOf (readout, plate, { "MIX", "1.00", "wet 0.75, -2.5 dB, and more" }, 1.0f);
    EXPECT_FALSE (plate.withZeroOrigin().toFloat().reduced (ValueReadout::padding - 0.5f, 1.0f).contains (inks.detail));
    EXPECT_GT (inks.detail.getWidth(), (float) plate.getWidth());
}

// Both rows in DejaVu Sans Bold, the face of the printed labels, at every
// scale: the 2x text has the 1x text's width, twice over (a lighter or
// narrower face at one scale would not).
TEST_F (ReadoutFitTest, TheSameBoldFaceAtBothScales)
{
    auto& readout = editor->getReadout();
    for (const auto& font : { readout.getHeadingFont(), readout.getDetailFont() })
    {
        EXPECT_EQ (font.getTypefacePtr()->getName(), "DejaVu Sans");
        EXPECT_EQ (font.getTypefacePtr()->getStyle(), "Bold");
    }
    const auto plate = editor->getReadoutTracker().plateFor (editor->getMixKnob());
    const ReadoutTexts texts { "MIX", "0.97", "wet 0.73, -2.8 dB" };
    const auto one = inksOf (readout, plate, texts, 1.0f), two = inksOf (readout, plate, texts, 2.0f);
    EXPECT_NEAR (two.detail.getWidth(), one.detail.getWidth(), 1.0f);
    EXPECT_NEAR (two.heading.getWidth(), one.heading.getWidth(), 1.0f);

    // Regular glyphs are narrower: the measure tells the faces apart.
    const auto regular = juce::Font (juce::Font::getDefaultSansSerifFontName(), 10.0f, juce::Font::plain);
    EXPECT_LT (regular.getStringWidthFloat (texts.detail), readout.getDetailFont().getStringWidthFloat (texts.detail) - 5.0f);
}

// No plate covers a label, a jack or a screw, nor any control: not the knob
// being turned, not its focus ring, not another control. At every scale the
// device pixels the plate touches are apart from those of every control, and
// the print of the background at that scale (the 2x art area-averaged) under
// the plate is none.
TEST_F (ReadoutFitTest, NoPlateCoversALabelOrAControlAtAnyScale)
{
    const auto background = decode (BinaryData::background_png, BinaryData::background_pngSize);
    const auto sharp = decode (BinaryData::background_2x_png, BinaryData::background_2x_pngSize);

    // The test sees the print: the labels under the knobs are found.
    int printUnderDepthLabel = 0;
    for (int y = 145; y < 160; ++y)
        for (int x = 100; x < 160; ++x)
            printUnderDepthLabel += isPrint (background.getPixelAt (x, y)) ? 1 : 0;
    ASSERT_GT (printUnderDepthLabel, 40);

    auto& tracker = editor->getReadoutTracker();
    std::vector<juce::Component*> controls;
    for (auto* c : editor->getChildren())
        if (c != &editor->getReadout() && c != &editor->getFocusRing() && c != &editor->getValueEntry())
            controls.push_back (c);
    ASSERT_EQ (controls.size(), 6u);

    int plates = 0;
    for (const auto scale : { 1.0f, 1.25f, 1.5f, 1.75f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto w = juce::roundToInt (370 * scale), h = juce::roundToInt (476 * scale);
        const auto art = scale == 1.0f ? background : tidewell::areaResampled (sharp, sharp.getBounds(), w, h);
        auto device = [scale] (juce::Rectangle<int> r) { return (r.toFloat() * scale).getSmallestIntegerContainer(); };
        for (auto* control : controls)
        {
            const auto plate = tracker.plateFor (*control);
            if (plate.isEmpty())
                continue;
            ++plates;
            SCOPED_TRACE (control->getName());
            EXPECT_TRUE (editor->getLocalBounds().contains (plate));
            const auto area = device (plate).getIntersection ({ w, h });
            int covered = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    covered += isPrint (art.getPixelAt (x, y)) ? 1 : 0;
            EXPECT_EQ (covered, 0) << plate.toString();
            for (auto* other : controls)
            {
                EXPECT_FALSE (device (plate).intersects (device (other->getBounds()))) << other->getName();
            }
            if (control->getWantsKeyboardFocus())
            {
                EXPECT_FALSE (plate.intersects (editor->focusOutlineFor (*control))) << "the plate hides the ring";
            }
        }
    }
    EXPECT_EQ (plates, 5 * 5);
}

// A knob's plate is beside its own knob, within a label's height or two of
// its face, and names it on its first row.
TEST_F (ReadoutFitTest, EachKnobsPlateIsBesideItsKnob)
{
    auto& tracker = editor->getReadoutTracker();
    for (const auto& k : knobsOf (*editor))
    {
        SCOPED_TRACE (k.id);
        const auto plate = tracker.plateFor (k.knob), face = k.knob.getBounds();
        const auto dx = juce::jmax (0, juce::jmax (plate.getX() - face.getRight(), face.getX() - plate.getRight()));
        const auto dy = juce::jmax (0, juce::jmax (plate.getY() - face.getBottom(), face.getY() - plate.getBottom()));
        EXPECT_EQ (dx, 0) << "the plate is not above or below the knob";
        EXPECT_LE (dy, 32);
        EXPECT_TRUE (tracker.textsFor (k.knob).heading.isNotEmpty());
    }
}

// Every plate with its widest text, all in one picture of the window at 1x
// and 2x (the editor shows one at a time): each plate is that control's own
// render, pasted at its place. With TIDEWELL_EDITOR_SHOTS naming a folder the
// pictures are saved there as screenshot-readouts.png and screenshot-readouts-2x.png.
TEST_F (ReadoutFitTest, AllPlatesTogetherAtBothScales)
{
    auto& tracker = editor->getReadoutTracker();
    const struct
    {
        juce::Component& control;
        const char* id;
        float value;
    } widest[] = {
        { editor->getDepthKnob(), ids::chorusDepth, 10.0f },
        { editor->getSpeedKnob(), ids::chorusSpeed, 10.0f },
        { editor->getMixKnob(), ids::chorusMix, 0.1f },
        { editor->getStereoSwitch(), ids::stereoProc, 1.0f },
        { editor->getOnSwitch(), ids::chorusOn, 0.0f },
    };
    const auto folder = juce::SystemStats::getEnvironmentVariable ("TIDEWELL_EDITOR_SHOTS", {});
    for (const auto scale : { 1.0f, 2.0f })
    {
        for (const auto& w : widest)
            setFromHost (w.id, w.value);
        auto sheet = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        for (const auto& w : widest)
        {
            tracker.setKeyboardControl (&w.control);
            ASSERT_TRUE (editor->getReadout().isVisible());
            const auto plate = tracker.plateFor (w.control);
            const auto area = (plate.toFloat() * scale).toNearestInt();
            const auto drawn = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
            expectFits (editor->getReadout(), plate, tracker.textsFor (w.control), scale);
            juce::Graphics g (sheet);
            g.drawImageAt (drawn.getClippedImage (area), area.getX(), area.getY());
        }
        tracker.setKeyboardControl (nullptr);
        if (folder.isNotEmpty())
        {
            const auto file = juce::File (folder).getChildFile (scale > 1.0f ? "screenshot-readouts-2x.png"
                                                                             : "screenshot-readouts.png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
        }
    }
}
