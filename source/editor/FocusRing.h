#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tidewell
{

// The editor's keyboard-focus marker: a lit outline drawn around one control,
// as a component of its own above the controls (which keep their own drawing).
// It takes no mouse clicks and no focus. Message thread.
class FocusRing : public juce::Component
{
public:
    FocusRing();
    ~FocusRing() override;

    // Outlines the control (a sibling), or hides when null. Follows it only
    // when set again: the editor's controls never move. The ring is drawn in
    // the outline (parent coordinates; by default the control's bounds
    // expanded by margin), in the band between its edge and the control.
    void setTarget (juce::Component* control);
    void setTarget (juce::Component* control, juce::Rectangle<int> outline);
    juce::Component* getTarget() const noexcept { return target.getComponent(); }

    void paint (juce::Graphics& g) override;

    // Pixels between the control's edge and the outside of the ring; the
    // ring is drawn in the outer band, so it never covers the control, and
    // an outline needs at least band pixels on each side.
    static constexpr int margin = 4, band = 3;

private:
    juce::Component::SafePointer<juce::Component> target;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusRing)
};

} // namespace tidewell
