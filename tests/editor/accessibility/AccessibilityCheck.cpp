// editor_accessibility_check: what the platform's screen readers are given
// for each control of the editor. Creates the editor as a host does, asks each
// control for its accessibility handler and checks its role, title and value
// text. Then the platform's side: on Windows each handler must have JUCE's UI
// Automation provider behind it, and that provider must give the title as the
// element's name (what Narrator or NVDA reads); on Linux, where JUCE 7.0.5 has
// no accessibility back end, there must be none (the README says so).
// Prints one line per control; exit status 1 on any mismatch.

#include "UiaName.h"

#include "core/Processor.h"
#include "editor/Editor.h"

#include <cstdio>
#include <functional>
#include <memory>

namespace
{
using Role = juce::AccessibilityRole;

const char* roleName (Role role)
{
    switch (role)
    {
        case Role::slider: return "slider";
        case Role::toggleButton: return "toggleButton";
        case Role::button: return "button";
        case Role::image: return "image";
        default: return "other";
    }
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    int failures = 0;
    {
        tidewell::Processor processor;
        std::unique_ptr<juce::AudioProcessorEditor> owned (processor.createEditorIfNeeded());
        auto* editor = dynamic_cast<tidewell::Editor*> (owned.get());
        if (editor == nullptr)
        {
            std::printf ("FAIL: the processor made no Tidewell1 editor\n");
            return 1;
        }

        const struct
        {
            std::function<std::unique_ptr<juce::AccessibilityHandler>()> make;
            Role role;
            const char* title;
            const char* value;
        } controls[] = {
            { [&] { return editor->getDepthKnob().createAccessibilityHandler(); }, Role::slider, "Depth", "0.00, 0 % of sweep" },
            { [&] { return editor->getSpeedKnob().createAccessibilityHandler(); }, Role::slider, "Speed", "0.00, 0.02 Hz" },
            { [&] { return editor->getMixKnob().createAccessibilityHandler(); }, Role::slider, "Mix", "1.00, wet 0.75, -2.5 dB" },
            { [&] { return editor->getStereoSwitch().createAccessibilityHandler(); }, Role::toggleButton, "Input mode", "Stereo" },
            { [&] { return editor->getOnSwitch().createAccessibilityHandler(); }, Role::button, "Chorus", "On" },
            { [&] { return editor->getOnLed().createAccessibilityHandler(); }, Role::image, "Chorus indicator", "On" },
        };

        for (const auto& c : controls)
        {
            const auto handler = c.make();
            const auto title = handler->getTitle();
            const auto* valueInterface = handler->getValueInterface();
            const auto value = valueInterface != nullptr ? valueInterface->getCurrentValueAsString() : juce::String();
            auto* native = handler->getNativeImplementation();
            const auto platformName = juce::String (tidewell_check::uiaName (native).c_str());

            std::printf ("%s | %s | %s | platform: %s\n", title.toRawUTF8(), roleName (handler->getRole()),
                         value.toRawUTF8(),
                         native == nullptr ? "none" : ("\"" + platformName + "\"").toRawUTF8());

            auto expect = [&] (bool ok, const juce::String& what) {
                if (! ok)
                {
                    std::printf ("FAIL: %s: %s\n", c.title, what.toRawUTF8());
                    ++failures;
                }
            };
            expect (title == c.title, "title \"" + title + "\"");
            expect (handler->getRole() == c.role, "role");
            expect (value == c.value, "value \"" + value + "\"");
#if JUCE_WINDOWS
            expect (native != nullptr, "no UI Automation provider");
            expect (platformName == c.title, "UI Automation name \"" + platformName + "\"");
#else
            expect (native == nullptr, "a native accessibility handle where JUCE has no back end");
#endif
        }

        processor.editorBeingDeleted (owned.get());
    }
    std::printf (failures == 0 ? "PASS: every control's title, role and value\n" : "FAIL: %d mismatches\n", failures);
    return failures == 0 ? 0 : 1;
}
