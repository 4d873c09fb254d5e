#pragma once

#include "editor/FilmStripKnob.h"
#include "editor/KnobUnits.h"
#include "editor/ValueReadout.h"

#include <functional>
#include <vector>

namespace tidewell
{

// Decides when the value readout shows, for which control and where: while a
// knob is dragged or wheeled (the slider's drag notifications), while the
// pointer rests on a control (mouse enter and exit), and while a control holds
// the keyboard focus with the focus ring drawn. A drag wins over a hover, a
// hover over the focus. Each control has a plate of its own. Message thread.
class ReadoutTracker : public juce::MouseListener,
                       public juce::Slider::Listener
{
public:
    explicit ReadoutTracker (ValueReadout& readout);
    ~ReadoutTracker() override;

    // Starts following a knob: its name, the host's text and the units, as
    // its parameter's row says. The knob must outlive the tracker's use of
    // it; plate in parent coordinates.
    void follow (FilmStripKnob& knob, const parameterTable::Parameter& parameter, juce::Rectangle<int> plate);

    // Starts following any other control, with the texts it shows.
    void follow (juce::Component& control, juce::Rectangle<int> plate, std::function<ReadoutTexts()> texts);

    // The control that has the keyboard focus ring, or null. Its readout
    // shows at once when it came by the keyboard; after a click, only from
    // the first change that is not a mouse drag (a key step).
    void setKeyboardControl (juce::Component* control, bool showNow = true);

    // Redraws the shown texts (a switch's state changed).
    void refresh();

    // The control whose readout shows, or null.
    juce::Component* getShown() const noexcept { return shown; }

    // The plate a followed control shows its readout on (empty when not followed).
    juce::Rectangle<int> plateFor (const juce::Component& control) const;
    ReadoutTexts textsFor (const juce::Component& control) const;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

private:
    struct Followed
    {
        juce::Component* control;
        FilmStripKnob* knob; // null for controls that are not knobs
        juce::Rectangle<int> plate;
        std::function<ReadoutTexts()> texts;
    };
    const Followed* find (const juce::Component* c) const noexcept;
    void update();

    ValueReadout& readout;
    std::vector<Followed> followed;
    juce::Component* dragged = nullptr;
    juce::Component* hovered = nullptr;
    juce::Component* focused = nullptr;  // has the ring
    juce::Component* keyboard = nullptr; // has the ring and shows its readout
    juce::Component* shown = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadoutTracker)
};

} // namespace tidewell
