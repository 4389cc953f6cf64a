// The look of one popup menu: its font, colours and the sizes of its items.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "menus/menu_window.h"

namespace kiv::toolkit {

class JPopupMenuLookAndFeel : public MenuWindowLook {
public:
    // The menu background's colour id (the toolkit's own popup background id is not used).
    static constexpr int backgroundColourId = 0x2740001;

    JPopupMenuLookAndFeel();

    juce::Font getPopupMenuFont() override { return font; }
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;

    double item_height_factor = 1.5;  // item height = font height times this
    int side_margin = 0;              // pixels each side of the text; 0: the item height
    int style = 1;                    // 2: flat look, preselecting near boxes
    int minimum_width = 0;            // 0: none
    juce::Font font;
};

}  // namespace kiv::toolkit
