/*
 * Drives a whole plugin editor attached to a live processor, using synthetic mouse events and
 * host-style parameter writes, then checks component state, parameter values and drawn pixels
 * against each other. The fixture builds a new processor and editor for each test, so a test can
 * change parameters without affecting the next. Reference pixels come from decoding the embedded
 * PNGs directly and cutting out one frame, which keeps them independent of the editor's own
 * drawing. A pixel comparison gives 0 for a match and -1 for images of different size, so a wrong
 * size fails the equality checks too.
 */
#include "EditorTestSupport.h"

#include "core/ParameterIds.h"

#include <thread>

using namespace editortest;
namespace ids = tidewell::ParameterIds;

namespace
{
using EditorTest = EditorFixture;

// Draws the editor with all its visible children. At a scale of 1.0 one image pixel is one
// component unit, so component bounds can be used directly as pixel coordinates.
juce::Image editorPixels (juce::Component& editor)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

// A clipped image still refers to the pixels of its source; the copy has its own, starting at (0,
// 0), and lines up with what frameOf() returns.
juce::Image region (const juce::Image& im, juce::Rectangle<int> r) { return im.getClippedImage (r).createCopy(); }
} // namespace

TEST_F (EditorTest, FixedSizeWindow)
{
    EXPECT_EQ (editor->getWidth(), 370);
    EXPECT_EQ (editor->getHeight(), 476);
    EXPECT_FALSE (editor->isResizable());
    // The size is not checked after this call, only that the editor has not become resizable.
    editor->setSize (500, 600); // what a host asking for another size amounts to
    EXPECT_FALSE (editor->isResizable());

    // The constrainer, which hosts and windows size the editor through, holds
    // every other size to the editor's own.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 370);
    EXPECT_EQ (constrainer->getMaximumWidth(), 370);
    EXPECT_EQ (constrainer->getMinimumHeight(), 476);
    EXPECT_EQ (constrainer->getMaximumHeight(), 476);
    // One request is larger than the editor in both directions and one is smaller, so both the
    // maximum and the minimum limits have to act.
    for (const auto& asked : { juce::Rectangle<int> (0, 0, 740, 1000), juce::Rectangle<int> (0, 0, 100, 80) })
    {
        editor->setBoundsConstrained (asked);
        EXPECT_EQ (editor->getBounds(), (juce::Rectangle<int> (0, 0, 370, 476))) << asked.toString();
    }
}

