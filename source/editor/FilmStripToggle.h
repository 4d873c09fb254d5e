#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tidewell
{

// A toggle button drawn from a two-frame vertical film strip: frame 0 (upper
// half) while off, frame 1 (lower half) while on, copied 1:1 to the top left
// corner; any button text goes to the right of the picture. Hover and press
// do not change the drawing. Message thread.
class FilmStripToggle : public juce::ToggleButton
{
public:
    explicit FilmStripToggle (const juce::String& name);
    ~FilmStripToggle() override;

    void resized() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    const juce::Image* getStrip() const noexcept { return strip; }
    int getFrameCount() const noexcept { return frameCount; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }

protected:
    int textGap = 10;                   // pixels between the picture and the text
    const juce::Image* strip = nullptr; // not owned
    int frameCount = 0;
    int frameWidth = 0;
    int frameHeight = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripToggle)
};

} // namespace tidewell
