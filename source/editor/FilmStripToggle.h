#pragma once

#include "editor/ContextClick.h"
#include "editor/SharpImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tidewell
{

// A toggle button drawn from a two-frame vertical film strip: frame 0 (upper
// half) while off, frame 1 (lower half) while on, copied 1:1 to the top left
// corner; any button text goes to the right of the picture. Hover and press
// do not change the drawing. Space or Return activates a focused toggle.
// Message thread.
class FilmStripToggle : public juce::ToggleButton
{
public:
    explicit FilmStripToggle (const juce::String& name);
    ~FilmStripToggle() override;

    void resized() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    bool keyPressed (const juce::KeyPress& key) override;

    // A right-click or Ctrl-click goes to contextClick instead of clicking the button.
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    ContextClickCatcher contextClick;

    // What a key or a screen reader's press does: flips the state with a
    // synchronous click notification, as a mouse click does. Nothing when disabled.
    virtual void activate();

    // What a screen reader is told: the role (toggleButton unless set) and the
    // value text ("On"/"Off" from the state unless set).
    void setAccessibleRole (juce::AccessibilityRole role) noexcept { accessibleRole = role; }
    juce::AccessibilityRole getAccessibleRole() const noexcept { return accessibleRole; }
    std::function<juce::String()> describeValue;
    juce::String getValueDescription() const;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const juce::Image* getStrip() const noexcept { return strip; }
    const juce::Image* getSharpStrip() const noexcept { return sharpStrip; }
    int getFrameCount() const noexcept { return frameCount; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }

protected:
    int textGap = 10;                        // pixels between the picture and the text
    const juce::Image* strip = nullptr;      // not owned
    const juce::Image* sharpStrip = nullptr; // not owned; twice the size, for HiDPI
    int frameCount = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    ScaledDrawer drawer; // cleared whenever the strip changes

private:
    juce::AccessibilityRole accessibleRole = juce::AccessibilityRole::toggleButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripToggle)
};

} // namespace tidewell
