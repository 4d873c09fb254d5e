#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <tuple>

namespace tidewell
{

// A region of an image resampled to another size by area averaging: each
// output pixel is the mean of the source pixels under it, weighted by how much
// of each it covers (premultiplied, so transparency counts). Shrinking by a
// factor below 2 this way keeps fine detail without the aliasing of bilinear
// sampling. The result is an ARGB image of the given size.
juce::Image areaResampled (const juce::Image& source, juce::Rectangle<int> region, int width, int height);

// Draws a picture at the editor's scale from the best image: the 1x one at
// scale 1 (or when the 2x one is missing, damaged or of another size), the 2x
// one at scale 2 and above, and between 1 and 2 the 2x one shrunk with
// areaResampled to the device size first (kept until the scale changes), so
// the picture stays sharp at 1.25 or 1.5 as well.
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
