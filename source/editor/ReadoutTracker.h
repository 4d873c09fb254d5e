#pragma once

#include "editor/FilmStripKnob.h"
#include "editor/KnobUnits.h"
#include "editor/ValueReadout.h"

#include <vector>

namespace tidewell
{

// Decides when the value readout shows and for which knob: while a knob is
// dragged or wheeled (the slider's drag notifications), while the pointer
// rests on it (mouse enter and exit), and while it holds the keyboard focus
// with the focus ring drawn. A drag wins over a hover, a hover over the focus.
// Message thread.
class ReadoutTracker : public juce::MouseListener,
                       public juce::Slider::Listener
{
public:
    explicit ReadoutTracker (ValueReadout& readout);
    ~ReadoutTracker() override;

    // Starts following the knob; it must outlive the tracker's use of it.
    void follow (FilmStripKnob& knob, KnobKind kind);

    // The knob that has the keyboard focus ring, or null.
    void setKeyboardKnob (juce::Component* knob);

    // The knob whose value shows, or null.
    FilmStripKnob* getShownKnob() const noexcept { return shown; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

private:
    struct Followed { FilmStripKnob* knob; KnobKind kind; };
    const Followed* find (const juce::Component* c) const noexcept;
    void update();

    ValueReadout& readout;
    std::vector<Followed> knobs;
    FilmStripKnob* dragged = nullptr;
    FilmStripKnob* hovered = nullptr;
    FilmStripKnob* keyboard = nullptr;
    FilmStripKnob* shown = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadoutTracker)
};

} // namespace tidewell
