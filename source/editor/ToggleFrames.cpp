#include "editor/ToggleFrames.h"

#include "editor/PngCheck.h"

#include <BinaryData.h>

namespace tidewell
{

Toggle_frames::Toggle_frames (const juce::String& name)
    : FilmStripToggle (name)
{
    loadStrip (BinaryData::switch_stereo_png, BinaryData::switch_stereo_pngSize,
               BinaryData::switch_stereo_2x_png, BinaryData::switch_stereo_2x_pngSize);
}

Toggle_frames::~Toggle_frames()
{
    strip = nullptr;
    sharpStrip = nullptr;
    stripImage = {};
    sharpImage = {};
}

void Toggle_frames::loadStrip (const void* data, int size, const void* sharpData, int sharpSize)
{
    stripImage = loadCachedPng (data, size);
    sharpImage = sharpData != nullptr ? loadCachedPng (sharpData, sharpSize) : juce::Image();
    drawer.clear();
    strip = &stripImage;
    sharpStrip = &sharpImage;
    frameCount = 2;
    frameHeight = stripImage.isValid() ? stripImage.getHeight() / frameCount : 0;
    frameWidth = stripImage.isValid() ? stripImage.getWidth() : 0;
}

ToggleClick_frames::ToggleClick_frames (const juce::String& name)
    : Toggle_frames (name)
{
}

ToggleClick_frames::~ToggleClick_frames() = default;

// The press shows the on frame without telling anyone; the release runs the
// button's click (which toggles the state back off with one notification when
// the mouse is still over the switch) and then makes sure the state is off.
void ToggleClick_frames::mouseDown (const juce::MouseEvent& e)
{
    if (contextClick.catchDown (e))
        return;
    pressed = true;
    Toggle_frames::mouseDown (e);
    setToggleState (pressed, juce::dontSendNotification);
}

void ToggleClick_frames::mouseUp (const juce::MouseEvent& e)
{
    if (contextClick.catchUp())
        return;
    pressed = false;
    Toggle_frames::mouseUp (e);
    setToggleState (pressed, juce::dontSendNotification);
}

void ToggleClick_frames::activate()
{
    if (! isEnabled())
        return;
    setToggleState (true, juce::dontSendNotification);
    setToggleState (false, juce::sendNotificationSync);
}

} // namespace tidewell
