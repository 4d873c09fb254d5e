/*
 * Sends key presses and mouse drags straight to the editor's controls and checks what reaches the
 * parameters. Two tables, one of keys and one of drags, pair a start value with the value expected
 * at the end. Their tests set the start from the host, attach a recorder, act on the control and
 * then compare. The recorder has to come after the start value, so that its events hold the
 * gesture under test and not the setup.
 */
#include "EditorTestSupport.h"

#include "core/ParameterIds.h"

#include <cmath>

using namespace editortest;
namespace ids = tidewell::ParameterIds;

namespace
{
using KeyboardTest = EditorFixture;

// Scaling by ten turns steps of 0.1 into whole numbers; the small tolerance is needed since most
// tenths have no exact binary form. 0.3 gives 3 and passes, 0.35 gives 3.5 and fails.
bool isOnTheGrid (double value) { return std::abs (value * 10.0 - std::round (value * 10.0)) < 1.0e-6; }

// One key press, on the 0 to 10 scale. A row whose from equals its to stands for a key that must
// not move the knob, and that loosens the check on the host's events.
struct KeyCase
{
    const char* what;
    int key;
    float from, to;
};

// Arrows step by 0.1, the page keys by 1. From 4.3 a whole page fits both ways; from 9.5 it does
// not, and 9.5 + 1 must stop at 10 rather than be dropped.
const KeyCase keyCases[] = {
    { "up", juce::KeyPress::upKey, 4.3f, 4.4f },
    { "right", juce::KeyPress::rightKey, 4.3f, 4.4f },
    { "down", juce::KeyPress::downKey, 4.3f, 4.2f },
    { "left", juce::KeyPress::leftKey, 4.3f, 4.2f },
    { "page up", juce::KeyPress::pageUpKey, 4.3f, 5.3f },
    { "page down", juce::KeyPress::pageDownKey, 4.3f, 3.3f },
    { "home", juce::KeyPress::homeKey, 4.3f, 0.0f },
    { "end", juce::KeyPress::endKey, 4.3f, 10.0f },
    { "page up near the top stops at the end", juce::KeyPress::pageUpKey, 9.5f, 10.0f },
    { "page down near the bottom stops at 0", juce::KeyPress::pageDownKey, 0.5f, 0.0f },
    { "up at the end stays", juce::KeyPress::upKey, 10.0f, 10.0f },
};
} // namespace

// Each key moves the parameter through the attachment, as one host gesture.
TEST_F (KeyboardTest, KnobKeysStepTheParameterAsOneGesture)
{
    const auto knobs = knobsOf (*editor);
    for (const auto& k : knobs)
        for (const auto& c : keyCases)
        {
            SCOPED_TRACE (juce::String (k.id) + ": " + c.what);
            // Each case sets its own start, so none depends on where the one before left the knob.
            setFromHost (k.id, c.from);
            HostRecorder host (parameter (k.id));
            EXPECT_TRUE (k.knob.keyPressed (juce::KeyPress (c.key)));
            // The parameter and the slider are both read, since a fault in the link between them
            // could leave one behind.
            EXPECT_NEAR (value (k.id), c.to, 1.0e-5);
            EXPECT_NEAR (k.knob.getValue(), c.to, 1.0e-5);
            // A key that moves the knob gives a single value inside the gesture, printed with one
            // decimal: up from 4.3 reads "begin 4.4 end". At a stop there is no new value, so
            // silence and an empty gesture both pass.
            if (c.from != c.to)
                EXPECT_EQ (host.events.joinIntoString (" "), "begin " + juce::String (c.to, 1) + " end");
            else
                EXPECT_TRUE (host.events.isEmpty() || host.events.joinIntoString (" ") == "begin end");
        }
}

// Shortcuts with Ctrl, Alt or Cmd belong to the host; other keys are not the knob's.
TEST_F (KeyboardTest, KnobLeavesShortcutsAndOtherKeysAlone)
{
    auto& knob = editor->getDepthKnob();
    setFromHost (ids::chorusDepth, 4.3f);
    // The knob takes the first three keys when they come without a modifier, so here it is the
    // modifier alone that must make it refuse.
    const juce::KeyPress ignored[] = {
        { juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0 },
        { juce::KeyPress::pageUpKey, juce::ModifierKeys::altModifier, 0 },
        { juce::KeyPress::homeKey, juce::ModifierKeys::commandModifier, 0 },
        juce::KeyPress (juce::KeyPress::spaceKey),
        juce::KeyPress (juce::KeyPress::tabKey),
        juce::KeyPress ('a'),
    };
    for (const auto& key : ignored)
    {
        SCOPED_TRACE (key.getTextDescription());
        // Returning false is how a JUCE component passes a key on to its parents; true would
        // swallow it.
        EXPECT_FALSE (knob.keyPressed (key));
        EXPECT_NEAR (value (ids::chorusDepth), 4.3f, 1.0e-5);
    }
}

