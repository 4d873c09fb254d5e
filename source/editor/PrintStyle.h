#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tidewell
{

// The colours of the pedal's print, for everything the editor draws over the
// art: readout plates, the context menu and the value field.
namespace printColours
{
inline const juce::Colour plateFill { 0xff0e1216 };
inline const juce::Colour plateEdge { 0x80f0e8d2 };
inline const juce::Colour ink { 0xfff0e8d2 };      // the printed labels
inline const juce::Colour unitsInk { 0xff7fe6ff }; // the lit rings of the input-mode switch
inline const juce::Colour warningInk { 0xffff9a7a };
} // namespace printColours

// A plate the print's texts stand on: the dark fill with a thin light edge,
// rounded, filling the bounds.
void drawPlate (juce::Graphics& g, juce::Rectangle<int> bounds);

// The face the pedal's labels are printed in (DejaVu Sans Bold, compiled in),
// so every machine and every scale draws the same glyphs. Held through a
// juce::SharedResourcePointer: one decoded face for every open editor (JUCE
// keeps its own copy of the font's 700 kB), released with the last of them.
struct PrintFace
{
    PrintFace();
    juce::Font withHeight (float height) const;

    juce::Typeface::Ptr typeface;
};

} // namespace tidewell
