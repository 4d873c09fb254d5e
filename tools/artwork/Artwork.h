#pragma once

#include "Canvas.h"

#include <juce_graphics/juce_graphics.h>

namespace artwork
{

// The typefaces the pictures are printed with, loaded from DejaVu font files
// (Debian packages fonts-dejavu-core and fonts-dejavu-extra).
struct Fonts
{
    juce::Typeface::Ptr sansBold, sansCondensedBold, serifBoldItalic;

    // Loads the faces from the folder holding DejaVuSans-Bold.ttf and its
    // siblings. Returns one line per file that could not be used, naming the
    // file, the reason and the Debian package that ships it; empty on success.
    juce::StringArray load (const juce::File& folder);
};

// Where the editor places its controls, in window pixels.
namespace layout
{
inline constexpr int windowWidth = 370, windowHeight = 476;
inline constexpr int knobFrames = 65;

struct Box
{
    int x, y, w, h;
};
inline constexpr Box depthKnob { 91, 71, 76, 73 };
inline constexpr Box speedKnob { 149, 168, 73, 73 };
inline constexpr Box mixKnob { 206, 71, 73, 73 };
inline constexpr Box led { 167, 296, 39, 41 };
inline constexpr Box pushSwitch { 160, 349, 51, 50 };
inline constexpr Box stereoSwitch { 32, 14, 31, 20 };
}

// Pointer angle of a knob frame, in degrees clockwise from straight up:
// -150 (lower left) for frame 0, 0 for frame 32, +150 (lower right) for frame 64.
float knobAngleForFrame (int frame);

// The backdrop and the pedal with everything printed on it, without the
// knobs, the LED and the push switch (their frames are drawn over crops of it).
Canvas renderBase (const Fonts& fonts);

// One knob frame: the base cropped at the knob's bounds with the knob drawn over it.
Canvas renderKnobFrame (const Canvas& base, layout::Box box, float angleDegrees);

// The LED and the push switch, off (frame 0) or on/pressed (frame 1), over the base.
Canvas renderLedFrame (const Canvas& base, bool lit);
Canvas renderPushSwitchFrame (const Canvas& base, bool pressed);

// The mono/stereo rings on transparency: left ring bright; right ring bright in stereo.
Canvas renderStereoFrame (bool stereo);

// Stacks frames of equal size top to bottom.
Canvas stackFrames (const std::vector<Canvas>& frames);

// Conversions for the PNG writer. Opaque pictures are written as ARGB with
// alpha 255 everywhere, or as RGB (no alpha channel) when asked.
juce::Image toImage (const Canvas& canvas, juce::Image::PixelFormat format);

} // namespace artwork