// Space (or Return) on a focused switch does what a click does.
TEST_F (KeyboardTest, SpaceTogglesTheSwitches)
{
    auto& stereo = editor->getStereoSwitch();
    // The toggles below are read against this start, so a different one ends the test here.
    ASSERT_EQ (value (ids::stereoProc), 1.0f);
    EXPECT_TRUE (stereo.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (value (ids::stereoProc), 0.0f);
    EXPECT_FALSE (stereo.getToggleState());
    EXPECT_TRUE (stereo.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (value (ids::stereoProc), 1.0f);

    // The push switch is momentary: the chorus flips, the switch stays up.
    auto& push = editor->getOnSwitch();
    ClickCounter clicks;
    push.addListener (&clicks);
    ASSERT_EQ (value (ids::chorusOn), 1.0f);
    EXPECT_TRUE (push.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (value (ids::chorusOn), 0.0f);
    EXPECT_FALSE (editor->getOnLed().getToggleState());
    EXPECT_FALSE (push.getToggleState());
    // The value alone cannot tell one flip from three, so the clicks are counted too.
    EXPECT_EQ (clicks.clicks, 1);
    EXPECT_TRUE (push.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (value (ids::chorusOn), 1.0f);
    EXPECT_EQ (clicks.clicks, 2);
    // The button holds a plain pointer to its listener, so the local counter must be taken off
    // before it goes out of scope.
    push.removeListener (&clicks);

    // A space with a modifier is the host's; the LED, disabled, ignores it.
    EXPECT_FALSE (stereo.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (value (ids::stereoProc), 1.0f);
    editor->getOnLed().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_EQ (value (ids::chorusOn), 1.0f);
}

TEST_F (KeyboardTest, TabOrderRunsThroughTheControlsOnly)
{
    const std::vector<juce::Component*> expected {
        &editor->getStereoSwitch(),
        &editor->getDepthKnob(),
        &editor->getMixKnob(),
        &editor->getSpeedKnob(),
        &editor->getOnSwitch(),
    };
    EXPECT_EQ (editor->focusableControls(), expected);

    // Shown overlays never join the order.
    editor->getFocusRing().setTarget (&editor->getDepthKnob());
    editor->getReadoutTracker().setKeyboardControl (&editor->getDepthKnob());
    // With the readout hidden, the comparison that follows would prove nothing about overlays.
    ASSERT_TRUE (editor->getReadout().isVisible());
    EXPECT_EQ (editor->focusableControls(), expected);

    // The traverser walks them in that order and the editor holds them together.
    EXPECT_TRUE (editor->isKeyboardFocusContainer());
    auto traverser = editor->createKeyboardFocusTraverser();
    // Stops one short of the end, so what comes after the last control is not checked.
    for (size_t i = 0; i + 1 < expected.size(); ++i)
        EXPECT_EQ (traverser->getNextComponent (expected[i]), expected[i + 1]) << i;
}

namespace
{
// dx and dy are pixels from the previous position, not from the press. y grows downwards, so a
// negative dy is a move up and raises the value.
struct DragStep
{
    float dx, dy;
    bool shift;
};

// steps must not be empty: the test reads its first entry to choose the modifier for the press.
struct DragCase
{
    const char* what;
    float from;
    std::vector<DragStep> steps;
    float to;
};

// The slider's own drag covers the whole range in 250 pixels (0.04 per pixel);
// with Shift a pixel is worth a quarter of that.
const DragCase dragCases[] = {
    { "normal drag right", 0.0f, { { 40, 0, false } }, 1.6f },
    { "fine drag right", 0.0f, { { 40, 0, true } }, 0.4f },
    { "fine drag up", 0.0f, { { 0, -40, true } }, 0.4f },
    { "fine drag down", 5.0f, { { 0, 40, true } }, 4.6f },
    { "Shift pressed during the drag", 0.0f, { { 20, 0, false }, { 20, 0, true } }, 1.0f },
    { "Shift released during the drag", 0.0f, { { 20, 0, true }, { 20, 0, false } }, 1.0f },
    { "small fine moves add up", 0.0f, std::vector<DragStep> (10, DragStep { 3, 0, true }), 0.3f },
    { "fine drag stops at the end", 9.8f, { { 100, 0, true } }, 10.0f },
};
} // namespace

TEST_F (KeyboardTest, ShiftDragMovesAtAQuarterOfTheSpeedInStepsOfATenth)
{
    auto& knob = editor->getSpeedKnob();
    for (const auto& c : dragCases)
    {
        SCOPED_TRACE (c.what);
        setFromHost (ids::chorusSpeed, c.from);
        HostRecorder host (parameter (ids::chorusSpeed));

        auto at = centreOf (knob);
        knob.mouseDown (mouseEvent (knob, at, true, 1, c.steps.front().shift ? juce::ModifierKeys::shiftModifier : 0));
        for (const auto& s : c.steps)
        {
            // Positions add up while Shift may change between steps: 20 pixels at 0.04 and 20 at
            // 0.01 make 0.8 + 0.2 = 1.0.
            at += { s.dx, s.dy };
            drag (knob, at, s.shift ? juce::ModifierKeys::shiftModifier : 0);
            // Checked after each step, not just at the end. A fine move of 3 pixels is worth 0.03,
            // less than one step, so the knob must stay on a tenth while the fraction is carried
            // along; otherwise ten such moves would not reach 0.3.
            EXPECT_TRUE (isOnTheGrid (knob.getValue())) << knob.getValue();
        }
        release (knob, at);

        EXPECT_NEAR (value (ids::chorusSpeed), c.to, 1.0e-5);
        // One gesture around all of the drag's values.
        ASSERT_GE (host.events.size(), 2);
        EXPECT_EQ (host.events[0], "begin");
        EXPECT_EQ (host.events[host.events.size() - 1], "end");
        // The search starts past the opening "begin", so -1 means that no second gesture was
        // started, even where Shift changes halfway.
        EXPECT_EQ (host.events.indexOf ("begin", false, 1), -1);
    }
}
