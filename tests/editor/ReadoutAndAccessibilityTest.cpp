#include "EditorTestSupport.h"

#include "core/ParameterIds.h"
#include "editor/KnobUnits.h"

using namespace editortest;
namespace ids = tidewell::ParameterIds;
using tidewell::parameterTable::row;

namespace
{
using ReadoutTest = EditorFixture;
using AccessibilityTest = EditorFixture;

struct UnitsCase
{
    const char* id;
    double value;
    const char* units;
};

// Depth: % of the 5..30 ms sweep; speed: the LFO rate, 0.498 Hz per step of 1
// from 0.02 Hz; mix: the wet gain, 0.075 per step of 1, and the same in dB.
const UnitsCase unitsCases[] = {
    { ids::chorusDepth, 0.0, "0 % of sweep" },
    { ids::chorusDepth, 4.3, "43 % of sweep" },
    { ids::chorusDepth, 10.0, "100 % of sweep" },
    { ids::chorusSpeed, 0.0, "0.02 Hz" },
    { ids::chorusSpeed, 4.3, "2.16 Hz" },
    { ids::chorusSpeed, 10.0, "5.00 Hz" },
    { ids::chorusMix, 0.0, "wet off" },
    { ids::chorusMix, 0.1, "wet 0.01, -42.5 dB" },
    { ids::chorusMix, 4.0, "wet 0.30, -10.5 dB" },
    { ids::chorusMix, 10.0, "wet 0.75, -2.5 dB" },
};

juce::MouseWheelDetails wheelUp()
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.05f;
    return wheel;
}
} // namespace

TEST (KnobUnits, TextsInTheUnitsTheSoundFollows)
{
    for (const auto& c : unitsCases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        EXPECT_EQ (tidewell::knobUnitsText (row (c.id), c.value), c.units);
    }
}

// The pointer resting on a knob shows its name, the host's text and the units,
// on a plate beside the knob; leaving hides it.
TEST_F (ReadoutTest, HoverShowsTheValueBesideTheKnob)
{
    setFromHost (ids::chorusSpeed, 4.3f);
    auto& readout = editor->getReadout();
    auto& tracker = editor->getReadoutTracker();
    auto& knob = editor->getSpeedKnob();

    tracker.mouseEnter (mouseEvent (knob, centreOf (knob), false));
    ASSERT_TRUE (readout.isVisible());
    EXPECT_EQ (readout.getHeading(), "SPEED");
    EXPECT_EQ (readout.getHostText(), "0.43");
    EXPECT_EQ (readout.getDetail(), "2.16 Hz");
    EXPECT_EQ (readout.getBounds(), tracker.plateFor (knob));
    EXPECT_FALSE (readout.getBounds().intersects (knob.getBounds()));
    EXPECT_TRUE (editor->getLocalBounds().contains (readout.getBounds()));

    // A value from the host while it shows updates it.
    setFromHost (ids::chorusSpeed, 10.0f);
    EXPECT_EQ (readout.getHostText(), "1.00");
    EXPECT_EQ (readout.getDetail(), "5.00 Hz");

    tracker.mouseExit (mouseEvent (knob, { -5.0f, -5.0f }, false));
    EXPECT_FALSE (readout.isVisible());
    EXPECT_EQ (tracker.getShown(), nullptr);
}

// While dragged the readout follows the value, also when the pointer leaves
// the knob, and goes with the release.
TEST_F (ReadoutTest, DragShowsTheValueUntilTheRelease)
{
    auto& readout = editor->getReadout();
    auto& tracker = editor->getReadoutTracker();
    auto& knob = editor->getDepthKnob();
    const auto start = centreOf (knob);

    tracker.mouseEnter (mouseEvent (knob, start, false));
    press (knob, start);
    drag (knob, start + juce::Point<float> (40.0f, 0.0f));
    ASSERT_TRUE (readout.isVisible());
    EXPECT_EQ (readout.getHeading(), "DEPTH");
    EXPECT_EQ (readout.getHostText(), "0.16");
    EXPECT_EQ (readout.getDetail(), "16 % of sweep");

    tracker.mouseExit (mouseEvent (knob, start + juce::Point<float> (120.0f, 0.0f), true));
    drag (knob, start + juce::Point<float> (120.0f, 0.0f));
    EXPECT_TRUE (readout.isVisible());
    EXPECT_EQ (readout.getHostText(), "0.48");
    release (knob, start + juce::Point<float> (120.0f, 0.0f));
    EXPECT_FALSE (readout.isVisible());
}

