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
    setTarget (control, control != nullptr ? control->getBounds().expanded (margin) : juce::Rectangle<int>());
}

void FocusRing::setTarget (juce::Component* control, juce::Rectangle<int> outline)
{
    target = control;
    if (control == nullptr)
    {
        setVisible (false);
        return;
    }
    setBounds (outline);
    toFront (false);
    setVisible (true);
    repaint();
}

// The colour of the lit rings on the input-mode switch, with a soft halo
// inside so the outline reads on the dark enclosure and on the bright knobs.
void FocusRing::paint (juce::Graphics& g)
{
    if (auto* control = target.getComponent())
        g.excludeClipRegion (control->getBounds() - getPosition());
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0x7053d8ff));
    g.drawRoundedRectangle (bounds.reduced (2.4f), 5.0f, 1.2f);
    g.setColour (juce::Colour (0xff7fe6ff));
    g.drawRoundedRectangle (bounds.reduced (1.0f), 6.0f, 1.6f);
}

} // namespace tidewell
