#include "editor/Editor.h"

#include "core/FactoryPresets.h"
#include "core/ParameterIds.h"
#include "editor/KnobUnits.h"
#include "core/ParameterSet.h"
#include "core/Processor.h"
#include "editor/PngCheck.h"
#include "editor/SharpImage.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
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
    setUpContextMenus();

    setSize (370, 476);
    // A fixed size: hosts are told that the editor cannot be resized (VST3's
    // canResize, LV2's ui:noUserResize), and any other size asked of it
    // through the constrainer is held to this one.
    setResizable (false, false);
    setResizeLimits (370, 476, 370, 476);
}

namespace
{
namespace table = parameterTable;
using table::ControlKind;

juce::Rectangle<int> rectangleOf (table::Bounds b) { return { b.x, b.y, b.width, b.height }; }

template <typename Visit>
void forEachRow (ControlKind kind, Visit&& visit)
{
    for (size_t i = 0; i < table::count; ++i)
        if (table::table[i].editor.kind == kind)
            visit (i, table::table[i]);
}
} // namespace

Knob_frames& Editor::knobFor (const char* parameterId) noexcept { return *knobs[table::indexOf (parameterId)]; }

Toggle_frames& Editor::toggleFor (const char* parameterId) noexcept { return *toggles[table::indexOf (parameterId)]; }

// The knobs first, then the toggles, each in table order: a later one lies
// above an earlier one (none overlap).
void Editor::createKnobs()
{
    forEachRow (ControlKind::knob, [this] (size_t i, const table::Parameter& p) {
        auto& knob = *(knobs[i] = std::make_unique<Knob_frames> (p.editor.componentName));
        addAndMakeVisible (knob);
        // Placeholder range: the attachment installs the parameter's own.
        knob.setRange (0.0, 10.0, 0.0);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        knob.addListener (this);
        knob.setBounds (rectangleOf (p.editor.bounds));
    });
}

void Editor::createToggles()
{
    auto place = [this] (juce::Button& button, table::Bounds bounds) {
        addAndMakeVisible (button);
        // Construction copied the name into the label; only the picture is wanted.
        button.setButtonText ("");
        button.addListener (this);
        button.setBounds (rectangleOf (bounds));
    };
    for (size_t i = 0; i < table::count; ++i)
    {
        const auto& e = table::table[i].editor;
        if (e.kind == ControlKind::knob)
            continue;
        toggles[i] = std::make_unique<Toggle_frames> (e.componentName);
        place (*toggles[i], e.bounds);
        if (e.kind == ControlKind::ledAndPushSwitch)
        {
            onLed = toggles[i].get();
            onSwitch = std::make_unique<ToggleClick_frames> (e.pushSwitchName);
            place (*onSwitch, e.pushSwitchBounds);
        }
    }
}

void Editor::loadStrips()
{
    forEachRow (ControlKind::knob, [this] (size_t i, const table::Parameter& p) { knobs[i]->selectStrip (p.editor.strip); });

    forEachRow (ControlKind::toggle, [this] (size_t i, const table::Parameter&) {
        toggles[i]->loadStrip (BinaryData::switch_stereo_png, BinaryData::switch_stereo_pngSize,
                               BinaryData::switch_stereo_2x_png, BinaryData::switch_stereo_2x_pngSize);
    });
    onLed->loadStrip (BinaryData::led_on_png, BinaryData::led_on_pngSize,
                      BinaryData::led_on_2x_png, BinaryData::led_on_2x_pngSize);
    onSwitch->loadStrip (BinaryData::switch_on_png, BinaryData::switch_on_pngSize,
                         BinaryData::switch_on_2x_png, BinaryData::switch_on_2x_pngSize);
}

// Each attachment sets its control from the parameter's current value: the
// switches', then the knobs'.
void Editor::attachParameters()
{
    auto& state = processor.getParameterState();
    for (size_t i = 0; i < table::count; ++i)
        if (toggles[i] != nullptr)
            buttonAttachments[i] = std::make_unique<ButtonAttachment> (state, table::table[i].id, *toggles[i]);
    for (size_t i = 0; i < table::count; ++i)
        if (knobs[i] != nullptr)
            sliderAttachments[i] = std::make_unique<SliderAttachment> (state, table::table[i].id, *knobs[i]);
}

