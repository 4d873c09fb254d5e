#pragma once

#include "editor/FilmStripToggle.h"

namespace tidewell
{

// A film-strip toggle owning its strip (and its twice-size twin). Starts with
// the mono/stereo switch's strip; loadStrip replaces it. Message thread.
class Toggle_frames : public FilmStripToggle
{
public:
    explicit Toggle_frames (const juce::String& name);
    ~Toggle_frames() override;

    // Decodes the PNG bytes through the image cache (an empty image when they
    // are not a complete PNG) and sets up two vertical frames. The second
    // pair of bytes, when given, is the same strip at twice the size, for HiDPI.
    void loadStrip (const void* data, int size, const void* sharpData = nullptr, int sharpSize = 0);

private:
    juce::Image stripImage;
    juce::Image sharpImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toggle_frames)
};

// A momentary push switch: shows frame 1 while the mouse is held on it and
// frame 0 whenever the mouse is up. A completed click (release over the
// switch) sends exactly one click notification; a release elsewhere sends none.
class ToggleClick_frames : public Toggle_frames
{
public:
    explicit ToggleClick_frames (const juce::String& name);
    ~ToggleClick_frames() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // One completed click without latching: the state ends off, as after a
    // mouse click released over the switch.
    void activate() override;

    bool isPressed() const noexcept { return pressed; }

private:
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleClick_frames)
};

} // namespace tidewell
