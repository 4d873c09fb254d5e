#pragma once

#include "editor/MenuLook.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace tidewell
{

// The factory sounds the menu offers: their names in menu order, and what
// choosing one does (a state restore).
struct PresetChoices
{
    juce::StringArray names;
    std::function<void (int index)> load;
};

// The context menu of a control: our items ("Enter value…" for a knob, "Set
// to default", the "Presets" submenu), then the host's own items for the
// control's parameter where the host offers them (a VST3 host through
// IComponentHandler3, which JUCE hands the editor as its host context). Drawn
// in MenuLook. Message thread.
class ParameterMenu
{
public:
    explicit ParameterMenu (juce::AudioProcessorEditor& editor);
    ~ParameterMenu();

    struct Request
    {
        juce::RangedAudioParameter& parameter;
        juce::Component& control;
        std::function<void()> enterValue; // unset for the switches
    };

    // The menu for the control's parameter, as show() presents it.
    juce::PopupMenu build (const Request& request) const;

    // Builds the menu and presents it beside the control, at the mouse when
    // it came from a click. Choosing an item acts once the menu has closed.
    void show (const Request& request, std::optional<juce::Point<int>> screenPosition = std::nullopt);

    // How show() presents a built menu: JUCE's asynchronous popup unless
    // replaced (tests without a display take the menu here).
    std::function<void (juce::PopupMenu menu, const juce::PopupMenu::Options& options)> present;

    void setPresets (PresetChoices choices);
    const PresetChoices& getPresets() const noexcept { return presets; }

    MenuLook& getLook() noexcept { return look; }

    // The items' texts, as shown.
    static juce::String enterValueText();
    static juce::String setToDefaultText();
    static juce::String presetsText();

private:
    juce::AudioProcessorEditor& editor;
    MenuLook look;
    PresetChoices presets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterMenu)
};

} // namespace tidewell
