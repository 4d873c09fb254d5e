#include "editor/Editor.h"

#include "core/ParameterIds.h"
#include "core/ParameterSet.h"
#include "core/Processor.h"
#include "editor/PngCheck.h"
#include "editor/SharpImage.h"

#include <BinaryData.h>

#include <algorithm>
#include <iterator>

namespace tidewell
{

Editor::Editor (Processor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner)
{
    background = loadCachedPng (BinaryData::background_png, BinaryData::background_pngSize);
    sharpBackground = loadCachedPng (BinaryData::background_2x_png, BinaryData::background_2x_pngSize);

    createKnobs();
    createToggles();
    loadStrips();
    attachParameters();

    // The LED only indicates; the push switch is what the user clicks.
    onLed->setEnabled (false);

    describeControls();
    setUpKeyboard();

    setSize (370, 476);
    // A fixed size: hosts are told that the editor cannot be resized (VST3's
    // canResize, LV2's ui:noUserResize), and any other size asked of it
    // through the constrainer is held to this one.
    setResizable (false, false);
    setResizeLimits (370, 476, 370, 476);
}

void Editor::createKnobs()
{
    struct KnobPlace
    {
        std::unique_ptr<Knob_frames>& knob;
        const char* name;
        juce::Rectangle<int> bounds;
    };
    const KnobPlace knobs[] = {
        { depthKnob, "depth", { 91, 71, 76, 73 } },
        { speedKnob, "speed", { 149, 168, 73, 73 } },
        { mixKnob, "mix", { 206, 71, 73, 73 } },
    };
    for (const auto& k : knobs)
    {
        k.knob = std::make_unique<Knob_frames> (k.name);
        addAndMakeVisible (*k.knob);
        // Placeholder range: the attachment installs the parameter's own.
        k.knob->setRange (0.0, 10.0, 0.0);
        k.knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        k.knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        k.knob->addListener (this);
        k.knob->setBounds (k.bounds);
    }
}

void Editor::createToggles()
{
    onLed = std::make_unique<Toggle_frames> ("chorus_led");
    onSwitch = std::make_unique<ToggleClick_frames> ("chorus_on");
    stereoSwitch = std::make_unique<Toggle_frames> ("toggle_stereo");

    struct TogglePlace
    {
        juce::Button& button;
        juce::Rectangle<int> bounds;
    };
    const TogglePlace toggles[] = {
        { *onLed, { 167, 296, 39, 41 } },
        { *onSwitch, { 160, 349, 51, 50 } },
        { *stereoSwitch, { 32, 14, 31, 20 } },
    };
    for (const auto& t : toggles)
    {
        addAndMakeVisible (t.button);
        // Construction copied the name into the label; only the picture is wanted.
        t.button.setButtonText ("");
        t.button.addListener (this);
        t.button.setBounds (t.bounds);
    }
}

void Editor::loadStrips()
{
    depthKnob->selectStrip (0);
    speedKnob->selectStrip (1);
    mixKnob->selectStrip (2);

    stereoSwitch->loadStrip (BinaryData::switch_stereo_png, BinaryData::switch_stereo_pngSize,
                             BinaryData::switch_stereo_2x_png, BinaryData::switch_stereo_2x_pngSize);
    onLed->loadStrip (BinaryData::led_on_png, BinaryData::led_on_pngSize,
                      BinaryData::led_on_2x_png, BinaryData::led_on_2x_pngSize);
    onSwitch->loadStrip (BinaryData::switch_on_png, BinaryData::switch_on_pngSize,
                         BinaryData::switch_on_2x_png, BinaryData::switch_on_2x_pngSize);
}

// Each attachment sets its control from the parameter's current value.
void Editor::attachParameters()
{
    auto& state = processor.getParameterState();
    stereoAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::stereoProc, *stereoSwitch);
    onAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::chorusOn, *onLed);
    depthAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::chorusDepth, *depthKnob);
    speedAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::chorusSpeed, *speedKnob);
    mixAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::chorusMix, *mixKnob);
}

