#include "editor/FocusRing.h"

namespace tidewell
{

FocusRing::FocusRing()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setVisible (false);
}

FocusRing::~FocusRing() = default;

void FocusRing::setTarget (juce::Component* control)
{
    target = control;
    if (control == nullptr)
    {
        setVisible (false);
        return;
    }
    setBounds (control->getBounds().expanded (margin));
    toFront (false);
    setVisible (true);
    repaint();
}

// The colour of the lit rings on the input-mode switch, with a soft halo
// inside so the outline reads on the dark enclosure and on the bright knobs.
void FocusRing::paint (juce::Graphics& g)
{
    g.excludeClipRegion (getLocalBounds().reduced (margin));
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0x7053d8ff));
    g.drawRoundedRectangle (bounds.reduced (2.4f), 5.0f, 1.2f);
    g.setColour (juce::Colour (0xff7fe6ff));
    g.drawRoundedRectangle (bounds.reduced (1.0f), 6.0f, 1.6f);
}

} // namespace tidewell