TEST_F (EditorTest, ControlsSitWhereTheArtworkExpectsThem)
{
    // The entries are in child order: entry i is compared with child i below, so adding or
    // reordering controls in the editor means changing this table as well.
    const struct
    {
        juce::Component& c;
        const char* name;
        juce::Rectangle<int> bounds;
    } controls[] = {
        { editor->getDepthKnob(), "depth", { 91, 71, 76, 73 } },
        { editor->getSpeedKnob(), "speed", { 149, 168, 73, 73 } },
        { editor->getMixKnob(), "mix", { 206, 71, 73, 73 } },
        { editor->getOnLed(), "chorus_led", { 167, 296, 39, 41 } },
        { editor->getOnSwitch(), "chorus_on", { 160, 349, 51, 50 } },
        { editor->getStereoSwitch(), "toggle_stereo", { 32, 14, 31, 20 } },
    };
    // The six controls first, then the readout, the focus ring and the value
    // field above them, hidden.
    ASSERT_EQ (editor->getNumChildComponents(), 9);
    EXPECT_EQ (editor->getChildComponent (6), &editor->getReadout());
    EXPECT_EQ (editor->getChildComponent (7), &editor->getFocusRing());
    EXPECT_EQ (editor->getChildComponent (8), &editor->getValueEntry());
    EXPECT_FALSE (editor->getReadout().isVisible());
    EXPECT_FALSE (editor->getFocusRing().isVisible());
    EXPECT_FALSE (editor->getValueEntry().isVisible());
    for (int i = 0; i < 6; ++i)
    {
        const auto& c = controls[i];
        EXPECT_EQ (editor->getChildComponent (i), &c.c) << "child order";
        EXPECT_EQ (c.c.getName(), c.name);
        EXPECT_EQ (c.c.getBounds(), c.bounds) << c.name;
        EXPECT_TRUE (c.c.isVisible());
        // Looking only at earlier controls tests each pair once. Depth and speed share some x
        // positions (91 to 167 against 149 to 222) but not y positions (71 to 144 against 168 to
        // 241), so they do not intersect.
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE (c.c.getBounds().intersects (controls[j].c.getBounds()));
        // The cast gives null for the knobs, which have no button text to check.
        if (auto* b = dynamic_cast<juce::Button*> (&c.c))
        {
            EXPECT_TRUE (b->getButtonText().isEmpty());
        }
    }
    EXPECT_FALSE (editor->getOnLed().isEnabled());
    EXPECT_EQ (editor->getDepthKnob().getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (editor->getMixKnob().getTextBoxPosition(), juce::Slider::NoTextBox);
    // The attachment replaced the placeholder range with the parameter's own.
    EXPECT_DOUBLE_EQ (editor->getSpeedKnob().getInterval(), (double) parameter (ids::chorusSpeed).getNormalisableRange().interval);
}

// Every row of the parameter table has its control where the row places it,
// named and titled as the row says, and its film strip's frames are the size
// the row gives: the editor, the art and the table cannot disagree.
TEST_F (EditorTest, EveryParameterHasTheControlItsRowDescribes)
{
    namespace table = tidewell::parameterTable;
    // Searches direct children and gives the first match, or null when there is none. The return
    // type is spelled out because the two return statements have different types.
    auto childNamed = [this] (const char* name) -> juce::Component* {
        for (auto* c : editor->getChildren())
            if (c->getName() == name)
                return c;
        return nullptr;
    };
    auto rectangle = [] (table::Bounds b) { return juce::Rectangle<int> (b.x, b.y, b.width, b.height); };

    for (const auto& p : table::table)
    {
        SCOPED_TRACE (p.id);
        const auto& e = p.editor;
        auto* control = childNamed (e.componentName);
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (control->getBounds(), rectangle (e.bounds));
        EXPECT_EQ (control->getTitle(), e.title);
        // Knob rows finish inside this branch with continue; everything after it deals with
        // toggles.
        if (e.kind == table::ControlKind::knob)
        {
            auto& knob = editor->knobFor (p.id);
            // Comparing addresses proves that the lookup by parameter id and the search by
            // component name reach the same object.
            EXPECT_EQ (&knob, control);
            // A frame has a size but no position, so the row's bounds are moved to the origin
            // first. The depth row becomes (0, 0, 76, 73).
            EXPECT_EQ (juce::Rectangle<int> (knob.getFrameWidth(), knob.getFrameHeight()), rectangle (e.bounds).withZeroOrigin());
            EXPECT_DOUBLE_EQ (knob.getMaximum(), (double) p.maximum);
            EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), (double) p.defaultValue);
            continue;
        }
        auto& toggle = editor->toggleFor (p.id);
        EXPECT_EQ (&toggle, control);
        EXPECT_EQ (juce::Rectangle<int> (toggle.getFrameWidth(), toggle.getFrameHeight()), rectangle (e.bounds).withZeroOrigin());
        // This kind of row describes two components for one parameter: the LED, already checked as
        // the toggle, and a push switch with its own name and bounds. The switch is titled with
        // the parameter's name, the LED with the row's editor title.
        if (e.kind == table::ControlKind::ledAndPushSwitch)
        {
            auto* push = childNamed (e.pushSwitchName);
            // Also rules out a missing switch, since a null pointer cannot equal the address of an
            // existing one, so the next lines may dereference it.
            ASSERT_EQ (push, &editor->getOnSwitch());
            EXPECT_EQ (push->getBounds(), rectangle (e.pushSwitchBounds));
            EXPECT_EQ (push->getTitle(), p.name);
        }
    }
}

