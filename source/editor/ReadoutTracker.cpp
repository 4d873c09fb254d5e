/*
 * Mouse, slider and focus events each change one of a few control pointers, then call update(),
 * which picks the control to show and passes its plate and fresh texts to the readout. The
 * pointers are kept apart, so when a drag or hover ends the next one in rank takes over by itself.
 * A control has to be followed first: find() returns null for others, and they show nothing.
 */
#include "editor/ReadoutTracker.h"

namespace tidewell
{

ReadoutTracker::ReadoutTracker (ValueReadout& r)
    : readout (r)
{
}

ReadoutTracker::~ReadoutTracker()
{
    // Each followed control is dereferenced here, so it must still exist when the tracker goes.
    for (const auto& f : followed)
    {
        f.control->removeMouseListener (this);
        if (f.knob != nullptr)
            f.knob->removeListener (this);
    }
}

void ReadoutTracker::follow (FilmStripKnob& knob, const parameterTable::Parameter& parameter, juce::Rectangle<int> plate)
{
    // Captured by reference and read at each showing, so the parameter row must live as long as
    // the knob is followed.
    follow (knob, plate, [&knob, &parameter] {
        const auto value = knob.getValue();
        return ReadoutTexts { parameter.editor.label, knob.getTextFromValue (value), knobUnitsText (parameter, value) };
    });
    // The other overload has just appended this entry, so back() is the knob's.
    followed.back().knob = &knob;
    knob.addListener (this);
}

void ReadoutTracker::follow (juce::Component& control, juce::Rectangle<int> plate, std::function<ReadoutTexts()> texts)
{
    followed.push_back ({ &control, nullptr, plate, std::move (texts) });
    // False leaves out events from the control's children.
    control.addMouseListener (this, false);
}

const ReadoutTracker::Followed* ReadoutTracker::find (const juce::Component* c) const noexcept
{
    for (const auto& f : followed)
        if (f.control == c)
            return &f;
    return nullptr;
}

juce::Rectangle<int> ReadoutTracker::plateFor (const juce::Component& control) const
{
    const auto* f = find (&control);
    return f != nullptr ? f->plate : juce::Rectangle<int>();
}

ReadoutTexts ReadoutTracker::textsFor (const juce::Component& control) const
{
    const auto* f = find (&control);
    return f != nullptr ? f->texts() : ReadoutTexts();
}

void ReadoutTracker::setKeyboardControl (juce::Component* control, bool showNow)
{
    const auto* f = find (control);
    // A click sets only focused; sliderDragStarted() can promote it to keyboard later.
    focused = f != nullptr ? f->control : nullptr;
    keyboard = showNow ? focused : nullptr;
    update();
}


void ReadoutTracker::refresh()
{
    update();
}

void ReadoutTracker::mouseEnter (const juce::MouseEvent& e)
{
    if (const auto* f = find (e.eventComponent))
        hovered = f->control;
    update();
}

void ReadoutTracker::mouseExit (const juce::MouseEvent& e)
{
    // If another control has already been entered, a late exit from the old one must not clear it.
    if (hovered == e.eventComponent)
        hovered = nullptr;
    update();
}

// A host may deliver a wheel without an enter first.
void ReadoutTracker::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&)
{
    if (const auto* f = find (e.eventComponent))
        hovered = f->control;
    update();
}

void ReadoutTracker::sliderValueChanged (juce::Slider* slider)
{
    // Changes to a knob that isn't showing, such as automation, leave the readout alone.
    if (slider == shown)
        update();
}

// A change that is not a mouse drag (a key step, a screen reader) on the
// focused knob keeps its readout up from then on.
void ReadoutTracker::sliderDragStarted (juce::Slider* slider)
{
    if (const auto* f = find (slider))
    {
        dragged = f->control;
        if (f->knob != nullptr && ! f->knob->isHeldByMouse() && f->control == focused)
            keyboard = focused;
    }
    update();
}

void ReadoutTracker::sliderDragEnded (juce::Slider* slider)
{
    if (dragged == slider)
        dragged = nullptr;
    update();
}

void ReadoutTracker::update()
{
    // With the pointer on A while B is dragged, B shows; on release A returns, and once the
    // pointer leaves, the keyboard control.
    shown = dragged != nullptr ? dragged : (hovered != nullptr ? hovered : keyboard);
    // With no candidate, shown is null, find() matches nothing and the readout hides.
    const auto* f = find (shown);
    if (f == nullptr)
    {
        readout.hide();
        return;
    }
    readout.showAt (f->plate, f->texts());
}

} // namespace tidewell