// Titles, roles and value texts for screen readers.
void Editor::describeControls()
{
    const struct
    {
        Knob_frames& knob;
        const char* title;
        KnobKind kind;
    } knobs[] = {
        { *depthKnob, "Depth", KnobKind::depth },
        { *speedKnob, "Speed", KnobKind::speed },
        { *mixKnob, "Mix", KnobKind::mix },
    };
    for (const auto& k : knobs)
    {
        k.knob.setTitle (k.title);
        k.knob.describeValue = [&knob = k.knob, kind = k.kind] (double value) {
            return knobSpokenValue (kind, knob.getTextFromValue (value), value);
        };
    }

    stereoSwitch->setTitle ("Input mode");
    stereoSwitch->describeValue = [this] { return monoStereoText (stereoSwitch->getToggleState() ? 1.0f : 0.0f); };

    // The push switch is momentary: what it reports is the chorus it switches.
    onSwitch->setTitle ("Chorus");
    onSwitch->setAccessibleRole (juce::AccessibilityRole::button);
    onSwitch->describeValue = [this] { return onOffText (onLed->getToggleState() ? 1.0f : 0.0f); };

    onLed->setTitle ("Chorus indicator");
    onLed->setAccessibleRole (juce::AccessibilityRole::image);
    onLed->describeValue = [this] { return onOffText (onLed->getToggleState() ? 1.0f : 0.0f); };
}

// Knobs step 0.1 with the arrows and 1 with Page Up/Down. Tab order: the
// input-mode switch, depth, mix, speed, the push switch (the LED is disabled,
// so it never takes the focus). A click on one of them gives it the focus.
// The readout and the ring go above the controls.
void Editor::setUpKeyboard()
{
    for (auto* knob : { depthKnob.get(), speedKnob.get(), mixKnob.get() })
    {
        knob->setWantsKeyboardFocus (true);
        knob->setKeyboardSteps (0.1, 1.0);
    }

    int order = 0;
    for (auto* c : std::initializer_list<juce::Component*> { stereoSwitch.get(), depthKnob.get(), mixKnob.get(),
                                                             speedKnob.get(), onSwitch.get() })
    {
        c->setExplicitFocusOrder (++order);
        c->setMouseClickGrabsKeyboardFocus (true);
    }

    // A press elsewhere in the window gives the focus to the editor itself
    // (no ring); Tab then enters the controls.
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    addMouseListener (this, true);

    readout = std::make_unique<ValueReadout>();
    addChildComponent (*readout);
    readoutTracker = std::make_unique<ReadoutTracker> (*readout);
    // A knob's plate lies over the knob itself, wider than it: the labels
    // under the knobs and beside the jacks stay clear.
    auto overKnob = [] (const juce::Component& knob) {
        return juce::Rectangle<int> (ValueReadout::knobPlateWidth, ValueReadout::knobPlateHeight)
            .withCentre (knob.getBounds().getCentre());
    };
    readoutTracker->follow (*depthKnob, KnobKind::depth, overKnob (*depthKnob));
    readoutTracker->follow (*speedKnob, KnobKind::speed, overKnob (*speedKnob));
    readoutTracker->follow (*mixKnob, KnobKind::mix, overKnob (*mixKnob));
    // A switch's plate says what its state does, on one row beside it: right
    // of the input-mode plate, above the top jack; right of the push switch.
    readoutTracker->follow (*stereoSwitch, { 100, 8, 214, ValueReadout::switchPlateHeight }, [this] {
        return ReadoutTexts { {}, {}, inputModeText (stereoSwitch->getToggleState()) };
    });
    readoutTracker->follow (*onSwitch, { 218, 365, 64, ValueReadout::switchPlateHeight }, [this] {
        return ReadoutTexts { {}, {}, chorusStateText (onLed->getToggleState()) };
    });

    focusRing = std::make_unique<FocusRing>();
    addChildComponent (*focusRing);

    juce::Desktop::getInstance().addFocusChangeListener (this);
}