// The wheel shows the knob it turns, with the new value, even without an enter first.
TEST_F (ReadoutTest, WheelShowsTheNewValue)
{
    auto& readout = editor->getReadout();
    auto& tracker = editor->getReadoutTracker();
    auto& knob = editor->getMixKnob();
    setFromHost (ids::chorusMix, 4.0f);

    const auto e = mouseEvent (knob, centreOf (knob), false);
    knob.mouseWheelMove (e, wheelUp());
    tracker.mouseWheelMove (e, wheelUp());
    ASSERT_TRUE (readout.isVisible());
    EXPECT_EQ (readout.getHeading(), "MIX");
    EXPECT_GT (value (ids::chorusMix), 4.0f);
    EXPECT_EQ (readout.getHostText(), knob.getTextFromValue (knob.getValue()));
    EXPECT_EQ (readout.getDetail(), tidewell::knobUnitsText (row (ids::chorusMix), knob.getValue()));
}

// A drag wins over a hover, a hover over the keyboard focus; the focus ring's
// knob keeps the readout after the others end.
TEST_F (ReadoutTest, DragThenHoverThenKeyboardKnob)
{
    auto& tracker = editor->getReadoutTracker();
    auto& depth = editor->getDepthKnob();
    auto& mix = editor->getMixKnob();

    editor->globalFocusChanged (&depth);
    EXPECT_EQ (editor->getFocusRing().getTarget(), &depth);
    EXPECT_EQ (tracker.getShown(), &depth);

    tracker.mouseEnter (mouseEvent (mix, centreOf (mix), false));
    EXPECT_EQ (tracker.getShown(), &mix);
    EXPECT_TRUE (depth.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (tracker.getShown(), &mix) << "the hovered knob stays shown after a key step elsewhere";

    tracker.mouseExit (mouseEvent (mix, { -5.0f, -5.0f }, false));
    EXPECT_EQ (tracker.getShown(), &depth);
    EXPECT_EQ (editor->getReadout().getHostText(), "0.01");

    // Focus on a switch moves the ring and the readout there.
    editor->globalFocusChanged (&editor->getStereoSwitch());
    EXPECT_EQ (editor->getFocusRing().getTarget(), &editor->getStereoSwitch());
    EXPECT_EQ (tracker.getShown(), &editor->getStereoSwitch());
    EXPECT_EQ (editor->getReadout().getDetail(), "Stereo: both channels through the chorus");

    // Focus outside the controls hides the ring.
    editor->globalFocusChanged (editor);
    EXPECT_FALSE (editor->getFocusRing().isVisible());
}

// Hovering or focusing a switch shows what its state does, on a one-row
// plate, and the plate follows the state however it changes.
TEST_F (ReadoutTest, SwitchesShowTheirStateOnThePlate)
{
    auto& tracker = editor->getReadoutTracker();
    auto& readout = editor->getReadout();
    auto& stereo = editor->getStereoSwitch();
    auto& push = editor->getOnSwitch();

    tracker.mouseEnter (mouseEvent (stereo, centreOf (stereo), false));
    ASSERT_TRUE (readout.isVisible());
    EXPECT_FALSE (readout.getTexts().hasHeadingRow());
    EXPECT_EQ (readout.getDetail(), "Stereo: both channels through the chorus");
    EXPECT_EQ (readout.getBounds(), tracker.plateFor (stereo));
    click (stereo);
    EXPECT_EQ (value (ids::stereoProc), 0.0f);
    EXPECT_EQ (readout.getDetail(), "Mono: left channel only");
    setFromHost (ids::stereoProc, 1.0f);
    EXPECT_EQ (readout.getDetail(), "Stereo: both channels through the chorus");
    tracker.mouseExit (mouseEvent (stereo, { -5.0f, -5.0f }, false));
    EXPECT_FALSE (readout.isVisible());

    // The push switch tells the chorus it switches: the LED's state.
    editor->globalFocusChanged (&push);
    ASSERT_TRUE (readout.isVisible());
    EXPECT_EQ (readout.getDetail(), "Chorus on");
    EXPECT_EQ (readout.getBounds(), tracker.plateFor (push));
    click (push);
    EXPECT_EQ (value (ids::chorusOn), 0.0f);
    EXPECT_EQ (readout.getDetail(), "Chorus off");
    setFromHost (ids::chorusOn, 1.0f);
    EXPECT_EQ (readout.getDetail(), "Chorus on");

    // The LED is only an indicator: it has no readout of its own.
    EXPECT_TRUE (tracker.plateFor (editor->getOnLed()).isEmpty());
}

// A knob focused by a click has the ring but no plate over it: a mouse drag
// shows the readout only while it lasts; the first key step brings it up to stay.
TEST_F (ReadoutTest, AClickedKnobShowsItsReadoutFromTheFirstKeyStep)
{
    auto& tracker = editor->getReadoutTracker();
    auto& readout = editor->getReadout();
    auto& depth = editor->getDepthKnob();
    const auto start = centreOf (depth);

    tracker.setKeyboardControl (&depth, false);
    EXPECT_FALSE (readout.isVisible());

    press (depth, start);
    drag (depth, start + juce::Point<float> (30.0f, 0.0f));
    EXPECT_EQ (tracker.getShown(), &depth);
    release (depth, start + juce::Point<float> (30.0f, 0.0f));
    EXPECT_FALSE (readout.isVisible()) << "a mouse drag left the plate over the clicked knob";

    EXPECT_TRUE (depth.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (readout.isVisible());
    EXPECT_EQ (tracker.getShown(), &depth);
    EXPECT_EQ (readout.getHostText(), depth.getTextFromValue (depth.getValue()));

    // A key step on a knob without the focus does not claim the readout.
    tracker.setKeyboardControl (nullptr);
    EXPECT_TRUE (editor->getMixKnob().keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_FALSE (readout.isVisible());
}

// The ring and the readout are drawn above the controls; the ring stays
// outside the control it marks, so the control's own frame is untouched.
TEST_F (ReadoutTest, RingAndReadoutDrawOverTheWindowNotIntoTheRingedControl)
{
    auto& knob = editor->getMixKnob();
    const auto plain = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    editor->globalFocusChanged (&knob);
    const auto ringed = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto around = knob.getBounds().expanded (tidewell::FocusRing::margin);
    EXPECT_EQ (editor->getFocusRing().getBounds(), around);

    auto crop = [] (const juce::Image& im, juce::Rectangle<int> r) { return im.getClippedImage (r).createCopy(); };
    const auto readoutArea = editor->getReadout().getBounds();
    ASSERT_TRUE (editor->getReadout().isVisible());
    // The focused knob's frame shows untouched, whole: the plate lies beside it.
    EXPECT_FALSE (readoutArea.intersects (knob.getBounds()));
    EXPECT_EQ (differingPixels (crop (ringed, knob.getBounds()), crop (plain, knob.getBounds())), 0);
    EXPECT_GT (differingPixels (crop (ringed, around.withHeight (knob.getY() - around.getY())),
                                crop (plain, around.withHeight (knob.getY() - around.getY()))),
               40);
    EXPECT_GT (differingPixels (crop (ringed, readoutArea), crop (plain, readoutArea)), readoutArea.getWidth() * 4);
}

// The ring around each control that takes the keyboard is drawn off the
// print: at 1x and 2x, no pixel it changes is a printed label, a jack or a
// screw of the background (INPUT MODE lies 3 px above the input-mode switch),
// nor a pixel of the control it marks.
TEST_F (ReadoutTest, FocusRingStaysClearOfThePrint)
{
    auto isPrint = [] (juce::Colour c) { return c.getRed() >= 140 && c.getGreen() >= 140 && c.getBlue() >= 120; };
    const struct
    {
        float scale;
        juce::Image background;
    } scales[] = {
        { 1.0f, decode (BinaryData::background_png, BinaryData::background_pngSize) },
        { 2.0f, decode (BinaryData::background_2x_png, BinaryData::background_2x_pngSize) },
    };
    const auto controls = editor->focusableControls();
    ASSERT_EQ (controls.size(), 5u);
    for (const auto& s : scales)
    {
        SCOPED_TRACE (s.scale);
        editor->globalFocusChanged (nullptr);
        const auto plain = editor->createComponentSnapshot (editor->getLocalBounds(), true, s.scale);
        for (auto* control : controls)
        {
            SCOPED_TRACE (control->getName());
            editor->globalFocusChanged (control);
            editor->getReadout().setVisible (false);
            const auto ringed = editor->createComponentSnapshot (editor->getLocalBounds(), true, s.scale);
            const auto own = (control->getBounds().toFloat() * s.scale).getSmallestIntegerContainer();
            int changed = 0, onPrint = 0, onControl = 0;
            for (int y = 0; y < ringed.getHeight(); ++y)
                for (int x = 0; x < ringed.getWidth(); ++x)
                    if (ringed.getPixelAt (x, y) != plain.getPixelAt (x, y))
                    {
                        ++changed;
                        onPrint += isPrint (s.background.getPixelAt (x, y)) ? 1 : 0;
                        onControl += own.contains (x, y) ? 1 : 0;
                    }
            EXPECT_GT (changed, (int) (100 * s.scale)) << "no ring drawn";
            EXPECT_EQ (onPrint, 0);
            EXPECT_EQ (onControl, 0);
        }
    }
    // The measure sees the print: the INPUT MODE label lies where the ring
    // would be with the margin it keeps elsewhere.
    const auto& bg = scales[0].background;
    const auto usual = editor->getStereoSwitch().getBounds().expanded (tidewell::FocusRing::margin);
    int printInUsualRing = 0;
    for (int x = usual.getX(); x < usual.getRight(); ++x)
        for (int y = usual.getY(); y < usual.getY() + tidewell::FocusRing::band; ++y)
            printInUsualRing += isPrint (bg.getPixelAt (x, y)) ? 1 : 0;
    EXPECT_GT (printInUsualRing, 5);
}

// The README's table of a knob's three scales says what the plug-in shows:
// for each knob at 4, the host's text and the plate's units.
TEST_F (ReadoutTest, TheReadmesTableOfTheThreeScalesIsWhatTheKnobsShow)
{
    const auto readme = juce::StringArray::fromLines (juce::File (TIDEWELL_README).loadFileAsString());
    const auto table = readme.indexOf ("| A knob at 4 | Host's text (0.00 to 1.00) | Number (0 to 10, steps of 0.1) | Units (the plate's second row) |");
    ASSERT_GE (table, 0) << "no table of the three scales in " << TIDEWELL_README;
    const struct
    {
        const char* label;
        const char* id;
    } knobs[] = { { "Depth", ids::chorusDepth }, { "Speed", ids::chorusSpeed }, { "Mix", ids::chorusMix } };
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.label);
        juce::StringArray cells;
        for (int i = table + 2; i < readme.size() && readme[i].startsWith ("|"); ++i)
            if (readme[i].startsWith (juce::String ("| ") + k.label + " |"))
                cells.addTokens (readme[i], "|", {});
        cells.trim();
        cells.removeEmptyStrings();
        ASSERT_EQ (cells.size(), 4) << cells.joinIntoString ("|");
        auto& p = parameter (k.id);
        EXPECT_EQ (cells[1], p.getText (p.convertTo0to1 (4.0f), 0));
        EXPECT_EQ (cells[2], "4");
        EXPECT_TRUE (cells[3].startsWith (tidewell::knobUnitsText (row (k.id), 4.0))) << cells[3];
    }
}

//==============================================================================
namespace
{
struct Spoken
{
    juce::AccessibilityRole role;
    juce::String title, value;
};

Spoken read (std::unique_ptr<juce::AccessibilityHandler> handler)
{
    Spoken s { handler->getRole(), handler->getTitle(), {} };
    if (auto* v = handler->getValueInterface())
        s.value = v->getCurrentValueAsString();
    return s;
}
} // namespace

// Every control reads out a role, a title and a value text that follow the parameters.
TEST_F (AccessibilityTest, EveryControlHasARoleATitleAndAValue)
{
    setFromHost (ids::chorusDepth, 4.3f);
    setFromHost (ids::chorusSpeed, 10.0f);
    setFromHost (ids::chorusMix, 0.0f);
    setFromHost (ids::stereoProc, 0.0f);
    setFromHost (ids::chorusOn, 0.0f);

    using R = juce::AccessibilityRole;
    const struct
    {
        std::function<std::unique_ptr<juce::AccessibilityHandler>()> make;
        R role;
        const char* title;
        const char* value;
    } controls[] = {
        { [&] { return editor->getDepthKnob().createAccessibilityHandler(); }, R::slider, "Depth", "0.43, 43 % of sweep" },
        { [&] { return editor->getSpeedKnob().createAccessibilityHandler(); }, R::slider, "Speed", "1.00, 5.00 Hz" },
        { [&] { return editor->getMixKnob().createAccessibilityHandler(); }, R::slider, "Mix", "0.00, wet off" },
        { [&] { return editor->getStereoSwitch().createAccessibilityHandler(); }, R::toggleButton, "Input mode", "Mono" },
        { [&] { return editor->getOnSwitch().createAccessibilityHandler(); }, R::button, "Chorus", "Off" },
        { [&] { return editor->getOnLed().createAccessibilityHandler(); }, R::image, "Chorus indicator", "Off" },
    };
    for (const auto& c : controls)
    {
        SCOPED_TRACE (c.title);
        const auto spoken = read (c.make());
        EXPECT_EQ (spoken.role, c.role);
        EXPECT_EQ (spoken.title, c.title);
        EXPECT_EQ (spoken.value, c.value);
    }

    setFromHost (ids::stereoProc, 1.0f);
    setFromHost (ids::chorusOn, 1.0f);
    EXPECT_EQ (read (editor->getStereoSwitch().createAccessibilityHandler()).value, "Stereo");
    EXPECT_EQ (read (editor->getOnSwitch().createAccessibilityHandler()).value, "On");
    EXPECT_TRUE (editor->getStereoSwitch().createAccessibilityHandler()->getCurrentState().isChecked());
    EXPECT_FALSE (editor->getOnSwitch().createAccessibilityHandler()->getCurrentState().isCheckable());
}

// What a screen reader does goes through the attachments as a host gesture.
TEST_F (AccessibilityTest, ScreenReaderActionsReachTheParameters)
{
    auto knob = editor->getDepthKnob().createAccessibilityHandler();
    auto* valueInterface = knob->getValueInterface();
    ASSERT_NE (valueInterface, nullptr);
    const auto range = valueInterface->getRange();
    EXPECT_EQ (range.getMinimumValue(), 0.0);
    EXPECT_EQ (range.getMaximumValue(), 10.0);
    EXPECT_NEAR (range.getInterval(), 0.1, 1.0e-6);

    {
        HostRecorder host (parameter (ids::chorusDepth));
        valueInterface->setValue (7.2);
        EXPECT_EQ (host.events.joinIntoString (" "), "begin 7.2 end");
    }
    EXPECT_NEAR (value (ids::chorusDepth), 7.2f, 1.0e-5);

    auto stereo = editor->getStereoSwitch().createAccessibilityHandler();
    ASSERT_TRUE (stereo->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_EQ (value (ids::stereoProc), 0.0f);
    ASSERT_TRUE (stereo->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (value (ids::stereoProc), 1.0f);

    auto push = editor->getOnSwitch().createAccessibilityHandler();
    ASSERT_TRUE (push->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (value (ids::chorusOn), 0.0f);
    EXPECT_FALSE (editor->getOnSwitch().getToggleState());
}