// Titles, roles and value texts for screen readers.
void Editor::describeControls()
{
    forEachRow (ControlKind::knob, [this] (size_t i, const table::Parameter& p) {
        auto& knob = *knobs[i];
        knob.setTitle (p.editor.title);
        knob.describeValue = [&knob, &p] (double value) {
            return knobSpokenValue (p, knob.getTextFromValue (value), value);
        };
    });

    forEachRow (ControlKind::toggle, [this] (size_t i, const table::Parameter& p) {
        auto& toggle = *toggles[i];
        toggle.setTitle (p.editor.title);
        toggle.describeValue = [&toggle, &p] { return valueText (p, toggle.getToggleState() ? 1.0f : 0.0f); };
    });

    forEachRow (ControlKind::ledAndPushSwitch, [this] (size_t, const table::Parameter& p) {
        // The push switch is momentary: what it reports is the state it switches.
        onSwitch->setTitle (p.name);
        onSwitch->setAccessibleRole (juce::AccessibilityRole::button);
        onSwitch->describeValue = [this, &p] { return valueText (p, onLed->getToggleState() ? 1.0f : 0.0f); };

        onLed->setTitle (p.editor.title);
        onLed->setAccessibleRole (juce::AccessibilityRole::image);
        onLed->describeValue = [this, &p] { return valueText (p, onLed->getToggleState() ? 1.0f : 0.0f); };
    });
}

// Knobs step by their parameter's interval with the arrows and ten of them
// with Page Up/Down. Tab order as the table says (the input-mode switch,
// depth, mix, speed, the push switch; the LED is disabled, so it never takes
// the focus). A click on one of them gives it the focus. The readout and the
// ring go above the controls.
void Editor::setUpKeyboard()
{
    forEachRow (ControlKind::knob, [this] (size_t i, const table::Parameter& p) {
        // The interval as the decimal it is written as (0.1, not 0.1f's double).
        const auto step = std::round ((double) p.interval * 1.0e6) / 1.0e6;
        knobs[i]->setWantsKeyboardFocus (true);
        knobs[i]->setKeyboardSteps (step, 10.0 * step);
    });

    std::vector<std::pair<int, juce::Component*>> order;
    for (size_t i = 0; i < table::count; ++i)
        order.emplace_back (table::table[i].editor.focusOrder, controlOf (i));
    std::sort (order.begin(), order.end());
    int place = 0;
    for (auto& [rank, c] : order)
    {
        c->setExplicitFocusOrder (++place);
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
    // A knob's plate lies in free background beside it, clear of every knob
    // face and every printed label, jack and screw (its row's readoutPlate):
    // above the top row there is no room (screws, VANTORELLE, the top jack),
    // so the depth and mix plates sit under their labels, left and right of
    // the speed knob, and the speed plate under SPEED.
    forEachRow (ControlKind::knob, [this] (size_t i, const table::Parameter& p) {
        const auto plate = p.editor.readoutPlate;
        readoutTracker->follow (*knobs[i], p, { plate.x, plate.y, plate.width, ValueReadout::knobPlateHeight });
    });
    // A switch's plate says what its state does, on one row beside it: right
    // of the input-mode plate, above the top jack; right of the push switch.
    for (size_t i = 0; i < table::count; ++i)
    {
        const auto& p = table::table[i];
        if (p.editor.kind == ControlKind::knob)
            continue;
        const auto plate = p.editor.readoutPlate;
        auto* state = toggles[i].get();
        readoutTracker->follow (*controlOf (i), { plate.x, plate.y, plate.width, ValueReadout::switchPlateHeight }, [state, &p] {
            return ReadoutTexts { {}, {}, switchStateText (p, state->getToggleState()) };
        });
    }

    focusRing = std::make_unique<FocusRing>();
    addChildComponent (*focusRing);

    juce::Desktop::getInstance().addFocusChangeListener (this);
}

juce::Component* Editor::controlOf (size_t row) const noexcept
{
    if (knobs[row] != nullptr)
        return knobs[row].get();
    if (table::table[row].editor.kind == ControlKind::ledAndPushSwitch)
        return onSwitch.get();
    return toggles[row].get();
}

// Each control's right-click and Ctrl-click; the field for typed values, above
// the controls.
void Editor::setUpContextMenus()
{
    parameterMenu = std::make_unique<ParameterMenu> (*this);
    valueEntry = std::make_unique<ValueEntry>();
    addChildComponent (*valueEntry);

    addKeyListener (this);
    for (size_t i = 0; i < table::count; ++i)
    {
        auto& control = *controlOf (i);
        control.addKeyListener (this);
        auto opensMenu = [this, &control] (const juce::MouseEvent& e) { openContextMenu (control, e.getScreenPosition()); };
        if (knobs[i] != nullptr)
            knobs[i]->contextClick.onContextClick = std::move (opensMenu);
        else if (&control == onSwitch.get())
            onSwitch->contextClick.onContextClick = std::move (opensMenu);
        else
            toggles[i]->contextClick.onContextClick = std::move (opensMenu);
    }
}

bool Editor::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // A key can reach the Standalone's window before the focus change that
    // hands its keyboard to the editor has been delivered (it comes
    // asynchronously): the editor takes the keyboard now and the key with it.
    if (origin != nullptr && origin == keyWindow.getComponent() && takesFocusFromWindow (origin)
        && origin->hasKeyboardFocus (false))
    {
        grabKeyboardFocus();
        return keyPressed (key);
    }
    return valueEntry != nullptr && ! valueEntry->getField().hasKeyboardFocus (false) && valueEntry->takeKey (key);
}

