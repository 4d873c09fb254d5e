#include "editor/ValueReadout.h"

#include <BinaryData.h>

namespace tidewell
{

namespace
{
const juce::Colour plateFill (0xff0e1216);
const juce::Colour plateEdge (0x80f0e8d2);
const juce::Colour printInk (0xfff0e8d2);
const juce::Colour unitsInk (0xff7fe6ff);

// The text laid out on one line, placed as a block in the area. Unlike
// Graphics::drawText, nothing is dropped when the text is wider than the area.
void drawWhole (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification)
{
    if (text.isEmpty())
        return;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          justification);
    glyphs.draw (g);
}
} // namespace

ValueReadout::Face::Face()
    : typeface (juce::Typeface::createSystemTypefaceFor (BinaryData::DejaVuSansBold_ttf,
                                                         (size_t) BinaryData::DejaVuSansBold_ttfSize))
{
}

ValueReadout::ValueReadout()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setVisible (false);
}

ValueReadout::~ValueReadout() = default;

juce::Font ValueReadout::getHeadingFont() const
{
    return juce::Font (face->typeface).withHeight (11.0f);
}

juce::Font ValueReadout::getDetailFont() const
{
    return juce::Font (face->typeface).withHeight (10.0f);
}

void ValueReadout::showAt (juce::Rectangle<int> plate, const ReadoutTexts& newTexts)
{
    const auto changed = ! (texts == newTexts) || plate != getBounds();
    texts = newTexts;
    setBounds (plate);
    toFront (false);
    setVisible (true);
    if (changed)
        repaint();
}

void ValueReadout::hide()
{
    setVisible (false);
}

ValueReadout::Layout ValueReadout::layoutFor (juce::Rectangle<int> plate, bool withHeadingRow)
{
    auto inner = plate.withZeroOrigin().toFloat().reduced (padding, 2.0f);
    Layout layout;
    if (withHeadingRow)
        layout.headingRow = inner.removeFromTop (inner.getHeight() / 2.0f);
    layout.detailRow = inner;
    return layout;
}

void ValueReadout::paint (juce::Graphics& g)
{
    const auto plate = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (plateFill);
    g.fillRoundedRectangle (plate, 4.0f);
    g.setColour (plateEdge);
    g.drawRoundedRectangle (plate, 4.0f, 1.0f);

    const auto layout = layoutFor (getLocalBounds(), texts.hasHeadingRow());
    g.setColour (printInk);
    drawWhole (g, getHeadingFont(), texts.heading, layout.headingRow, juce::Justification::centredLeft);
    drawWhole (g, getHeadingFont(), texts.hostText, layout.headingRow, juce::Justification::centredRight);

    g.setColour (unitsInk);
    drawWhole (g, getDetailFont(), texts.detail, layout.detailRow, juce::Justification::centred);
}

} // namespace tidewell