// Attachments first: each unregisters from its control as it goes; the
// readout's tracker before the knobs it listens to.
Editor::~Editor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    stereoAttachment.reset();
    onAttachment.reset();
    depthAttachment.reset();
    speedAttachment.reset();
    mixAttachment.reset();

    readoutTracker.reset();
    focusRing.reset();
    readout.reset();

    depthKnob.reset();
    speedKnob.reset();
    mixKnob.reset();
    onLed.reset();
    onSwitch.reset();
    stereoSwitch.reset();

    background = {};
    sharpBackground = {};
}

void Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
    backgroundDrawer.draw (g, background, &sharpBackground, background.getBounds(), background.getBounds());
}

void Editor::resized()
{
}

void Editor::sliderValueChanged (juce::Slider*)
{
}

// The LED's attachment turns the flip into a change of chorus_on before this
// returns. Calls from the LED itself (its attachment following the parameter)
// and from the mono/stereo switch change no parameter here.
void Editor::buttonClicked (juce::Button* button)
{
    if (button == onSwitch.get())
        onLed->setToggleState (! onLed->getToggleState(), juce::sendNotificationSync);
    // A switch's readout follows its state, however it changed.
    if (readoutTracker != nullptr)
        readoutTracker->refresh();
}

std::vector<juce::Component*> Editor::focusableControls()
{
    return createKeyboardFocusTraverser()->getAllComponents (this);
}

bool Editor::isControl (const juce::Component* c) const noexcept
{
    const juce::Component* const controls[] = { depthKnob.get(), speedKnob.get(), mixKnob.get(),
                                                onLed.get(), onSwitch.get(), stereoSwitch.get() };
    return c != nullptr && std::find (std::begin (controls), std::end (controls), c) != std::end (controls);
}

void Editor::showFocusRingAround (juce::Component* control, bool withReadout)
{
    focusRing->setTarget (control);
    readoutTracker->setKeyboardControl (control, withReadout);
}

// A Tab from a focused control passes through here on its way up: the window
// then moves the focus to the next control.
bool Editor::keyPressed (const juce::KeyPress& key)
{
    // Escape from a focused control (its own keys pass it up) clears the
    // focus; with nothing focused the host may have a use for it.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        if (! hasKeyboardFocus (true) || hasKeyboardFocus (false))
            return false;
        grabKeyboardFocus();
        showFocusRingAround (nullptr);
        return true;
    }

    if (! key.isKeyCode (juce::KeyPress::tabKey) || ! hasKeyboardFocus (false))
        return false;
    const auto controls = focusableControls();
    if (controls.empty())
        return false;
    auto* next = key.getModifiers().isShiftDown() ? controls.back() : controls.front();
    next->grabKeyboardFocus();
    showFocusRingAround (next);
    return true;
}

// A control that takes the keyboard has already grabbed the focus by the time
// its listeners hear of the press: the ring follows it there.
void Editor::mouseDown (const juce::MouseEvent& e)
{
    auto* pressed = e.eventComponent;
    if (isControl (pressed) && pressed->getWantsKeyboardFocus() && pressed->isEnabled())
    {
        if (isShowing() && ! pressed->hasKeyboardFocus (false))
            pressed->grabKeyboardFocus();
        // The ring only: a plate left standing over a clicked knob would hide it.
        focusedByClick = pressed;
        showFocusRingAround (pressed, false);
        return;
    }
    if (isShowing() && ! hasKeyboardFocus (false))
        grabKeyboardFocus();
    showFocusRingAround (nullptr);
}

// Arrives after the press that moved the focus, if a press did.
void Editor::globalFocusChanged (juce::Component* focusedComponent)
{
    auto* control = isControl (focusedComponent) ? focusedComponent : nullptr;
    showFocusRingAround (control, control != focusedByClick);
    focusedByClick = nullptr;
}

} // namespace tidewell