void Editor::parentHierarchyChanged()
{
    auto* window = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone ? getTopLevelComponent() : nullptr;
    if (window == this)
        window = nullptr;
    if (window == keyWindow.getComponent())
        return;
    if (auto* old = keyWindow.getComponent())
        old->removeKeyListener (this);
    keyWindow = window;
    if (window != nullptr)
        window->addKeyListener (this);
}

// The menu of the row whose control this is: a knob can take a typed value
// (when the field closes with the keyboard in it, the knob takes the keyboard
// back); every control has the default and the factory sounds.
bool Editor::openContextMenu (juce::Component& control, std::optional<juce::Point<int>> screenPosition)
{
    for (size_t i = 0; i < table::count; ++i)
    {
        if (controlOf (i) != &control)
            continue;
        const auto& row = table::table[i];
        auto* parameter = processor.getParameterState().getParameter (row.id);
        if (parameter == nullptr)
            return false;

        ParameterMenu::Request request { *parameter, control, {} };
        if (knobs[i] != nullptr)
            request.enterValue = [this, &control, &row, parameter] {
                valueEntry->onClose = [this, &control] (bool hadKeyboard) {
                    if (hadKeyboard && isShowing())
                        control.grabKeyboardFocus();
                };
                valueEntry->open (control, row, *parameter);
                // The keys are the field's now, wherever the host left the keyboard.
                showFocusRingAround (nullptr);
            };
        parameterMenu->setPresets (presetChoices());
        parameterMenu->show (request, screenPosition);
        return true;
    }
    return false;
}

// The factory sounds that suit the processor's channels (a widener needs a
// mono input and a stereo output), in menu order. A bus the host has not
// enabled yet counts with the layout it had last (stereo at first).
PresetChoices Editor::presetChoices()
{
    const auto channels = [this] (bool isInput) {
        auto* bus = processor.getBus (isInput, 0);
        return bus != nullptr ? bus->getLastEnabledLayout().size() : 0;
    };
    const auto inputs = channels (true);
    const auto outputs = channels (false);
    PresetChoices choices;
    std::vector<const FactoryPreset*> suited;
    for (const auto& preset : factoryPresets())
        if (preset.suits (inputs, outputs))
        {
            choices.names.add (preset.name);
            suited.push_back (&preset);
        }
    choices.load = [this, suited] (int index) {
        if (index >= 0 && (size_t) index < suited.size())
            loadPreset (*suited[(size_t) index]);
    };
    return choices;
}

