#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <tuple>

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

// A region of an image resampled to another size by area averaging: each
// output pixel is the mean of the source pixels under it, weighted by how much
// of each it covers (premultiplied, so transparency counts). Shrinking by a
// factor below 2 this way keeps fine detail without the aliasing of bilinear
// sampling. The result is an ARGB image of the given size.
juce::Image areaResampled (const juce::Image& source, juce::Rectangle<int> region, int width, int height);

// Draws a picture of w x h pixels at the editor's scale from the best image:
// the 1x one at scale 1, the 2x one from above 1, and between 1 and 2 the 2x
// one shrunk with areaResampled to the device size first (kept until the
// scale changes), so the picture stays sharp at 1.25 or 1.5 as well.
class ScaledDrawer
{
public:
    // dest: where in the component; source: the picture's rectangle in the 1x
    // image (twice that in the 2x one).
    void draw (juce::Graphics& g, const juce::Image& small, const juce::Image* sharp,
               juce::Rectangle<int> dest, juce::Rectangle<int> source);

    void clear() { cache.clear(); }

private:
    float cachedScale = 0.0f;
    std::map<std::tuple<int, int, int, int>, juce::Image> cache;
};

} // namespace tidewell
