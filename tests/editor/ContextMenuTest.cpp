// The controls' context menu: right-click and Ctrl-click open it and move
// nothing; "Set to default" and typed values reach the host as one gesture;
// the host's own items for the parameter follow ours; the "Presets" submenu
// loads what it lists.

#include "EditorTestSupport.h"

#include "core/FactoryPresets.h"
#include "core/ParameterIds.h"
#include "editor/KnobEntry.h"

#include <optional>

using namespace editortest;
namespace ids = tidewell::ParameterIds;
using tidewell::ParameterMenu;

namespace
{
// The menus the editor presents, taken instead of shown (no display here).
struct ContextMenuTest : EditorFixture
{
    struct Shown
    {
        juce::PopupMenu menu;
        juce::Component* target;
    };
    std::vector<Shown> shown;

    void SetUp() override
    {
        EditorFixture::SetUp();
        editor->getParameterMenu().present = [this] (juce::PopupMenu menu, const juce::PopupMenu::Options& options) {
            shown.push_back ({ std::move (menu), options.getTargetComponent() });
        };
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->setHostContext (nullptr);
        EditorFixture::TearDown();
    }

    struct Control
    {
        juce::Component& component;
        const char* id;
        bool knob;
        const tidewell::parameterTable::Parameter& row() const { return tidewell::parameterTable::row (id); }
    };
    std::vector<Control> controls()
    {
        return { { editor->getDepthKnob(), ids::chorusDepth, true },
                 { editor->getSpeedKnob(), ids::chorusSpeed, true },
                 { editor->getMixKnob(), ids::chorusMix, true },
                 { editor->getOnSwitch(), ids::chorusOn, false },
                 { editor->getStereoSwitch(), ids::stereoProc, false } };
    }

    std::vector<Control> knobControls()
    {
        std::vector<Control> knobs;
        for (const auto& c : controls())
            if (c.knob)
                knobs.push_back (c);
        return knobs;
    }

    // The items as text: separators "---", submenus with a trailing ">".
    static juce::StringArray texts (const juce::PopupMenu& menu)
    {
        juce::StringArray out;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            out.add (item.isSeparator ? "---" : item.text + (item.subMenu != nullptr ? ">" : ""));
        }
        return out;
    }

    // Runs the item of the last shown menu (or of its submenu), as choosing it does.
    void choose (const juce::String& text, const juce::String& submenu = {})
    {
        ASSERT_FALSE (shown.empty());
        const juce::PopupMenu* menu = &shown.back().menu;
        if (submenu.isNotEmpty())
        {
            menu = nullptr;
            for (juce::PopupMenu::MenuItemIterator it (shown.back().menu); it.next();)
                if (it.getItem().text == submenu)
                    menu = it.getItem().subMenu.get();
            ASSERT_NE (menu, nullptr) << "no submenu " << submenu;
        }
        for (juce::PopupMenu::MenuItemIterator it (*menu); it.next();)
            if (it.getItem().text == text)
            {
                ASSERT_NE (it.getItem().action, nullptr);
                it.getItem().action();
                return;
            }
        FAIL() << "no item " << text << " in " << texts (*menu).joinIntoString (", ");
    }

    // Opens the knob's value field, as choosing "Enter value…" in its menu does.
    void openField (juce::Component& knob)
    {
        shown.clear();
        ASSERT_TRUE (editor->openContextMenu (knob));
        choose (ParameterMenu::enterValueText());
        ASSERT_TRUE (editor->getValueEntry().isOpen());
    }

    std::vector<float> allValues()
    {
        std::vector<float> v;
        for (const auto* id : ids::all)
            v.push_back (value (id));
        return v;
    }
};

// A host that offers its own items for a parameter, as a VST3 host does
// through IComponentHandler3.
struct FakeHostMenu : juce::HostProvidedContextMenu
{
    explicit FakeHostMenu (int& chosenCount) : chosen (chosenCount) {}

