#include "editor/FilmStripToggle.h"

namespace tidewell
{

FilmStripToggle::FilmStripToggle (const juce::String& name)
    : juce::ToggleButton (name)
{
}

FilmStripToggle::~FilmStripToggle() = default;

void FilmStripToggle::resized()
{
}

void FilmStripToggle::paintButton (juce::Graphics& g, bool, bool)
{
    const auto fontHeight = juce::jmin (15.0f, (float) getHeight() * 0.75f);
    const auto on = getToggleState();

    if (strip != nullptr && strip->isValid() && frameHeight > 0)
        g.drawImage (*strip,
                     0, 0, frameWidth, frameHeight,
                     0, on ? frameHeight : 0, frameWidth, frameHeight,
                     false);

    g.setColour (findColour (juce::ToggleButton::textColourId));
    g.setFont (fontHeight);

    // Only the text dims: the picture above is already drawn at full opacity.
    if (! isEnabled())
        g.setOpacity (0.5f);

    const auto textX = frameWidth + textGap;
    const auto textWidth = juce::jmax (0, getWidth() - textX) - 2;
    if (textWidth > 0 && getButtonText().isNotEmpty())
        g.drawFittedText (getButtonText(), textX, 0, textWidth, getHeight(),
                          juce::Justification::centredLeft, 10);
}

} // namespace tidewell
