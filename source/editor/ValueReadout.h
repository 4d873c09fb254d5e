#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tidewell
{

// A small plate under a knob showing its name and value ("DEPTH 0.43") and
// the value in the units the sound follows ("43 % of sweep"). Drawn in the
// pedal's print colours. It takes no mouse clicks and no focus. Message thread.
class ValueReadout : public juce::Component
{
public:
    ValueReadout();
    ~ValueReadout() override;

    // Shows the texts under the knob's bounds (parent coordinates), kept inside the parent.
    void showFor (juce::Rectangle<int> knobBounds, const juce::String& heading,
                  const juce::String& hostText, const juce::String& unitsText);
    void hide();

    const juce::String& getHeading() const noexcept { return heading; }
    const juce::String& getHostText() const noexcept { return hostText; }
    const juce::String& getUnitsText() const noexcept { return unitsText; }

    void paint (juce::Graphics& g) override;

    static constexpr int width = 86, height = 26;

private:
    juce::String heading, hostText, unitsText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueReadout)
};

} // namespace tidewell
