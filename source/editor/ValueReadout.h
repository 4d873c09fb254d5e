#pragma once

#include "editor/PrintStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tidewell
{

// What a readout plate says. A knob's plate has two rows: its printed name on
// the left and the host's text on the right ("DEPTH 0.43"), then the value in
// the units the sound follows ("43 % of sweep"). A switch's plate has only the
// detail row ("Mono: left channel only").
struct ReadoutTexts
{
    juce::String heading, hostText, detail;

    bool hasHeadingRow() const noexcept { return heading.isNotEmpty() || hostText.isNotEmpty(); }
    bool operator== (const ReadoutTexts& other) const noexcept
    {
        return heading == other.heading && hostText == other.hostText && detail == other.detail;
    }
};

// A small plate in the pedal's print colours, drawn in the face the pedal's
// labels are printed in (DejaVu Sans Bold, compiled in), so every machine and
// every scale draws the same glyphs. Texts are drawn whole, never cut: the
// plate sizes are chosen so every text fits. It takes no mouse clicks and no
// focus. Message thread.
class ValueReadout : public juce::Component
{
public:
    ValueReadout();
    ~ValueReadout() override;

    // Shows the texts on a plate with these bounds (parent coordinates).
    void showAt (juce::Rectangle<int> plate, const ReadoutTexts& texts);
    void hide();

    const ReadoutTexts& getTexts() const noexcept { return texts; }
    const juce::String& getHeading() const noexcept { return texts.heading; }
    const juce::String& getHostText() const noexcept { return texts.hostText; }
    const juce::String& getDetail() const noexcept { return texts.detail; }

    // The faces of the two rows: the same typeface, two heights.
    juce::Font getHeadingFont() const;
    juce::Font getDetailFont() const;

    // Where each text goes on a plate of the given size, in local
    // coordinates: the heading and the host's text share the first row
    // (left and right aligned), the detail is centred in its own.
    struct Layout
    {
        juce::Rectangle<float> headingRow, detailRow;
    };
    static Layout layoutFor (juce::Rectangle<int> plate, bool withHeadingRow);

    // Plate sizes: a knob's (two rows) and a switch's (one row).
    static constexpr int knobPlateWidth = 100, knobPlateHeight = 28;
    static constexpr int switchPlateHeight = 18;
    // Between the plate's edge and its texts.
    static constexpr float padding = 4.0f;

    void paint (juce::Graphics& g) override;

private:
    juce::SharedResourcePointer<PrintFace> face;
    ReadoutTexts texts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueReadout)
};

} // namespace tidewell
