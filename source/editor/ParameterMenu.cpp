#include "editor/ParameterMenu.h"

#include "editor/ParameterGesture.h"

namespace tidewell
{

ParameterMenu::ParameterMenu (juce::AudioProcessorEditor& e)
    : present ([] (juce::PopupMenu menu, const juce::PopupMenu::Options& options) { menu.showMenuAsync (options); }),
      editor (e)
{
}

ParameterMenu::~ParameterMenu() = default;

namespace
{
// Our items' result IDs (the host's items come with their own).
constexpr int enterValueId = 1, setToDefaultId = 2, firstPresetId = 100;
} // namespace

juce::String ParameterMenu::enterValueText() { return juce::String::fromUTF8 ("Enter value\xe2\x80\xa6"); }
juce::String ParameterMenu::setToDefaultText() { return "Set to default"; }
juce::String ParameterMenu::presetsText() { return "Presets"; }

void ParameterMenu::setPresets (PresetChoices choices)
{
    presets = std::move (choices);
}

juce::PopupMenu ParameterMenu::build (const Request& request) const
{
    juce::PopupMenu menu;

    // The items act after the menu has closed, when the editor (and with it
    // this menu's owner) may be gone: each checks that the control still is.
    const juce::Component::SafePointer<juce::Component> control (&request.control);
    const auto item = [control] (int id, const juce::String& text, std::function<void()> action) {
        return juce::PopupMenu::Item (text).setID (id).setAction ([control, action = std::move (action)] {
            if (control != nullptr)
                action();
        });
    };

    if (request.enterValue != nullptr)
        menu.addItem (item (enterValueId, enterValueText(), request.enterValue));

    menu.addItem (item (setToDefaultId, setToDefaultText(), [&parameter = request.parameter] {
        setAsOneGesture (parameter, parameter.getDefaultValue());
    }));

    if (! presets.names.isEmpty() && presets.load != nullptr)
    {
        juce::PopupMenu sounds;
        for (int i = 0; i < presets.names.size(); ++i)
            sounds.addItem (item (firstPresetId + i, presets.names[i], [load = presets.load, i] { load (i); }));
        menu.addSubMenu (presetsText(), sounds);
    }

    // The host's items for this parameter (automation lanes, MIDI learn and
    // the like). JUCE's VST3 wrapper asks the host on each call; other
    // formats give no context.
    if (auto* host = editor.getHostContext())
        if (const auto hostMenu = host->getContextMenuForParameter (&request.parameter))
        {
            const auto hostItems = hostMenu->getEquivalentPopupMenu();
            if (hostItems.getNumItems() > 0)
            {
                menu.addSeparator();
                for (juce::PopupMenu::MenuItemIterator it (hostItems); it.next();)
                    menu.addItem (it.getItem());
            }
        }

    return menu;
}

void ParameterMenu::show (const Request& request, std::optional<juce::Point<int>> screenPosition)
{
    auto menu = build (request);
    menu.setLookAndFeel (&look);
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (&request.control)
                       .withStandardItemHeight (MenuLook::itemHeight)
                       .withMinimumWidth (140);
    if (screenPosition)
        options = options.withTargetScreenArea ({ screenPosition->x, screenPosition->y, 1, 1 });
    present (std::move (menu), options);
}

} // namespace tidewell
