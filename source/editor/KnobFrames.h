#pragma once

#include "editor/FilmStripKnob.h"

namespace tidewell
{

// A film-strip knob owning one of the three embedded knob strips:
// 0 depth, 1 speed, 2 mix, each with its twice-size twin for HiDPI. Message thread.
class Knob_frames : public FilmStripKnob
{
public:
    explicit Knob_frames (const juce::String& name);
    ~Knob_frames() override;

    // Loads the strip for the index through the image cache and sets up the
    // frame geometry (65 vertical frames). Any other index keeps the current
    // image and recomputes the geometry from it. Also switches the text box off.
    void selectStrip (int index);

private:
    juce::Image stripImage;
    juce::Image sharpImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob_frames)
};

} // namespace tidewell
