#pragma once

#include "editor/KnobFrames.h"
#include "editor/ToggleFrames.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tidewell
{

class Processor;

// The plug-in window: a fixed 370 x 476 picture of the pedal with three knobs,
// the on/off push switch and its LED, and the mono/stereo switch, each tied to
// a parameter through JUCE's attachments (the push switch acts on the LED).
// Message thread throughout.
class Editor : public juce::AudioProcessorEditor,
               public juce::Slider::Listener,
               public juce::Button::Listener
{
public:
    explicit Editor (Processor& owner);
    ~Editor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    // Read access for tests and tools.
    Knob_frames& getDepthKnob() noexcept { return *depthKnob; }
    Knob_frames& getSpeedKnob() noexcept { return *speedKnob; }
    Knob_frames& getMixKnob() noexcept { return *mixKnob; }
    Toggle_frames& getOnLed() noexcept { return *onLed; }
    ToggleClick_frames& getOnSwitch() noexcept { return *onSwitch; }
    Toggle_frames& getStereoSwitch() noexcept { return *stereoSwitch; }
    const juce::Image& getBackground() const noexcept { return background; }

private:
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // Construction steps, in this order.
    void createKnobs();
    void createToggles();
    void loadStrips();
    void attachParameters();

    Processor& processor;
    juce::Image background;

    std::unique_ptr<ButtonAttachment> stereoAttachment;
    std::unique_ptr<ButtonAttachment> onAttachment;
    std::unique_ptr<SliderAttachment> depthAttachment;
    std::unique_ptr<SliderAttachment> speedAttachment;
    std::unique_ptr<SliderAttachment> mixAttachment;

    std::unique_ptr<Knob_frames> depthKnob;
    std::unique_ptr<Knob_frames> speedKnob;
    std::unique_ptr<Knob_frames> mixKnob;
    std::unique_ptr<Toggle_frames> onLed;
    std::unique_ptr<ToggleClick_frames> onSwitch;
    std::unique_ptr<Toggle_frames> stereoSwitch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace tidewell