// The whole window as drawn: the background everywhere outside the controls,
// and each control's current frame inside its bounds.
TEST_F (EditorTest, PaintsBackgroundAndTheFramesForTheDefaults)
{
    const auto drawn = editorPixels (*editor);
    const auto background = decode (BinaryData::background_png, BinaryData::background_pngSize);
    ASSERT_EQ (drawn.getWidth(), 370);

    const auto depth = decode (BinaryData::knob_depth_png, BinaryData::knob_depth_pngSize);
    const auto mix = decode (BinaryData::knob_mix_png, BinaryData::knob_mix_pngSize);
    const auto led = decode (BinaryData::led_on_png, BinaryData::led_on_pngSize);
    const auto push = decode (BinaryData::switch_on_png, BinaryData::switch_on_pngSize);

    // The frame index counts down the strip. Mix at its maximum uses frame 64, which starts at row
    // 64 * 73 = 4672 and ends at 4745, the bottom of the strip.
    EXPECT_EQ (differingPixels (region (drawn, { 91, 71, 76, 73 }), frameOf (depth, 0, 73)), 0);  // depth 0
    EXPECT_EQ (differingPixels (region (drawn, { 206, 71, 73, 73 }), frameOf (mix, 64, 73)), 0);  // mix 10
    EXPECT_EQ (differingPixels (region (drawn, { 167, 296, 39, 41 }), frameOf (led, 1, 41)), 0);  // on
    EXPECT_EQ (differingPixels (region (drawn, { 160, 349, 51, 50 }), frameOf (push, 0, 50)), 0); // up

    // Outside the six controls the picture is the background, unscaled at the origin.
    juce::RectangleList<int> controls;
    // Hidden children are added too, so whatever area they cover is left out of the background
    // comparison.
    for (auto* c : editor->getChildren())
        controls.add (c->getBounds());
    int mismatches = 0;
    // Counts over all 370 * 476 = 176120 pixels and checks the total once, so a wrong background
    // gives one failure with a number instead of one per pixel.
    for (int y = 0; y < 476; ++y)
        for (int x = 0; x < 370; ++x)
            if (! controls.containsPoint ({ x, y }) && drawn.getPixelAt (x, y) != background.getPixelAt (x, y))
                ++mismatches;
    EXPECT_EQ (mismatches, 0);
}

TEST_F (EditorTest, PushSwitchClickFlipsLedAndChorusOn)
{
    // The expectations below count flips from "on", so a different starting value would invert
    // them all.
    ASSERT_EQ (value (ids::chorusOn), 1.0f);
    auto& sw = editor->getOnSwitch();
    auto& led = editor->getOnLed();
    const auto ledStrip = decode (BinaryData::led_on_png, BinaryData::led_on_pngSize);

    click (sw);
    EXPECT_FALSE (led.getToggleState());
    EXPECT_EQ (value (ids::chorusOn), 0.0f);
    // The push switch keeps no state of its own: after a completed click it is untoggled again,
    // and only the LED shows the parameter.
    EXPECT_FALSE (sw.getToggleState());
    EXPECT_EQ (differingPixels (region (editorPixels (*editor), led.getBounds()), frameOf (ledStrip, 0, 41)), 0);

    click (sw);
    EXPECT_TRUE (led.getToggleState());
    EXPECT_EQ (value (ids::chorusOn), 1.0f);
    EXPECT_EQ (differingPixels (region (editorPixels (*editor), led.getBounds()), frameOf (ledStrip, 1, 41)), 0);

    // Pressed and held: the switch shows its pressed frame, nothing changes yet.
    const auto pushStrip = decode (BinaryData::switch_on_png, BinaryData::switch_on_pngSize);
    // Two clicks have brought the parameter back to 1, so the value must still be 1 while the
    // button is held and become 0 on release.
    press (sw, centreOf (sw));
    EXPECT_EQ (value (ids::chorusOn), 1.0f);
    EXPECT_EQ (differingPixels (region (editorPixels (*editor), sw.getBounds()), frameOf (pushStrip, 1, 50)), 0);
    release (sw, centreOf (sw));
    EXPECT_EQ (value (ids::chorusOn), 0.0f);
}

