#pragma once

#include "core/ParameterIds.h"
#include "core/Processor.h"
#include "editor/Editor.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace editortest
{

// A decoded embedded PNG (straight from the bytes, bypassing the editor's code).
inline juce::Image decode (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

// One frame of a vertical strip as its own image.
inline juce::Image frameOf (const juce::Image& strip, int index, int frameHeight)
{
    return strip.getClippedImage ({ 0, index * frameHeight, strip.getWidth(), frameHeight }).createCopy();
}

// Number of pixels whose ARGB values differ.
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return -1;
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                ++count;
    return count;
}

// What a component draws, at 1:1 on a transparent image, without its parent.
inline juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
}

// A mouse event from the main mouse source at a local position of the component.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, bool buttonDown, int clicks = 1,
                                    int keyModifiers = 0)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::ModifierKeys mods ((buttonDown ? juce::ModifierKeys::leftButtonModifier : 0) | keyModifiers);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, clicks, false);
}

inline juce::Point<float> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

// A knob of the editor and the parameter it drives.
struct KnobAndId
{
    tidewell::Knob_frames& knob;
    const char* id;
};

// The editor's knobs, one per knob row of the parameter table, for tests
// that check each the same way.
inline std::vector<KnobAndId> knobsOf (tidewell::Editor& editor)
{
    namespace table = tidewell::parameterTable;
    std::vector<KnobAndId> knobs;
    for (const auto& p : table::table)
        if (p.editor.kind == table::ControlKind::knob)
            knobs.push_back ({ editor.knobFor (p.id), p.id });
    return knobs;
}

// Mouse actions delivered as the component would receive them (buttons
// declare these handlers protected; the Component interface is public).
inline void press (juce::Component& c, juce::Point<float> at) { c.mouseDown (mouseEvent (c, at, true)); }
inline void drag (juce::Component& c, juce::Point<float> to, int keyModifiers = 0)
{
    c.mouseDrag (mouseEvent (c, to, true, 1, keyModifiers));
}
inline void release (juce::Component& c, juce::Point<float> at) { c.mouseUp (mouseEvent (c, at, false)); }
inline void doubleClick (juce::Component& c) { c.mouseDoubleClick (mouseEvent (c, centreOf (c), false, 2)); }

// A press and a release over the component: one completed click.
inline void click (juce::Component& c)
{
    press (c, centreOf (c));
    release (c, centreOf (c));
}

// Counts the click notifications a button sends.
struct ClickCounter : juce::Button::Listener
{
    int clicks = 0;
    void buttonClicked (juce::Button*) override { ++clicks; }
};

// A PNG strip built in memory, kept for the whole run: the image cache keys
// decoded images by the data's address, so the bytes must never be freed and
// reused for other data within a run.
inline const juce::MemoryBlock& keepPng (const juce::Image& image)
{
    static std::vector<std::unique_ptr<juce::MemoryBlock>> kept;
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    kept.push_back (std::make_unique<juce::MemoryBlock> (out.getData(), out.getDataSize()));
    return *kept.back();
}

// A processor with its editor created the way a host does it, and deleted the
// way a host does it (the processor is told first).
struct EditorFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    tidewell::Processor processor;
    std::unique_ptr<juce::AudioProcessorEditor> owned;
    tidewell::Editor* editor = nullptr;

    void SetUp() override { openEditor(); }
    void TearDown() override
    {
        closeEditor();
        juce::ImageCache::releaseUnusedImages();
    }

    void openEditor()
    {
        owned.reset (processor.createEditorIfNeeded());
        editor = dynamic_cast<tidewell::Editor*> (owned.get());
        ASSERT_NE (editor, nullptr);
    }

    void closeEditor()
    {
        if (owned != nullptr)
            processor.editorBeingDeleted (owned.get());
        owned.reset();
        editor = nullptr;
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.getParameterState().getParameter (id); }
    float value (const char* id) { return processor.getParameterState().getRawParameterValue (id)->load(); }

    // Sets a parameter in its own units, as the host would (notifying listeners).
    void setFromHost (const char* id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }
};

// What one parameter reports to the host, in order: "begin", "end" and the
// plain values it is set to, as text ("4.4").
struct HostRecorder : juce::AudioProcessorParameter::Listener
{
    explicit HostRecorder (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override
    {
        events.add (juce::String (parameter.convertFrom0to1 (newValue), 1));
    }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }

    juce::RangedAudioParameter& parameter;
    juce::StringArray events;
};

} // namespace editortest
