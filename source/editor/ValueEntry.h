#pragma once

#include "core/ParameterTable.h"
#include "editor/PrintStyle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tidewell
{

// The small field where a knob's value is typed, on a plate over the knob: the
// value in the knob's units or its 0..10 number (KnobEntry.h), with a row
// below saying what it takes. Return sets the parameter as one host gesture
// and closes; text that is not a value on the knob is refused: the field
// stays open, its text selected, and the row turns to the warning ink.
// Escape or a click elsewhere closes it without a change. Message thread.
class ValueEntry : public juce::Component,
                   private juce::TextEditor::Listener,
                   private juce::Timer
{
public:
    ValueEntry();
    ~ValueEntry() override;

    // Opens over the knob (a sibling of this component), inside the parent,
    // showing the current value in the units, selected, with the keyboard.
    // `row` is the parameter's row of the table.
    void open (const juce::Component& knob, const parameterTable::Parameter& row, juce::RangedAudioParameter& parameter);

    // What Return does. True when the value was taken (the field is then closed).
    bool commit();
    // What Escape and the keyboard going elsewhere do.
    void close();

    // A key that reached another part of the editor while the field is open
    // but without the keyboard: some hosts keep the keyboard with the
    // control that had it before the menu opened. Typed into the field
    // (Return commits, Escape closes). False when the field is not open.
    bool takeKey (const juce::KeyPress& key);

    bool isOpen() const noexcept { return parameter != nullptr; }
    bool wasRefused() const noexcept { return refused; }
    juce::TextEditor& getField() noexcept { return field; }
    const juce::String& getHint() const noexcept { return hint; }
    juce::Font getHintFont() const;

    // Called after the field closes, however it closed; told whether the
    // keyboard was still in the field (Return, Escape) rather than gone elsewhere.
    std::function<void (bool hadKeyboard)> onClose;

    static constexpr int plateWidth = 152, plateHeight = 44;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void showRefused (bool isRefused);
    // The field takes the keyboard as soon as its window has it: opened from
    // a menu item, the window gets the keyboard back from the closed menu a
    // moment later (and hands it to the control that had it before).
    void takeKeyboard();
    void timerCallback() override;
    int keyboardTries = 0;

    juce::SharedResourcePointer<PrintFace> face;
    juce::TextEditor field;
    juce::String hint;
    const parameterTable::Parameter* row = nullptr;
    juce::RangedAudioParameter* parameter = nullptr; // the processor's; set while open
    bool refused = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueEntry)
};

} // namespace tidewell
