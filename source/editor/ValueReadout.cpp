/*
 * Shows up to three short texts on a plate laid over the editor. showAt stores the texts and
 * bounds, and paint later derives the rows from them, so no layout is kept between paints.
 */
#include "editor/ValueReadout.h"

namespace tidewell
{

namespace
{
// The text laid out on one line, placed as a block in the area. Unlike
// Graphics::drawText, nothing is dropped when the text is wider than the area.
void drawWhole (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification)
{
    if (text.isEmpty())
        return;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The line was laid out at the origin; this moves all its glyphs together, so text wider than
    // the area spills over its edge instead of being shortened.
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          justification);
    glyphs.draw (g);
}
} // namespace

ValueReadout::ValueReadout()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setVisible (false);
}

ValueReadout::~ValueReadout() = default;

juce::Font ValueReadout::getHeadingFont() const
{
    return face->withHeight (11.0f);
}

juce::Font ValueReadout::getDetailFont() const
{
    return face->withHeight (10.0f);
}

void ValueReadout::showAt (juce::Rectangle<int> plate, const ReadoutTexts& newTexts)
{
    // Compared before the members and bounds are overwritten, so repeating the same readout asks
    // for no repaint here.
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
    // A 100 by 28 knob plate leaves 92 by 24, split into two rows of 12. An 18 high switch plate
    // leaves a single row of 14.
    auto inner = plate.withZeroOrigin().toFloat().reduced (padding, 2.0f);
    Layout layout;
    if (withHeadingRow)
        layout.headingRow = inner.removeFromTop (inner.getHeight() / 2.0f);
    layout.detailRow = inner;
    return layout;
}

void ValueReadout::paint (juce::Graphics& g)
{
    drawPlate (g, getLocalBounds());

    const auto layout = layoutFor (getLocalBounds(), texts.hasHeadingRow());
    g.setColour (printColours::ink);
    drawWhole (g, getHeadingFont(), texts.heading, layout.headingRow, juce::Justification::centredLeft);
    drawWhole (g, getHeadingFont(), texts.hostText, layout.headingRow, juce::Justification::centredRight);

    g.setColour (printColours::unitsInk);
    drawWhole (g, getDetailFont(), texts.detail, layout.detailRow, juce::Justification::centred);
}

} // namespace tidewell