// A state restore, as a host loading the sound would do it. The host hears
// every parameter move inside its own gesture, as if the player had turned
// them all at once, so it can record and undo the change.
void Editor::loadPreset (const FactoryPreset& preset)
{
    const auto block = preset.stateBlock();
    const auto& parameters = processor.getParameters();
    for (auto* p : parameters)
        p->beginChangeGesture();
    processor.setStateInformation (block.getData(), (int) block.getSize());
    for (auto* p : parameters)
        p->endChangeGesture();
}

// Attachments first: each unregisters from its control as it goes; the
// readout's tracker before the knobs it listens to.
Editor::~Editor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    if (auto* window = keyWindow.getComponent())
        window->removeKeyListener (this);

    for (auto& a : buttonAttachments)
        a.reset();
    for (auto& a : sliderAttachments)
        a.reset();

    readoutTracker.reset();
    focusRing.reset();
    readout.reset();
    valueEntry.reset();
    parameterMenu.reset();

    for (auto& k : knobs)
        k.reset();
    onLed = nullptr;
    for (auto& t : toggles)
        t.reset();
    onSwitch.reset();

    background = {};
    sharpBackground = {};
}

void Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
    backgroundDrawer.draw (g, *this, background, &sharpBackground, background.getBounds(), background.getBounds());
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
    if (c == nullptr)
        return false;
    for (size_t i = 0; i < table::count; ++i)
        if (c == knobs[i].get() || c == toggles[i].get())
            return true;
    return c == onSwitch.get();
}

// The ring keeps FocusRing::margin around each control, except above the
// input-mode switch, where INPUT MODE is printed 3 px above it: there the
// ring's band lies in those 3 px, clear of the print.
juce::Rectangle<int> Editor::focusOutlineFor (const juce::Component& control) const
{
    auto outline = control.getBounds().expanded (FocusRing::margin);
    if (&control == toggles[table::indexOf (ParameterIds::stereoProc)].get())
        outline.setTop (control.getY() - FocusRing::band);
    return outline;
}

void Editor::showFocusRingAround (juce::Component* control, bool withReadout)
{
    if (control != nullptr)
        focusRing->setTarget (control, focusOutlineFor (*control));
    else
        focusRing->setTarget (nullptr);
    readoutTracker->setKeyboardControl (control, withReadout);
}

// A Tab from a focused control passes through here on its way up: the window
// then moves the focus to the next control.
bool Editor::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
    {
        for (auto* control : focusableControls())
            if (control->hasKeyboardFocus (false))
                return openContextMenu (*control);
        return false;
    }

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
    // The value field keeps the keyboard while it is clicked in; a press
    // anywhere else closes it without a change.
    if (valueEntry != nullptr && (pressed == valueEntry.get() || valueEntry->isParentOf (pressed)))
        return;
    if (valueEntry != nullptr)
        valueEntry->close();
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

// The Standalone app's window takes the keyboard itself when it opens (and
// when its frame is clicked), where Tab has nowhere to go: the editor takes
// it on, so Tab walks the controls at once. In a plug-in host the host's
// window decides where keys go (its shortcuts among them): there the editor
// takes the keyboard only when clicked.
bool Editor::takesFocusFromWindow (const juce::Component* focusedComponent) const
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone && focusedComponent != nullptr
           && focusedComponent->isParentOf (this) && isShowing();
}

// Arrives after the press that moved the focus, if a press did.
void Editor::globalFocusChanged (juce::Component* focusedComponent)
{
    if (takesFocusFromWindow (focusedComponent))
    {
        grabKeyboardFocus(); // and this runs again, for the editor
        return;
    }
    auto* control = isControl (focusedComponent) && ! valueEntry->isOpen() ? focusedComponent : nullptr;
    showFocusRingAround (control, control != focusedByClick);
    focusedByClick = nullptr;
}

} // namespace tidewell
