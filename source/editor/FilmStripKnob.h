#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tidewell
{

// A rotary slider drawn from a vertical film strip: one frame per position,
// frame 0 at the top. Keeps all of juce::Slider's behaviour and replaces only
// its drawing and its (empty) layout. Message thread.
class FilmStripKnob : public juce::Slider
{
public:
    explicit FilmStripKnob (const juce::String& componentName);
    ~FilmStripKnob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The frame that paint copies for the current value: linear in the value
    // (no skew), truncated toward zero, so the last frame shows only at the maximum.
    int currentFrameIndex() const;

    const juce::Image* getStrip() const noexcept { return strip; }
    int getFrameCount() const noexcept { return frameCount; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }

protected:
    const juce::Image* strip = nullptr; // not owned; null draws nothing
    int frameCount = 0;
    int frameWidth = 0;
    int frameHeight = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnob)
};

} // namespace tidewell