TEST_F (EditorTest, PushSwitchReleasedAwayChangesNothing)
{
    auto& sw = editor->getOnSwitch();
    press (sw, centreOf (sw));
    // (-40, -40) lies above and to the left of the switch. The drag comes before the release, as
    // in a real gesture, so the button learns that the pointer has left.
    drag (sw, { -40.0f, -40.0f });
    release (sw, { -40.0f, -40.0f });
    EXPECT_TRUE (editor->getOnLed().getToggleState());
    EXPECT_EQ (value (ids::chorusOn), 1.0f);
    EXPECT_FALSE (sw.getToggleState());
}

TEST_F (EditorTest, ClickingTheLedChangesNothing)
{
    auto& led = editor->getOnLed();
    // The helpers call the LED's mouse handlers directly, so the events reach it whatever hit
    // testing would have decided.
    click (led);
    doubleClick (led);
    EXPECT_TRUE (led.getToggleState());
    EXPECT_EQ (value (ids::chorusOn), 1.0f);
}

// A host changes chorus_on from its own thread: the attachment applies it on
// the message thread; the LED follows, nothing else moves.
TEST_F (EditorTest, HostAutomationOfChorusOnMovesOnlyTheLed)
{
    const auto before = editorPixels (*editor);
    // Joining at once means the parameter write is complete here, while the LED's update still
    // waits for the message loop, which this thread runs below.
    std::thread host ([this] { setFromHost (ids::chorusOn, 0.0f); });
    host.join();

    auto& led = editor->getOnLed();
    // Runs the loop in steps of 10 ms until the LED goes off, for about 5 seconds at most. If it
    // never does, the expectation below fails instead of the test hanging.
    for (int i = 0; i < 500 && led.getToggleState(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_FALSE (led.getToggleState());
    EXPECT_EQ (value (ids::chorusOn), 0.0f); // the LED's change was not written back over it
    EXPECT_FALSE (editor->getOnSwitch().getToggleState());
    EXPECT_EQ (value (ids::stereoProc), 1.0f);

    const auto after = editorPixels (*editor);
    // Copies of a juce::Image object share pixels, so real copies are needed: painting over them
    // must not touch the originals, whose LED areas are compared afterwards.
    juce::Image outsideLed = after.createCopy(), outsideLedBefore = before.createCopy();
    // Blacking out the LED area in both pictures makes it equal, so any remaining difference lies
    // elsewhere in the window.
    for (auto* im : { &outsideLed, &outsideLedBefore })
    {
        juce::Graphics g (*im);
        g.setColour (juce::Colours::black);
        g.fillRect (led.getBounds());
    }
    EXPECT_EQ (differingPixels (outsideLed, outsideLedBefore), 0);
    EXPECT_GT (differingPixels (region (after, led.getBounds()), region (before, led.getBounds())), 0);

    // And from the message thread, synchronously.
    setFromHost (ids::chorusOn, 1.0f);
    EXPECT_TRUE (led.getToggleState());
}

TEST_F (EditorTest, MonoStereoSwitchTogglesStereoProc)
{
    auto& st = editor->getStereoSwitch();
    const auto strip = decode (BinaryData::switch_stereo_png, BinaryData::switch_stereo_pngSize);
    ASSERT_EQ (value (ids::stereoProc), 1.0f);
    // render() draws the switch alone on a transparent image, so the background cannot influence
    // the comparison. Frame 1 goes with the value 1 and frame 0 with 0.
    EXPECT_EQ (differingPixels (render (st), frameOf (strip, 1, 20)), 0);

    click (st);
    EXPECT_EQ (value (ids::stereoProc), 0.0f);
    EXPECT_EQ (differingPixels (render (st), frameOf (strip, 0, 20)), 0);
    EXPECT_EQ (value (ids::chorusOn), 1.0f);

    click (st);
    EXPECT_EQ (value (ids::stereoProc), 1.0f);
    EXPECT_EQ (differingPixels (render (st), frameOf (strip, 1, 20)), 0);
}

TEST_F (EditorTest, DoubleClickResetsAKnobToTheDefault)
{
    // Each moved value has to differ from the default, or the reset would have no visible effect:
    // depth moves from 0 to 6.3 and mix from 10 to 3.7.
    const struct
    {
        tidewell::Knob_frames& knob;
        const char* id;
        float moved;
    } knobs[] = {
        { editor->getDepthKnob(), ids::chorusDepth, 6.3f },
        { editor->getSpeedKnob(), ids::chorusSpeed, 2.0f },
        { editor->getMixKnob(), ids::chorusMix, 3.7f },
    };
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.id);
        setFromHost (k.id, k.moved);
        EXPECT_NEAR (k.knob.getValue(), k.moved, 1.0e-5);
        doubleClick (k.knob);
        const auto& p = parameter (k.id);
        // getDefaultValue() is normalised to 0..1, while value() and the knob use the parameter's
        // own units, so it is converted before comparing.
        const auto expected = p.convertFrom0to1 (p.getDefaultValue());
        EXPECT_FLOAT_EQ (value (k.id), expected);
        EXPECT_NEAR (k.knob.getValue(), expected, 1.0e-6);
    }
}

