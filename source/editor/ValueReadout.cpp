/*
 * The component stays hidden until showFor() stores the three texts, places the plate and makes it
 * visible; paint() then draws from the stored texts, and hide() only drops the visibility.
 */
#include "editor/ValueReadout.h"

namespace tidewell
{

ValueReadout::ValueReadout()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setVisible (false);
}

ValueReadout::~ValueReadout() = default;

void ValueReadout::showFor (juce::Rectangle<int> knobBounds, const juce::String& newHeading,
                            const juce::String& newHostText, const juce::String& newUnitsText)
{
    heading = newHeading;
    hostText = newHostText;
    unitsText = newUnitsText;

    // For a knob at x 10, y 20, 40 wide and 40 high, the plate starts at x 30 - 43 = -13, y 60;
    // the parent then pushes it right to x 0.
    auto area = juce::Rectangle<int> (width, height).withCentre (knobBounds.getCentre())
                                                     .withY (knobBounds.getBottom());
    if (auto* parent = getParentComponent())
        area = area.constrainedWithin (parent->getLocalBounds());
    setBounds (area);
    toFront (false);
    setVisible (true);
    repaint();
}

void ValueReadout::hide()
{
    setVisible (false);
}

void ValueReadout::paint (juce::Graphics& g)
{
    // The outline is centred on its path, so the half-pixel inset keeps the one-pixel stroke
    // inside the bounds.
    const auto plate = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0xff0e1216));
    g.fillRoundedRectangle (plate, 4.0f);
    g.setColour (juce::Colour (0x80f0e8d2));
    g.drawRoundedRectangle (plate, 4.0f, 1.0f);

    auto text = getLocalBounds().reduced (4, 2);
    // 26 high less 2 at each edge leaves 22, so each line gets 11.
    const auto line = text.getHeight() / 2;
    const juce::Font bold (juce::Font::getDefaultSansSerifFontName(), 11.0f, juce::Font::bold);

    auto top = text.removeFromTop (line);
    g.setFont (bold);
    g.setColour (juce::Colour (0xfff0e8d2));
    g.drawText (heading, top, juce::Justification::centredLeft, false);
    g.drawText (hostText, top, juce::Justification::centredRight, false);

    g.setFont (bold.withHeight (10.0f));
    g.setColour (juce::Colour (0xff7fe6ff));
    g.drawText (unitsText, text, juce::Justification::centred, false);
}

} // namespace tidewell
