/*
 * Slider, mouse and focus callbacks keep three candidate pointers (dragged, hovered, keyboard) up
 * to date, and update() picks one of them to show or hides the readout. Each pointer is taken from
 * the list filled by follow(), so a component that was not followed can never be shown.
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
    // The followed knobs must still be alive here, because the tracker unregisters from each of
    // them.
    for (const auto& f : knobs)
    {
        f.knob->removeMouseListener (this);
        f.knob->removeListener (this);
    }
}

void ReadoutTracker::follow (FilmStripKnob& knob, KnobKind kind)
{
    knobs.push_back ({ &knob, kind });
    knob.addMouseListener (this, false);
    knob.addListener (this);
}

const ReadoutTracker::Followed* ReadoutTracker::find (const juce::Component* c) const noexcept
{
    for (const auto& f : knobs)
        if (f.knob == c)
            return &f;
    return nullptr;
}

void ReadoutTracker::setKeyboardKnob (juce::Component* knob)
{
    const auto* f = find (knob);
    keyboard = f != nullptr ? f->knob : nullptr;
    update();
}

void ReadoutTracker::mouseEnter (const juce::MouseEvent& e)
{
    if (const auto* f = find (e.eventComponent))
        hovered = f->knob;
    update();
}

void ReadoutTracker::mouseExit (const juce::MouseEvent& e)
{
    // An exit clears the hover only for its own knob: if the enter for B arrives before the exit
    // from A, B stays hovered.
    if (hovered == e.eventComponent)
        hovered = nullptr;
    update();
}

// A host may deliver a wheel without an enter first.
void ReadoutTracker::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&)
{
    if (const auto* f = find (e.eventComponent))
        hovered = f->knob;
    update();
}

void ReadoutTracker::sliderValueChanged (juce::Slider* slider)
{
    // Changes of other knobs, for example from automation, leave the plate alone.
    if (slider == shown)
        update();
}

void ReadoutTracker::sliderDragStarted (juce::Slider* slider)
{
    if (const auto* f = find (slider))
        dragged = f->knob;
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
    // Dragging A while the pointer is over B still shows A.
    shown = dragged != nullptr ? dragged : (hovered != nullptr ? hovered : keyboard);
    const auto* f = find (shown);
    if (f == nullptr)
    {
        readout.hide();
        return;
    }
    const auto value = f->knob->getValue();
    readout.showFor (f->knob->getBounds(), knobLabel (f->kind), f->knob->getTextFromValue (value),
                     knobUnitsText (f->kind, value));
}

} // namespace tidewell
