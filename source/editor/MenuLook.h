#pragma once

#include "editor/PrintStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tidewell
{

// The context menu in the pedal's print instead of the platform's grey: the
// readout plates' dark fill and edge, the printed labels' ink and face, the
// lit rings' colour for the item under the mouse. No images: only colours
// and the compiled-in face. Message thread.
class MenuLook : public juce::LookAndFeel_V4
{
public:
    MenuLook();
    ~MenuLook() override;

    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    // Taller rows than JUCE's default for the face's height, as the host's own menus have.
    static constexpr int itemHeight = 22;
    static constexpr float fontHeight = 13.0f;

private:
    juce::SharedResourcePointer<PrintFace> face;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuLook)
};

} // namespace tidewell
