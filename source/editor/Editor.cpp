#include "editor/Editor.h"

#include "core/ParameterIds.h"
#include "core/Processor.h"
#include "editor/PngCheck.h"

#include <BinaryData.h>

namespace tidewell
{

Editor::Editor (Processor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner)
{
    background = loadCachedPng (BinaryData::background_png, BinaryData::background_pngSize);

    createKnobs();
    createToggles();
    loadStrips();
    attachParameters();

    // The LED only indicates; the push switch is what the user clicks.
    onLed->setEnabled (false);

    setSize (370, 476);
}

void Editor::createKnobs()
{
    struct KnobPlace { std::unique_ptr<Knob_frames>& knob; const char* name; juce::Rectangle<int> bounds; };
    const KnobPlace knobs[] = {
        { depthKnob, "depth", { 91, 71, 76, 73 } },
        { speedKnob, "speed", { 149, 168, 73, 73 } },
        { mixKnob, "mix", { 206, 71, 73, 73 } },
    };
    for (const auto& k : knobs)
    {
        k.knob = std::make_unique<Knob_frames> (k.name);
        addAndMakeVisible (*k.knob);
        // Placeholder range: the attachment installs the parameter's own.
        k.knob->setRange (0.0, 10.0, 0.0);
        k.knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        k.knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        k.knob->addListener (this);
        k.knob->setBounds (k.bounds);
    }
}

void Editor::createToggles()
{
    onLed = std::make_unique<Toggle_frames> ("chorus_led");
    onSwitch = std::make_unique<ToggleClick_frames> ("chorus_on");
    stereoSwitch = std::make_unique<Toggle_frames> ("toggle_stereo");

    struct TogglePlace { juce::Button& button; juce::Rectangle<int> bounds; };
    const TogglePlace toggles[] = {
        { *onLed, { 167, 296, 39, 41 } },
        { *onSwitch, { 160, 349, 51, 50 } },
        { *stereoSwitch, { 32, 14, 31, 20 } },
    };
    for (const auto& t : toggles)
    {
        addAndMakeVisible (t.button);
        // Construction copied the name into the label; only the picture is wanted.
        t.button.setButtonText ("");
        t.button.addListener (this);
        t.button.setBounds (t.bounds);
    }
}

void Editor::loadStrips()
{
    depthKnob->selectStrip (0);
    speedKnob->selectStrip (1);
    mixKnob->selectStrip (2);

    stereoSwitch->loadStrip (BinaryData::switch_stereo_png, BinaryData::switch_stereo_pngSize);
    onLed->loadStrip (BinaryData::led_on_png, BinaryData::led_on_pngSize);
    onSwitch->loadStrip (BinaryData::switch_on_png, BinaryData::switch_on_pngSize);
}

// Each attachment sets its control from the parameter's current value.
void Editor::attachParameters()
{
    auto& state = processor.parameters;
    stereoAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::stereoProc, *stereoSwitch);
    onAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::chorusOn, *onLed);
    depthAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::chorusDepth, *depthKnob);
    speedAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::chorusSpeed, *speedKnob);
    mixAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::chorusMix, *mixKnob);
}

// Attachments first: each unregisters from its control as it goes.
Editor::~Editor()
{
    stereoAttachment.reset();
    onAttachment.reset();
    depthAttachment.reset();
    speedAttachment.reset();
    mixAttachment.reset();

    depthKnob.reset();
    speedKnob.reset();
    mixKnob.reset();
    onLed.reset();
    onSwitch.reset();
    stereoSwitch.reset();

    background = {};
}

void Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
    g.drawImage (background,
                 0, 0, background.getWidth(), background.getHeight(),
                 0, 0, background.getWidth(), background.getHeight());
}

void Editor::resized()
{
}

void Editor::sliderValueChanged (juce::Slider*)
{
}

// The LED's attachment turns the flip into a change of chorus_on before this
// returns. Calls from the LED itself (its attachment following the parameter)
// and from the mono/stereo switch need nothing here.
void Editor::buttonClicked (juce::Button* button)
{
    if (button == onSwitch.get())
        onLed->setToggleState (! onLed->getToggleState(), juce::sendNotificationSync);
}

} // namespace tidewell
