/*
 * Sizes popup menu items from the look's font and paints the menu background. The public fields
 * are read at each call, so a caller has to set them before the menu is measured or shown.
 */
#include "popupmenu/popup_look.h"

namespace kiv::toolkit {

namespace {

// The popup-menu font of the application's look.
juce::Font application_menu_font()
{
    return juce::Font(15.0f);
}

}  // namespace

JPopupMenuLookAndFeel::JPopupMenuLookAndFeel() : font(application_menu_font())
{
    // Gives the toolkit's own id a starting colour, so the background can be drawn before a caller
    // sets one.
    setColour(backgroundColourId, findColour(juce::PopupMenu::backgroundColourId));
}

void JPopupMenuLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                      int standardMenuItemHeight, int& idealWidth,
                                                      int& idealHeight)
{
    if (isSeparator) {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
    } else {
        // With a font height of 20 and the factor 1.5 an item is 30 high; side_margin 0 then puts
        // 30 on each side, so a text 100 wide needs 160.
        idealHeight = juce::roundToInt(font.getHeight() * item_height_factor);
        const int margin = side_margin != 0 ? side_margin : idealHeight;
        idealWidth = font.getStringWidth(text) + 2 * margin;
    }
    // Applies to separators as well.
    if (minimum_width > 0 && minimum_width > idealWidth)
        idealWidth = minimum_width;
}

void JPopupMenuLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(findColour(backgroundColourId));
    if (style == 2) {
        g.setColour(findColour(juce::PopupMenu::textColourId));
        g.drawRect(0, 0, width, height, 1);
    }
}

}  // namespace kiv::toolkit
