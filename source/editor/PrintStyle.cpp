/*
 * Draws the rounded plate and hands out fonts of any height from one typeface, loaded at
 * construction.
 */
#include "editor/PrintStyle.h"

#include <BinaryData.h>

namespace tidewell
{

PrintFace::PrintFace()
    : typeface (juce::Typeface::createSystemTypefaceFor (BinaryData::DejaVuSansBold_ttf,
                                                         (size_t) BinaryData::DejaVuSansBold_ttfSize))
{
}

void drawPlate (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    // Half a pixel in, the 1-pixel outline stays inside the bounds: at width 100 its centre runs
    // from 0.5 to 99.5.
    const auto plate = bounds.toFloat().reduced (0.5f);
    g.setColour (printColours::plateFill);
    g.fillRoundedRectangle (plate, 4.0f);
    g.setColour (printColours::plateEdge);
    g.drawRoundedRectangle (plate, 4.0f, 1.0f);
}

juce::Font PrintFace::withHeight (float height) const
{
    return juce::Font (typeface).withHeight (height);
}

} // namespace tidewell
