#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tidewell
{

// The twice-size image to draw from instead of its 1x original, or null: only
// when the context maps one pixel to more than one device pixel (a display or
// host scale above 1), and only when the image really holds the w x h
// picture at twice the size (a damaged or missing one falls back to the 1x).
inline const juce::Image* sharpFrames (juce::Graphics& g, const juce::Image* sharp, int w, int h)
{
    if (sharp == nullptr || ! sharp->isValid() || sharp->getWidth() != 2 * w || sharp->getHeight() < 2 * h)
        return nullptr;
    return g.getInternalContext().getPhysicalPixelScaleFactor() > 1.0f ? sharp : nullptr;
}

} // namespace tidewell
