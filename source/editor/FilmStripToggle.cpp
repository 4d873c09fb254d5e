/*
 * Draws a toggle from a two-frame strip with optional text beside it, and lets mouse, keys and
 * screen readers operate it. Mouse events pass through contextClick first and reach
 * juce::ToggleButton only when not caught. Keys and accessibility actions both end in the virtual
 * activate(), so an override of it changes both paths.
 */
#include "editor/FilmStripToggle.h"

#include "editor/SharpImage.h"

namespace tidewell
{

FilmStripToggle::FilmStripToggle (const juce::String& name)
    : juce::ToggleButton (name)
{
}

FilmStripToggle::~FilmStripToggle() = default;

void FilmStripToggle::resized()
{
}

void FilmStripToggle::paintButton (juce::Graphics& g, bool, bool)
{
    // The font follows the height up to a cap of 15: a toggle 16 pixels high gets 12.
    const auto fontHeight = juce::jmin (15.0f, (float) getHeight() * 0.75f);
    const auto on = getToggleState();

    if (strip != nullptr && strip->isValid() && frameHeight > 0)
        drawer.draw (g, *this, *strip, sharpStrip, { 0, 0, frameWidth, frameHeight },
                     { 0, on ? frameHeight : 0, frameWidth, frameHeight });

    // The colour has to be set before the opacity below, since setting a colour afterwards would
    // replace the dimming.
    g.setColour (findColour (juce::ToggleButton::textColourId));
    g.setFont (fontHeight);

    // Only the text dims: the picture above is already drawn at full opacity.
    if (! isEnabled())
        g.setOpacity (0.5f);

    const auto textX = frameWidth + textGap;
    // With a 40 pixel picture, a gap of 10 and a width of 120, the text starts at 50 and gets 120
    // - 50 - 2 = 68 pixels. A toggle no wider than its picture ends at -2 and draws no text.
    const auto textWidth = juce::jmax (0, getWidth() - textX) - 2;
    if (textWidth > 0 && getButtonText().isNotEmpty())
        g.drawFittedText (getButtonText(), textX, 0, textWidth, getHeight(),
                          juce::Justification::centredLeft, 10);
}

bool FilmStripToggle::keyPressed (const juce::KeyPress& key)
{
    // With any modifier held, Shift included, the key is left to the parent components.
    if (key.getModifiers().isAnyModifierKeyDown()
        || ! (key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey)))
        return false;
    // The key counts as used even when the toggle is disabled and activate() does nothing.
    activate();
    return true;
}

void FilmStripToggle::mouseDown (const juce::MouseEvent& e)
{
    // The catcher is asked at press, drag and release alike, so the button never sees part of a
    // context click and cannot fire from it.
    if (! contextClick.catchDown (e))
        juce::ToggleButton::mouseDown (e);
}

void FilmStripToggle::mouseDrag (const juce::MouseEvent& e)
{
    if (! contextClick.catchDrag())
        juce::ToggleButton::mouseDrag (e);
}

void FilmStripToggle::mouseUp (const juce::MouseEvent& e)
{
    if (! contextClick.catchUp())
        juce::ToggleButton::mouseUp (e);
}

void FilmStripToggle::activate()
{
    // setToggleState itself works on a disabled button, so this check is what stops keys and
    // screen-reader presses.
    if (isEnabled())
        setToggleState (! getToggleState(), juce::sendNotificationSync);
}

juce::String FilmStripToggle::getValueDescription() const
{
    if (describeValue != nullptr)
        return describeValue();
    return getToggleState() ? "On" : "Off";
}

namespace
{
// The role and actions are read once, when the handler is built, so a later setAccessibleRole does
// not change them on an existing handler.
class ToggleAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit ToggleAccessibilityHandler (FilmStripToggle& t)
        : juce::AccessibilityHandler (t, t.getAccessibleRole(), actionsFor (t),
                                      Interfaces { std::make_unique<Value> (t) }),
          toggle (t)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState();
        // Only the toggle role reports a checked state; with another role the state is heard
        // through the value text alone.
        if (toggle.getAccessibleRole() == juce::AccessibilityRole::toggleButton)
        {
            state = state.withCheckable();
            if (toggle.getToggleState())
                state = state.withChecked();
        }
        return state;
    }

private:
    // Static because it runs while the base class is being constructed, before the toggle member
    // is set.
    static juce::AccessibilityActions actionsFor (FilmStripToggle& t)
    {
        const auto activate = [&t] { t.activate(); };
        auto actions = juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, activate);
        if (t.getAccessibleRole() == juce::AccessibilityRole::toggleButton)
            actions.addAction (juce::AccessibilityActionType::toggle, activate);
        return actions;
    }

    struct Value : juce::AccessibilityTextValueInterface
    {
        explicit Value (FilmStripToggle& t) : toggle (t) {}
        // The value is only a spoken description; changes go through the press and toggle actions,
        // so setting text does nothing.
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return toggle.getValueDescription(); }
        void setValueAsString (const juce::String&) override {}
        FilmStripToggle& toggle;
    };

    FilmStripToggle& toggle;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> FilmStripToggle::createAccessibilityHandler()
{
    return std::make_unique<ToggleAccessibilityHandler> (*this);
}

} // namespace tidewell
