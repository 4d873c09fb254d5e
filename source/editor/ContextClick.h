#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace tidewell
{

// A press that asks for a control's context menu: the right button, or the
// left one with Ctrl (the one-button habit of macOS, kept on every platform).
inline bool isContextClick (const juce::MouseEvent& e) noexcept
{
    return e.mods.isPopupMenu() || (e.mods.isLeftButtonDown() && e.mods.isCtrlDown());
}

// Catches the presses that ask for a context menu before the control's own
// mouse handling sees them (a right-button press would start a knob drag or
// a button click), and keeps the rest of that press away from it too.
class ContextClickCatcher
{
public:
    // Called on such a press; nothing is caught while it is unset.
    std::function<void (const juce::MouseEvent&)> onContextClick;

    // True when the press is a context click: the control's own handling must not run.
    bool catchDown (const juce::MouseEvent& e)
    {
        caught = onContextClick != nullptr && isContextClick (e);
        if (caught)
            onContextClick (e);
        return caught;
    }
    bool catchDrag() const noexcept { return caught; }
    bool catchUp() noexcept { return std::exchange (caught, false); }

private:
    bool caught = false;
};

} // namespace tidewell
