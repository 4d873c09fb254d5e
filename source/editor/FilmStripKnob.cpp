/*
 * Shows a slider's value as one frame of a vertical image strip and turns mouse, keyboard and
 * screen-reader input into value changes. Mouse presses are offered to contextClick first, and
 * those it does not catch go on to juce::Slider. A drag stays with the slider until Shift is seen,
 * then is tracked here until release. Key steps and screen-reader changes set the value
 * synchronously inside a drag notification scope.
 */
#include "editor/FilmStripKnob.h"

#include "editor/SharpImage.h"

namespace tidewell
{

FilmStripKnob::FilmStripKnob (const juce::String& name)
    : juce::Slider (name)
{
}

FilmStripKnob::~FilmStripKnob() = default;

int FilmStripKnob::currentFrameIndex() const
{
    if (frameCount <= 0)
        return 0;

    // With 64 frames on a 0 to 10 range, a value of 5 gives 63 * 0.5 = 31.5, so frame 31; 9.9
    // gives 62.37, so frame 62.
    const auto lo = getMinimum(), hi = getMaximum();
    // A collapsed range has one position: the first frame.
    const auto proportion = hi > lo ? juce::jlimit (0.0, 1.0, (getValue() - lo) / (hi - lo)) : 0.0;
    return static_cast<int> ((double) (frameCount - 1) * proportion);
}

void FilmStripKnob::paint (juce::Graphics& g)
{
    if (strip == nullptr || ! strip->isValid() || frameHeight <= 0)
        return;

    const auto index = currentFrameIndex();
    // The source rectangle is in pixels of the normal strip: with a frameHeight of 80, frame 3
    // starts at y = 240.
    drawer.draw (g, *this, *strip, sharpStrip, getLocalBounds(), { 0, index * frameHeight, frameWidth, frameHeight });
}

void FilmStripKnob::resized()
{
}

//==============================================================================
void FilmStripKnob::mouseDown (const juce::MouseEvent& e)
{
    // A caught press returns before any drag state is touched, so heldByMouse stays false and the
    // slider starts no gesture.
    if (contextClick.catchDown (e))
        return;
    // Set before the slider sees the press, because its mouseDown can already send the drag-start
    // notification.
    heldByMouse = true;
    ownDrag = false;
    lastDragPosition = e.position;
    juce::Slider::mouseDown (e);
}

void FilmStripKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || contextClick.catchDrag())
        return;

    const auto fine = e.mods.isShiftDown();
    if (! ownDrag && ! fine)
    {
        juce::Slider::mouseDrag (e);
        // Kept up to date during the slider's own drag, so that when Shift goes down the first
        // fine move is measured from here and the knob does not jump.
        lastDragPosition = e.position;
        return;
    }

    // Once begun, this branch also handles moves after Shift is released, at full speed. The
    // slider has not followed the fine moves and would not carry on from the same place.
    if (! ownDrag)
    {
        ownDrag = true;
        dragProportion = valueToProportionOfLength (getValue());
    }

    // Right and up raise the value, as in the slider's own drag.
    const auto moved = (e.position.x - lastDragPosition.x) + (lastDragPosition.y - e.position.y);
    lastDragPosition = e.position;
    const auto speed = fine ? 0.25 : 1.0;
    // With a sensitivity of 200, moving 20 pixels right adds 20 / 200 = 0.1 of the length, or
    // 0.025 with Shift.
    dragProportion = juce::jlimit (0.0, 1.0, dragProportion + (double) moved * speed / (double) getMouseDragSensitivity());
    setValue (proportionOfLengthToValue (dragProportion), juce::sendNotificationSync);
}

void FilmStripKnob::mouseUp (const juce::MouseEvent& e)
{
    if (contextClick.catchUp())
        return;
    ownDrag = false;
    // The slider ends its gesture in this call, so heldByMouse is cleared only afterwards and
    // listeners to the drag end still see the mouse as the source.
    juce::Slider::mouseUp (e);
    heldByMouse = false;
}

// A second right-click is no reset to the default.
void FilmStripKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isContextClick (e))
        juce::Slider::mouseDoubleClick (e);
}

//==============================================================================
void FilmStripKnob::setKeyboardSteps (double arrowStep, double pageStep) noexcept
{
    keyArrowStep = arrowStep;
    keyPageStep = pageStep;
}

bool FilmStripKnob::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets the key travel on to the parent components. Shift is not tested, so
    // Shift with an arrow steps like the arrow alone.
    if (! isEnabled() || key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown()
        || key.getModifiers().isCommandDown())
        return false;

    const auto value = getValue();
    const struct
    {
        int code;
        double target;
    } keys[] = {
        { juce::KeyPress::upKey, value + keyArrowStep },
        { juce::KeyPress::rightKey, value + keyArrowStep },
        { juce::KeyPress::downKey, value - keyArrowStep },
        { juce::KeyPress::leftKey, value - keyArrowStep },
        { juce::KeyPress::pageUpKey, value + keyPageStep },
        { juce::KeyPress::pageDownKey, value - keyPageStep },
        { juce::KeyPress::homeKey, getMinimum() },
        { juce::KeyPress::endKey, getMaximum() },
    };
    for (const auto& k : keys)
        if (key.getKeyCode() == k.code)
        {
            // Clamped to the range: 9.95 plus a step of 0.1 stops at a maximum of 10. The key
            // counts as used even when the value is already at the end.
            stepTo (juce::jlimit (getMinimum(), getMaximum(), k.target));
            return true;
        }
    return false;
}

void FilmStripKnob::stepTo (double newValue)
{
    // The scope sends drag start now and drag end on return. The notification has to be
    // synchronous to fall between the two.
    const ScopedDragNotification gesture (*this);
    setValue (newValue, juce::sendNotificationSync);
}

//==============================================================================
juce::String FilmStripKnob::getValueDescription()
{
    return describeValue != nullptr ? describeValue (getValue()) : getTextFromValue (getValue());
}

namespace
{
// Presents the knob as a slider with a readable and writable value. It offers no actions, so
// changes arrive through the Value interface.
class KnobAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit KnobAccessibilityHandler (FilmStripKnob& k)
        : juce::AccessibilityHandler (k, juce::AccessibilityRole::slider, juce::AccessibilityActions {},
                                      Interfaces { std::make_unique<Value> (k) })
    {
    }

private:
    struct Value : juce::AccessibilityValueInterface
    {
        explicit Value (FilmStripKnob& k) : knob (k) {}

        bool isReadOnly() const override { return false; }
        double getCurrentValue() const override { return knob.getValue(); }
        juce::String getCurrentValueAsString() const override { return knob.getValueDescription(); }

        void setValue (double newValue) override
        {
            const juce::Slider::ScopedDragNotification gesture (knob);
            knob.setValue (newValue, juce::sendNotificationSync);
        }
        // Text is converted by the slider's own parser, then takes the same gesture path as a
        // number.
        void setValueAsString (const juce::String& text) override { setValue (knob.getValueFromText (text)); }

        juce::AccessibilityValueInterface::AccessibleValueRange getRange() const override
        {
            return { { knob.getMinimum(), knob.getMaximum() }, knob.getInterval() };
        }

        FilmStripKnob& knob;
    };
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> FilmStripKnob::createAccessibilityHandler()
{
    return std::make_unique<KnobAccessibilityHandler> (*this);
}

} // namespace tidewell