    juce::PopupMenu getEquivalentPopupMenu() const override
    {
        juce::PopupMenu menu;
        menu.addItem ("Show automation", [&count = chosen] { ++count; });
        juce::PopupMenu learn;
        learn.addItem ("Learn", [] {});
        menu.addSubMenu ("MIDI", learn);
        return menu;
    }
    void showNativeMenu (juce::Point<int>) const override {}

    int& chosen;
};

struct FakeHost : juce::AudioProcessorEditorHostContext
{
    std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter* p) const override
    {
        asked.push_back (p);
        return std::make_unique<FakeHostMenu> (chosen);
    }

    mutable std::vector<const juce::AudioProcessorParameter*> asked;
    mutable int chosen = 0;
};

// What JUCE's own VST3 hosting offers: a menu with nothing in it.
struct EmptyHost : juce::AudioProcessorEditorHostContext
{
    struct Empty : juce::HostProvidedContextMenu
    {
        juce::PopupMenu getEquivalentPopupMenu() const override { return {}; }
        void showNativeMenu (juce::Point<int>) const override {}
    };
    std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter*) const override
    {
        return std::make_unique<Empty>();
    }
};

const juce::String enterValue = ParameterMenu::enterValueText();
const juce::String toDefault = ParameterMenu::setToDefaultText();
const juce::String presets = ParameterMenu::presetsText();

// Our items for a control: typing for a knob (a switch has two states), the
// default, the factory sounds.
juce::StringArray ourItems (bool knob)
{
    auto items = knob ? juce::StringArray { enterValue, toDefault } : juce::StringArray { toDefault };
    items.add (presets + ">");
    return items;
}
} // namespace

// Both ways open the menu of the control pressed; the press, a drag and the
// release then move no knob, click no switch and tell the host nothing.
TEST_F (ContextMenuTest, RightClickAndCtrlClickOpenTheMenuAndMoveNothing)
{
    setFromHost (ids::chorusDepth, 4.3f);
    setFromHost (ids::chorusSpeed, 4.3f);
    setFromHost (ids::chorusMix, 4.3f);

    const struct
    {
        const char* what;
        bool leftButton;
        int modifiers;
    } ways[] = { { "right-click", false, juce::ModifierKeys::rightButtonModifier },
                 { "ctrl-click", true, juce::ModifierKeys::ctrlModifier } };

    for (const auto& c : controls())
        for (const auto& way : ways)
        {
            SCOPED_TRACE (juce::String (c.id) + ", " + way.what);
            shown.clear();
            const auto before = allValues();
            HostRecorder host (parameter (c.id));

            const auto centre = centreOf (c.component);
            c.component.mouseDown (mouseEvent (c.component, centre, way.leftButton, 1, way.modifiers));
            c.component.mouseDrag (mouseEvent (c.component, centre + juce::Point<float> (40.0f, -40.0f), way.leftButton, 1, way.modifiers));
            c.component.mouseUp (mouseEvent (c.component, centre, false));

            ASSERT_EQ (shown.size(), 1u);
            EXPECT_EQ (shown[0].target, &c.component);
            EXPECT_EQ (allValues(), before);
            EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (" ");
            EXPECT_FALSE (editor->getOnSwitch().isPressed());
            EXPECT_FALSE (editor->getOnSwitch().getToggleState());
        }

    // A plain click is still a click, and opens nothing.
    shown.clear();
    click (editor->getStereoSwitch());
    EXPECT_EQ (value (ids::stereoProc), 0.0f);
    click (editor->getOnSwitch());
    EXPECT_EQ (value (ids::chorusOn), 0.0f);
    EXPECT_TRUE (shown.empty());
}

// Where the host offers nothing (the Standalone, LV2, JUCE's own VST3
// hosting), our items alone: a knob's value can be typed, a switch has two states.
TEST_F (ContextMenuTest, OurItemsAloneWhereTheHostOffersNothing)
{
    EmptyHost emptyHost;
    for (auto* host : std::initializer_list<juce::AudioProcessorEditorHostContext*> { nullptr, &emptyHost })
    {
        editor->setHostContext (host);
        for (const auto& c : controls())
        {
            SCOPED_TRACE (c.id);
            shown.clear();
            ASSERT_TRUE (editor->openContextMenu (c.component));
            ASSERT_EQ (shown.size(), 1u);
            EXPECT_EQ (texts (shown[0].menu), ourItems (c.knob));
        }
    }
    EXPECT_FALSE (editor->openContextMenu (editor->getOnLed()));
}

