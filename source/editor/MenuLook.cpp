/*
 * Sets the popup menu's colours once at construction and overrides its font and background, so
 * JUCE's own drawing does the rest.
 */
#include "editor/MenuLook.h"

namespace tidewell
{

MenuLook::MenuLook()
{
    setColour (juce::PopupMenu::backgroundColourId, printColours::plateFill);
    setColour (juce::PopupMenu::textColourId, printColours::ink);
    setColour (juce::PopupMenu::headerTextColourId, printColours::unitsInk);
    // At a fifth of full opacity the plate fill still shows through the highlight.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, printColours::unitsInk.withAlpha (0.2f));
    setColour (juce::PopupMenu::highlightedTextColourId, printColours::unitsInk);
}

MenuLook::~MenuLook() = default;

juce::Font MenuLook::getPopupMenuFont()
{
    return face->withHeight (fontHeight);
}

void MenuLook::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (printColours::plateFill);
    // The edge colour is half transparent, so it has to go over the fill.
    g.setColour (printColours::plateEdge);
    g.drawRect (0, 0, width, height);
}

} // namespace tidewell