TEST_F (EditorTest, DraggingAKnobWritesItsParameter)
{
    auto& knob = editor->getDepthKnob();
    const auto start = centreOf (knob);
    press (knob, start);
    // y grows downwards, so -60 drags up. Depth starts at its minimum of 0, so only an increase
    // can show. How far it moves depends on the drag sensitivity, hence the check for "above 0"
    // rather than an exact value.
    drag (knob, start + juce::Point<float> (0.0f, -60.0f));
    release (knob, start + juce::Point<float> (0.0f, -60.0f));
    EXPECT_GT (value (ids::chorusDepth), 0.0f);
    EXPECT_NEAR (knob.getValue(), value (ids::chorusDepth), 1.0e-5);
}

TEST_F (EditorTest, ReopenedEditorShowsTheSameValues)
{
    setFromHost (ids::chorusDepth, 4.2f);
    setFromHost (ids::chorusSpeed, 7.7f);
    setFromHost (ids::chorusMix, 1.5f);
    click (editor->getOnSwitch());
    click (editor->getStereoSwitch());
    const auto before = editorPixels (*editor);

    // The processor outlives the editor and holds the values. Closing must come first, because
    // createEditorIfNeeded() hands back the active editor while there is one. References taken
    // from the old editor are invalid from here on.
    closeEditor();
    openEditor();

    EXPECT_NEAR (editor->getDepthKnob().getValue(), 4.2, 1.0e-5);
    EXPECT_NEAR (editor->getSpeedKnob().getValue(), 7.7, 1.0e-5);
    EXPECT_NEAR (editor->getMixKnob().getValue(), 1.5, 1.0e-5);
    EXPECT_FALSE (editor->getOnLed().getToggleState());
    EXPECT_FALSE (editor->getStereoSwitch().getToggleState());
    EXPECT_EQ (differingPixels (editorPixels (*editor), before), 0);
}

TEST_F (EditorTest, SeveralEditorsShareTheDecodedImages)
{
    // Built directly, since the processor would return its existing editor. It is destroyed at the
    // end of the test body, before TearDown() closes the first one.
    tidewell::Editor second (processor);
    // Compares pointers to the pixel data, not colours: two separate decodes of the same PNG would
    // look equal but fail here.
    EXPECT_EQ (second.getBackground().getPixelData(), editor->getBackground().getPixelData());
    EXPECT_EQ (second.getMixKnob().getStrip()->getPixelData(), editor->getMixKnob().getStrip()->getPixelData());
    EXPECT_EQ (second.getOnLed().getStrip()->getPixelData(), editor->getOnLed().getStrip()->getPixelData());
    // Both follow the parameter.
    click (second.getOnSwitch());
    EXPECT_FALSE (editor->getOnLed().getToggleState());
}
