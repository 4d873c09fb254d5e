/*
 * Points the base knob's strip pointers at two images held here and derives the frame size from
 * the 1x one, starting with strip 0.
 */
#include "editor/KnobFrames.h"

#include "editor/PngCheck.h"

#include <BinaryData.h>

#include <iterator>

namespace tidewell
{

Knob_frames::Knob_frames (const juce::String& name)
    : FilmStripKnob (name)
{
    selectStrip (0);
}

// Members die before the base class, so its pointers are cleared first and never dangle.
Knob_frames::~Knob_frames()
{
    strip = nullptr;
    sharpStrip = nullptr;
    stripImage = {};
    sharpImage = {};
}

void Knob_frames::selectStrip (int index)
{
    struct Resource
    {
        const char* data;
        int size;
        const char* sharpData;
        int sharpSize;
    };
    static const Resource strips[] = {
        { BinaryData::knob_depth_png, BinaryData::knob_depth_pngSize, BinaryData::knob_depth_2x_png, BinaryData::knob_depth_2x_pngSize },
        { BinaryData::knob_speed_png, BinaryData::knob_speed_pngSize, BinaryData::knob_speed_2x_png, BinaryData::knob_speed_2x_pngSize },
        { BinaryData::knob_mix_png, BinaryData::knob_mix_pngSize, BinaryData::knob_mix_2x_png, BinaryData::knob_mix_2x_pngSize },
    };

    if (index >= 0 && index < (int) std::size (strips))
    {
        stripImage = loadCachedPng (strips[index].data, strips[index].size);
        sharpImage = loadCachedPng (strips[index].sharpData, strips[index].sharpSize);
        // ScaledDrawer keys its cache by source rectangle and offset, not by image, so frames of
        // the old strip would otherwise still match.
        drawer.clear();
    }

    strip = &stripImage;
    sharpStrip = &sharpImage;
    frameCount = 65;
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Whole-number division: a strip 6500 high gives frames of 100; an invalid image gives 0.
    frameHeight = stripImage.isValid() ? stripImage.getHeight() / frameCount : 0;
    frameWidth = stripImage.isValid() ? stripImage.getWidth() : 0;
}

} // namespace tidewell
