#include "editor/FilmStripKnob.h"

namespace tidewell
{

FilmStripKnob::FilmStripKnob (const juce::String& componentName)
    : juce::Slider (componentName)
{
}

FilmStripKnob::~FilmStripKnob() = default;

int FilmStripKnob::currentFrameIndex() const
{
    if (frameCount <= 0)
        return 0;

    const auto lo = getMinimum(), hi = getMaximum();
    // A collapsed range has one position: the first frame.
    const auto proportion = hi > lo ? juce::jlimit (0.0, 1.0, (getValue() - lo) / (hi - lo)) : 0.0;
    return static_cast<int> ((double) (frameCount - 1) * proportion);
}

void FilmStripKnob::paint (juce::Graphics& g)
{
    if (strip == nullptr || ! strip->isValid() || frameHeight <= 0)
        return;

    g.drawImage (*strip,
                 0, 0, getWidth(), getHeight(),
                 0, currentFrameIndex() * frameHeight, frameWidth, frameHeight,
                 false);
}

void FilmStripKnob::resized()
{
}

} // namespace tidewell
