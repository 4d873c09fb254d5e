#pragma once

#include "core/ParameterTable.h"
#include "editor/FocusRing.h"
#include "editor/KnobFrames.h"
#include "editor/ParameterMenu.h"
#include "editor/ReadoutTracker.h"
#include "editor/SharpImage.h"
#include "editor/ToggleFrames.h"
#include "editor/ValueEntry.h"
#include "editor/ValueReadout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace tidewell
{

class Processor;
struct FactoryPreset;

// The plug-in window: a fixed 370 x 476 picture of the pedal with a control
// for each parameter of the table, as its row says (three knobs, the on/off
// push switch and its LED, and the mono/stereo switch), each tied to its
// parameter through JUCE's attachments (the push switch acts on the LED).
// On a display or host scale above 1 everything is drawn from the twice-size
// images, so every pixel stays sharp. Above the controls: a value readout for
// the control in use and a focus ring for the control that has the keyboard.
// A click or Tab gives a control the focus, Escape clears it. A right-click
// or Ctrl-click on a control (Shift+F10 on the focused one) opens its
// context menu, where a knob's value can be typed and a factory sound
// loaded. Message thread throughout.
class Editor : public juce::AudioProcessorEditor,
               public juce::Slider::Listener,
               public juce::Button::Listener,
               public juce::FocusChangeListener,
               private juce::KeyListener
{
public:
    explicit Editor (Processor& owner);
    ~Editor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    // Tab with the editor itself focused enters the controls (Shift+Tab from
    // the end); Escape with a control focused gives the focus back to the
    // editor; Shift+F10 opens the focused control's context menu.
    bool keyPressed (const juce::KeyPress& key) override;

    // A press on a control that takes the keyboard (the editor listens to them
    // all) gives it the focus with the ring; a press anywhere else gives the
    // focus to the editor itself and hides the ring.
    void mouseDown (const juce::MouseEvent& e) override;

    // Moves the focus ring (and the readout's keyboard knob) to the focused
    // control, or hides it when the focus is elsewhere. In the Standalone app
    // the editor takes the focus when its window has it.
    void globalFocusChanged (juce::Component* focusedComponent) override;

    // In the Standalone app, listens to the keys of the window it is placed in.
    void parentHierarchyChanged() override;

    // Read access for tests and tools: a knob's or a switch's control by its
    // parameter's ID (the LED for a parameter with a push switch).
    Knob_frames& knobFor (const char* parameterId) noexcept;
    Toggle_frames& toggleFor (const char* parameterId) noexcept;
    Knob_frames& getDepthKnob() noexcept { return knobFor (ParameterIds::chorusDepth); }
    Knob_frames& getSpeedKnob() noexcept { return knobFor (ParameterIds::chorusSpeed); }
    Knob_frames& getMixKnob() noexcept { return knobFor (ParameterIds::chorusMix); }
    Toggle_frames& getOnLed() noexcept { return toggleFor (ParameterIds::chorusOn); }
    ToggleClick_frames& getOnSwitch() noexcept { return *onSwitch; }
    Toggle_frames& getStereoSwitch() noexcept { return toggleFor (ParameterIds::stereoProc); }
    const juce::Image& getBackground() const noexcept { return background; }
    ValueReadout& getReadout() noexcept { return *readout; }
    ReadoutTracker& getReadoutTracker() noexcept { return *readoutTracker; }
    FocusRing& getFocusRing() noexcept { return *focusRing; }
    ParameterMenu& getParameterMenu() noexcept { return *parameterMenu; }
    ValueEntry& getValueEntry() noexcept { return *valueEntry; }

    // The context menu of one of the controls (the push switch's is
    // chorus_on's), beside it or at a screen position. False for anything else.
    bool openContextMenu (juce::Component& control, std::optional<juce::Point<int>> screenPosition = std::nullopt);

    // The rectangle the focus ring is drawn in for a control.
    juce::Rectangle<int> focusOutlineFor (const juce::Component& control) const;

    // The controls that take the keyboard, in Tab order.
    std::vector<juce::Component*> focusableControls();

private:
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // Construction steps, in this order.
    void createKnobs();
    void createToggles();
    void loadStrips();
    void attachParameters();
    void describeControls();
    void setUpKeyboard();
    void setUpContextMenus();
    PresetChoices presetChoices();
    void loadPreset (const FactoryPreset& preset);

    // While the value field is open without the keyboard, the keys that reach
    // a control or the editor go to the field instead.
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    bool isControl (const juce::Component* c) const noexcept;
    bool takesFocusFromWindow (const juce::Component* focusedComponent) const;
    juce::Component* controlOf (size_t row) const noexcept; // the one that takes the keyboard
    void showFocusRingAround (juce::Component* control, bool withReadout = true);

    Processor& processor;
    juce::Image background;
    juce::Image sharpBackground; // the same at twice the size, for HiDPI
    ScaledDrawer backgroundDrawer;

    // One entry per row of the parameter table, in its order: the attachment
    // and the control of that row (a knob, or a toggle: the LED for a row
    // with a push switch). The one push switch acts on its row's LED.
    std::array<std::unique_ptr<ButtonAttachment>, parameterTable::count> buttonAttachments;
    std::array<std::unique_ptr<SliderAttachment>, parameterTable::count> sliderAttachments;
    std::array<std::unique_ptr<Knob_frames>, parameterTable::count> knobs;
    std::array<std::unique_ptr<Toggle_frames>, parameterTable::count> toggles;
    std::unique_ptr<ToggleClick_frames> onSwitch;
    Toggle_frames* onLed = nullptr; // the toggle the push switch flips

    std::unique_ptr<ValueReadout> readout;
    std::unique_ptr<ReadoutTracker> readoutTracker;
    std::unique_ptr<FocusRing> focusRing;
    juce::Component* focusedByClick = nullptr;               // until the focus change it causes
    juce::Component::SafePointer<juce::Component> keyWindow; // whose keys reach keyPressed (key, origin)

    std::unique_ptr<ParameterMenu> parameterMenu;
    std::unique_ptr<ValueEntry> valueEntry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace tidewell