// The host is asked for the menu of the control's own parameter (the push
// switch's is chorus_on's); its items follow ours and act as the host's.
TEST_F (ContextMenuTest, TheHostsItemsForTheParameterFollowOurs)
{
    FakeHost host;
    editor->setHostContext (&host);
    for (const auto& c : controls())
    {
        SCOPED_TRACE (c.id);
        shown.clear();
        host.asked.clear();
        ASSERT_TRUE (editor->openContextMenu (c.component));
        ASSERT_EQ (host.asked.size(), 1u);
        EXPECT_EQ (host.asked[0], &parameter (c.id));

        auto expected = ourItems (c.knob);
        expected.addArray (juce::StringArray { "---", "Show automation", "MIDI>" });
        EXPECT_EQ (texts (shown[0].menu), expected);
    }

    choose ("Show automation");
    EXPECT_EQ (host.chosen, 1);
}

// "Set to default" sets the parameter's own default as one gesture, and the
// control follows.
TEST_F (ContextMenuTest, SetToDefaultIsOneGesturePerControl)
{
    for (const auto& c : controls())
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (c.id);
        const auto defaultValue = p.convertFrom0to1 (p.getDefaultValue());
        const auto away = c.knob ? (defaultValue > 5.0f ? 4.3f : 6.1f) : 1.0f - defaultValue;
        setFromHost (c.id, away);
        ASSERT_NE (value (c.id), defaultValue);

        shown.clear();
        ASSERT_TRUE (editor->openContextMenu (c.component));
        HostRecorder recorder (p);
        choose (toDefault);

        EXPECT_EQ (value (c.id), defaultValue);
        EXPECT_EQ (recorder.events.joinIntoString (" "), "begin " + juce::String (defaultValue, 1) + " end");
    }
    EXPECT_EQ (editor->getDepthKnob().getValue(), 0.0);
    EXPECT_EQ (editor->getMixKnob().getValue(), 10.0);
    EXPECT_TRUE (editor->getOnLed().getToggleState());
    EXPECT_TRUE (editor->getStereoSwitch().getToggleState());
}

// For each knob: the field opens with the value in the units, takes text in
// the units or as the 0..10 number, and reaches the host as one gesture.
TEST_F (ContextMenuTest, TypedValuesReachTheHostAsOneGesturePerKnob)
{
    const struct
    {
        int knob; // index into controls()
        const char* text;
        float expected;
    } entries[] = {
        { 0, "43 %", 4.3f },
        { 0, "7.5", 7.5f },
        { 1, "1.2 Hz", 2.4f },
        { 1, "6.1", 6.1f },
        { 2, "-6 dB", 6.7f },
        { 2, "2", 2.0f },
    };
    auto& entry = editor->getValueEntry();
    for (const auto& e : entries)
    {
        const auto c = controls()[(size_t) e.knob];
        SCOPED_TRACE (juce::String (c.id) + " \"" + e.text + "\"");
        setFromHost (c.id, 3.0f);

        shown.clear();
        openField (c.component);
        ASSERT_TRUE (entry.isOpen());
        EXPECT_EQ (entry.getField().getText(), tidewell::knobEntryText (c.row(), 3.0f));
        EXPECT_TRUE (editor->getBounds().withZeroOrigin().contains (entry.getBounds()));

        HostRecorder recorder (parameter (c.id));
        entry.getField().setText (e.text);
        EXPECT_TRUE (entry.commit());
        EXPECT_FALSE (entry.isOpen());
        EXPECT_FALSE (entry.isVisible());
        EXPECT_FLOAT_EQ (value (c.id), e.expected);
        EXPECT_FLOAT_EQ ((float) static_cast<juce::Slider&> (c.component).getValue(), e.expected);
        EXPECT_EQ (recorder.events.joinIntoString (" "), "begin " + juce::String (e.expected, 1) + " end");
    }
}

