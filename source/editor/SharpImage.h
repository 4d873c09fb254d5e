#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

// The same onto a pixel grid: each region pixel spans `size` output pixels
// (below 1 to shrink), and the region starts `offset` output pixels into the
// first one (0 to 1 each way). Output pixels the region covers only in part
// get that part of it (as alpha), so drawn over what lies under it the
// picture sits between pixels without being resampled again. The image is
// just large enough to hold the region.
juce::Image areaResampledOnGrid (const juce::Image& source, juce::Rectangle<int> region, double size,
                                 juce::Point<double> offset);

// Where the origin of a Graphics context lies in device pixels, modulo one
// (0 to 1 each way): read back from the clip, whose edges are always whole
// device pixels, through a transform magnified enough to show fractions.
// The origin itself when the clip is empty.
juce::Point<double> deviceOriginFraction (juce::Graphics& g);

// Draws a picture at the editor's scale from the best image: the 1x one at
// scale 1 (or when the 2x one is missing, damaged or of another size), the 2x
// one at scale 2 and above, and between 1 and 2 the 2x one area-averaged
// onto the device pixels first (kept until the scale or the place changes),
// so the picture stays sharp at 1.25, 1.5 or 1.75 as well.
//
// Between 1 and 2 a component's corner rarely falls on a whole device pixel
// (the Standalone app's window puts the editor at logical (1, 57): device
// (1.5, 85.5) at 1.5), and JUCE would resample every picture there half a
// pixel off, soft. So the editor's corner is moved to the nearest whole
// device pixel, and every picture of the editor is laid on that grid: the
// 2x art area-averaged exactly as the whole window would be, then copied
// 1:1 onto device pixels.
class ScaledDrawer
{
public:
    // owner: the component painting (its editor, or itself when it is in
    // none, sets the grid); dest: where in the owner; source: the picture's
    // rectangle in the 1x image (twice that in the 2x one).
    void draw (juce::Graphics& g, const juce::Component& owner, const juce::Image& small, const juce::Image* sharp,
               juce::Rectangle<int> dest, juce::Rectangle<int> source);

    void clear() { cache.clear(); }

private:
    float cachedScale = 0.0f;
    // By source rectangle and offset on the grid (in 1/1024 pixel).
    std::map<std::tuple<int, int, int, int, int, int>, juce::Image> cache;
};

} // namespace tidewell
