#pragma once

#include "editor/ContextClick.h"
#include "editor/SharpImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tidewell
{

// A rotary slider drawn from a vertical film strip: one frame per position,
// frame 0 at the top. Keeps juce::Slider's behaviour and replaces its drawing
// and its (empty) layout. Adds a fine drag (Shift: a quarter of the speed)
// and keyboard steps; every change it makes is wrapped in a drag
// notification, so an attachment reports it to the host as one gesture.
// Message thread.
class FilmStripKnob : public juce::Slider
{
public:
    explicit FilmStripKnob (const juce::String& name);
    ~FilmStripKnob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    // A right-click or Ctrl-click goes here instead of moving the knob.
    ContextClickCatcher contextClick;

    // From a mouse press on the knob until its release (drag notifications
    // sent meanwhile come from the mouse).
    bool isHeldByMouse() const noexcept { return heldByMouse; }

    // Arrows step by arrowStep, Page Up/Down by pageStep, Home and End go to
    // the ends of the range. Keys with Ctrl, Alt or Cmd are left to the host.
    bool keyPressed (const juce::KeyPress& key) override;
    void setKeyboardSteps (double arrowStep, double pageStep) noexcept;

    // What a screen reader reads as the value; the slider's own text when unset.
    std::function<juce::String (double value)> describeValue;
    juce::String getValueDescription();

    // Role slider, the component's title, the value text above; setting a
    // value goes through the same gesture as a drag.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The frame that paint copies for the current value: linear in the value
    // (no skew), truncated toward zero, so the last frame shows only at the maximum.
    int currentFrameIndex() const;

    const juce::Image* getStrip() const noexcept { return strip; }
    const juce::Image* getSharpStrip() const noexcept { return sharpStrip; }
    int getFrameCount() const noexcept { return frameCount; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }

protected:
    const juce::Image* strip = nullptr; // not owned; null draws nothing
    // Not owned: the same frames at twice the size, drawn instead of strip
    // when the context maps a pixel to more than one device pixel (HiDPI).
    const juce::Image* sharpStrip = nullptr;
    int frameCount = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    ScaledDrawer drawer; // cleared whenever the strip changes

private:
    void stepTo (double newValue);

    double keyArrowStep = 0.1, keyPageStep = 1.0;

    // A drag that has seen Shift is followed here, relative to the last
    // position, until the button is released; other drags are the slider's.
    bool heldByMouse = false;
    bool ownDrag = false;
    juce::Point<float> lastDragPosition;
    double dragProportion = 0.0; // unsnapped, so slow moves add up

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnob)
};

} // namespace tidewell