// Text off the knob or not a value is refused: the field stays open, says
// so, changes nothing; Escape then closes it without a change.
TEST_F (ContextMenuTest, RefusedTextLeavesTheFieldOpenAndTheKnobAlone)
{
    auto& entry = editor->getValueEntry();
    for (const auto& c : knobControls())
    {
        SCOPED_TRACE (c.id);
        setFromHost (c.id, 3.0f);
        shown.clear();
        openField (c.component);

        HostRecorder recorder (parameter (c.id));
        for (const auto* text : { "150 %", "6 Hz", "0 dB", "11", "-1", "garbage", "" })
        {
            entry.getField().setText (text);
            EXPECT_FALSE (entry.commit()) << text;
            EXPECT_TRUE (entry.isOpen());
            EXPECT_TRUE (entry.wasRefused());
        }
        EXPECT_EQ (value (c.id), 3.0f);
        EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (" ");

        entry.close();
        EXPECT_FALSE (entry.isOpen());
        EXPECT_EQ (value (c.id), 3.0f);
    }
}

// Return and Escape in the field itself (the text editor posts them).
TEST_F (ContextMenuTest, ReturnTakesTheValueAndEscapeDropsIt)
{
    auto& entry = editor->getValueEntry();
    const auto runUntilClosed = [&entry] {
        for (int i = 0; i < 100 && entry.isOpen(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    };

    openField (editor->getDepthKnob());
    entry.getField().setText ("43 %");
    entry.getField().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    runUntilClosed();
    EXPECT_FALSE (entry.isOpen());
    EXPECT_EQ (value (ids::chorusDepth), 0.0f);

    openField (editor->getDepthKnob());
    entry.getField().setText ("43 %");
    entry.getField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runUntilClosed();
    EXPECT_FALSE (entry.isOpen());
    EXPECT_FLOAT_EQ (value (ids::chorusDepth), 4.3f);
}

// The row under the field says what it takes, whole, on the plate.
TEST_F (ContextMenuTest, TheHintFitsThePlate)
{
    auto& entry = editor->getValueEntry();
    for (const auto& c : knobControls())
    {
        SCOPED_TRACE (c.id);
        openField (c.component);
        EXPECT_EQ (entry.getHint(), tidewell::knobEntryHint (c.row()));
        EXPECT_LE (entry.getHintFont().getStringWidthFloat (entry.getHint()), (float) entry.getWidth() - 8.0f);
        entry.close();
    }
}

// The submenu lists the factory sounds that suit the processor's channels,
// in order: the mono widener only where a mono input feeds a stereo output.
TEST_F (ContextMenuTest, PresetsSubmenuListsTheSoundsForTheChannels)
{
    const struct
    {
        int inputs, outputs;
    } configurations[] = { { 2, 2 }, { 1, 2 }, { 1, 1 } };
    juce::StringArray widenerShownIn;
    for (const auto& config : configurations)
    {
        SCOPED_TRACE (juce::String (config.inputs) + " in, " + juce::String (config.outputs) + " out");
        closeEditor();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (config.inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (config.outputs));
        ASSERT_TRUE (processor.setBusesLayout (layout));
        SetUp(); // a new editor, its menus taken here

        juce::StringArray expected;
        for (const auto& preset : tidewell::factoryPresets())
            if (preset.suits (config.inputs, config.outputs))
                expected.add (preset.name);
        ASSERT_TRUE (editor->openContextMenu (editor->getMixKnob()));
        const juce::PopupMenu* sounds = nullptr;
        for (juce::PopupMenu::MenuItemIterator it (shown.back().menu); it.next();)
            if (it.getItem().text == presets)
                sounds = it.getItem().subMenu.get();
        ASSERT_NE (sounds, nullptr);
        EXPECT_EQ (texts (*sounds), expected);
        EXPECT_GE (expected.size(), 6);
        if (expected.contains ("Mono Widener"))
            widenerShownIn.add (juce::String (config.inputs) + "-" + juce::String (config.outputs));
    }
    EXPECT_EQ (widenerShownIn, juce::StringArray { "1-2" });
}

// Choosing a sound restores its state block: every parameter takes the
// sound's value, each inside its own host gesture, and the processor then
// saves exactly that block.
TEST_F (ContextMenuTest, ChoosingASoundLoadsItsState)
{
    for (const auto& preset : tidewell::factoryPresets())
    {
        if (! preset.suits (2, 2))
            continue;
        SCOPED_TRACE (preset.name);
        // Somewhere else first, so that every parameter moves where the sound differs.
        for (const auto* id : ids::all)
            setFromHost (id, parameter (id).convertFrom0to1 (parameter (id).getDefaultValue()));
        setFromHost (ids::chorusOn, 0.0f);

        std::vector<std::unique_ptr<HostRecorder>> recorders;
        for (const auto* id : ids::all)
            recorders.push_back (std::make_unique<HostRecorder> (parameter (id)));
        shown.clear();
        ASSERT_TRUE (editor->openContextMenu (editor->getDepthKnob()));
        choose (preset.name, presets);

        for (size_t i = 0; i < ids::all.size(); ++i)
        {
            const auto* id = ids::all[i];
            EXPECT_FLOAT_EQ (value (id), preset.valueOf (id)) << id;
            const auto& events = recorders[i]->events;
            ASSERT_GE (events.size(), 2) << id;
            EXPECT_EQ (events[0], "begin") << id;
            EXPECT_EQ (events[events.size() - 1], "end") << id;
        }
        EXPECT_FLOAT_EQ ((float) editor->getDepthKnob().getValue(), preset.valueOf (ids::chorusDepth));
        EXPECT_EQ (editor->getOnLed().getToggleState(), preset.valueOf (ids::chorusOn) >= 0.5f);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        EXPECT_EQ (saved, preset.stateBlock());
    }
}

// An item chosen after the editor closed does nothing.
TEST_F (ContextMenuTest, ItemsOutlivingTheEditorDoNothing)
{
    setFromHost (ids::chorusDepth, 4.3f);
    ASSERT_TRUE (editor->openContextMenu (editor->getDepthKnob()));
    auto menu = std::move (shown.back().menu);
    shown.clear();
    closeEditor();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().action != nullptr)
            it.getItem().action();
    EXPECT_FLOAT_EQ (value (ids::chorusDepth), 4.3f);
}

// Where the host leaves the keyboard with the control that had it before the
// menu, the keys reaching the editor are typed into the open field; a press
// anywhere else closes it without a change.
TEST_F (ContextMenuTest, KeysThatMissTheFieldAreTypedIntoIt)
{
    auto& entry = editor->getValueEntry();
    openField (editor->getDepthKnob());
    ASSERT_TRUE (entry.isOpen());
    ASSERT_FALSE (entry.getField().hasKeyboardFocus (false));

    HostRecorder recorder (parameter (ids::chorusDepth));
    for (const auto c : juce::String ("43 %"))
        EXPECT_TRUE (entry.takeKey (juce::KeyPress (0, 0, c)));
    EXPECT_EQ (entry.getField().getText(), "43 %"); // the selected first text replaced
    EXPECT_TRUE (entry.takeKey (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (entry.isOpen());
    EXPECT_FLOAT_EQ (value (ids::chorusDepth), 4.3f);
    EXPECT_EQ (recorder.events.joinIntoString (" "), "begin 4.3 end");
    EXPECT_FALSE (entry.takeKey (juce::KeyPress (0, 0, '5')));

    openField (editor->getDepthKnob());
    EXPECT_TRUE (entry.takeKey (juce::KeyPress (0, 0, '9')));
    auto& mix = editor->getMixKnob();
    editor->mouseDown (mouseEvent (mix, centreOf (mix), true).getEventRelativeTo (&mix));
    EXPECT_FALSE (entry.isOpen());
    EXPECT_FLOAT_EQ (value (ids::chorusDepth), 4.3f);
}
