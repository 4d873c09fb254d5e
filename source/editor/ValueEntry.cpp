/*
 * Carries one typed value from opening to closing. While open, a non-null parameter pointer is the
 * sole mark of that state, and close clears it. Keys and editor callbacks all end in commit or
 * close; commit goes through the parser first, so refused text never reaches the parameter. A
 * short timer keeps asking for the keyboard after opening, and close reports where the keyboard
 * was so that the owner can react.
 */
#include "editor/ValueEntry.h"

#include "editor/KnobEntry.h"
#include "editor/ParameterGesture.h"

namespace tidewell
{

namespace
{
constexpr int fieldHeight = 24;
const juce::Colour fieldFill (0xff1a2127);
} // namespace

ValueEntry::ValueEntry()
{
    setVisible (false);
    setWantsKeyboardFocus (false);

    field.setFont (face->withHeight (14.0f));
    field.setJustification (juce::Justification::centred);
    field.setSelectAllWhenFocused (true);
    field.setColour (juce::TextEditor::backgroundColourId, fieldFill);
    field.setColour (juce::TextEditor::textColourId, printColours::ink);
    field.setColour (juce::TextEditor::highlightColourId, printColours::unitsInk.withAlpha (0.35f));
    field.setColour (juce::TextEditor::highlightedTextColourId, printColours::ink);
    field.setColour (juce::CaretComponent::caretColourId, printColours::unitsInk);
    field.addListener (this);
    addAndMakeVisible (field);
    showRefused (false);
}

ValueEntry::~ValueEntry()
{
    stopTimer();
    field.removeListener (this);
}

juce::Font ValueEntry::getHintFont() const
{
    return face->withHeight (10.0f);
}

void ValueEntry::open (const juce::Component& knob, const parameterTable::Parameter& knobRow, juce::RangedAudioParameter& p)
{
    row = &knobRow;
    parameter = &p;
    hint = knobEntryHint (*row);
    showRefused (false);
    field.setTitle (knob.getTitle() + " value");
    field.setDescription (hint);
    field.setText (knobEntryText (*row, p.convertFrom0to1 (p.getValue())), juce::dontSendNotification);

    // Centred on the knob first, then pushed back inside the parent, so a knob near an edge gets a
    // shifted plate rather than a clipped one.
    auto area = juce::Rectangle<int> (plateWidth, plateHeight).withCentre (knob.getBounds().getCentre());
    if (auto* parent = getParentComponent())
        area = area.constrainedWithin (parent->getLocalBounds());
    setBounds (area);
    toFront (false);
    setVisible (true);
    field.selectAll();
    takeKeyboard();
}

void ValueEntry::takeKeyboard()
{
    // The direct call below is the first try and starts the timer itself if it fails; the other 49
    // follow at 20 ms, about 980 ms in all.
    keyboardTries = 50; // a second at most
    timerCallback();
}

void ValueEntry::timerCallback()
{
    if (isOpen() && isShowing() && ! field.hasKeyboardFocus (false))
        field.grabKeyboardFocus();
    // Focus is tested again because the grab above may just have worked. A try is counted only
    // while the field is open and still without the keyboard.
    if (! isOpen() || field.hasKeyboardFocus (false) || --keyboardTries <= 0)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (20);
}

bool ValueEntry::commit()
{
    if (parameter == nullptr || row == nullptr)
        return false;
    const auto value = parseKnobEntry (*row, field.getText());
    if (! value)
    {
        showRefused (true);
        field.selectAll();
        return false;
    }
    setAsOneGesture (*parameter, parameter->convertTo0to1 (*value));
    close();
    return true;
}

void ValueEntry::close()
{
    if (parameter == nullptr)
        return;
    // Read before hiding, which takes the focus away. The pointer is cleared before hiding too: a
    // focus-lost callback then re-enters close, finds null and returns, so onClose runs once.
    const auto hadKeyboard = field.hasKeyboardFocus (false);
    parameter = nullptr;
    setVisible (false);
    if (onClose != nullptr)
        onClose (hadKeyboard);
}

bool ValueEntry::takeKey (const juce::KeyPress& key)
{
    if (! isOpen())
        return false;
    if (key.isKeyCode (juce::KeyPress::returnKey))
        commit();
    else if (key.isKeyCode (juce::KeyPress::escapeKey))
        close();
    else
        field.keyPressed (key);
    // Every key counts as used while open, even one the field ignores.
    return true;
}

void ValueEntry::showRefused (bool isRefused)
{
    // Stays set until the next open; typing does not clear it.
    refused = isRefused;
    const auto edge = refused ? printColours::warningInk : printColours::unitsInk;
    field.setColour (juce::TextEditor::outlineColourId, edge.withAlpha (0.6f));
    field.setColour (juce::TextEditor::focusedOutlineColourId, edge);
    repaint();
}

void ValueEntry::resized()
{
    // On the 152 by 44 plate this leaves 144 by 36: 24 for the field, 12 for the hint row that
    // paint draws.
    field.setBounds (getLocalBounds().reduced (4).removeFromTop (fieldHeight));
}

void ValueEntry::paint (juce::Graphics& g)
{
    drawPlate (g, getLocalBounds());

    auto hintRow = getLocalBounds().reduced (4);
    hintRow.removeFromTop (fieldHeight);
    g.setColour (refused ? printColours::warningInk : printColours::ink.withAlpha (0.8f));
    g.setFont (getHintFont());
    g.drawText (hint, hintRow, juce::Justification::centred, false);
}

void ValueEntry::textEditorReturnKeyPressed (juce::TextEditor&)
{
    commit();
}

void ValueEntry::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    close();
}

void ValueEntry::textEditorFocusLost (juce::TextEditor&)
{
    close();
}

} // namespace tidewell
