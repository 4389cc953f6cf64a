// The look and feel of popup menus: background, item sizes and items.
#include <cmath>

#include "window/kiv_look_and_feel.h"

namespace kiv::app {

// Draws popup menus, measures their items and paints the menu bar's background. Menu style 2 gives
// a square, outlined menu without ticks; other styles give rounded corners. Measuring and drawing
// are separate calls that must agree: both start from getPopupMenuFont and use textIndent as the
// margin, or the item height when it is 0, so a change to one needs the same change in the other.
void KivLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(findColour(popupMenuFillColourId));
    if (menuStyle == 2) {
        g.fillAll();
        g.setColour(findColour(juce::PopupMenu::textColourId));
        g.drawRect(0, 0, width, height, 1);
    } else {
        g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 3.0f);
    }
}

void KivLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
{
    // The shared fill colour is slightly transparent, so the bar forces it opaque.
    g.fillAll(findColour(popupMenuFillColourId).withAlpha(1.0f));
}

void KivLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool separator, int standardHeight,
                                               int& width, int& height)
{
    if (separator) {
        width = 50;
        // A standard height below 1 means none was given. A separator is then 10 high; otherwise
        // it takes half, so 20 gives 10 as well.
        height = standardHeight < 1 ? 10 : standardHeight / 2;
        return;
    }
    juce::Font font = getPopupMenuFont();
    if (standardHeight < 1) {
        height = static_cast<int>(std::lround(font.getHeight() * itemHeightFactor));
    } else {
        height = standardHeight;
        // Shrinks the font before measuring, so the width matches the smaller text: a standard
        // height of 18 limits the font to 12.
        if (font.getHeight() > static_cast<float>(standardHeight) / 1.5f)
            font.setHeight(static_cast<float>(standardHeight) / 1.5f);
    }
    const int indent = textIndent != 0 ? textIndent : height;
    // Leaves a margin on both sides; drawing uses the left one for the tick or icon and keeps 4
    // pixels free on the right.
    width = font.getStringWidth(text) + 2 * indent;
}

void KivLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool separator,
                                       bool active, bool highlighted, bool ticked, bool hasSubMenu,
                                       const juce::String& text, const juce::String& shortcut,
                                       const juce::Drawable* icon, const juce::Colour* textColour)
{
    const int w = area.getWidth(), h = area.getHeight();
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const int m = textIndent != 0 ? textIndent : h;
    if (separator) {
        g.setColour(juce::Colour(0x33000000));
        g.drawLine(5.5f, fh / 2.0f, fw - 5.5f, fh / 2.0f);
        // A light line one pixel below the dark one makes the separator look engraved.
        g.setColour(juce::Colour(0x66ffffff));
        g.drawLine(5.5f, fh / 2.0f + 1.0f, fw - 5.5f, fh / 2.0f + 1.0f);
        return;
    }
    juce::Colour colour = textColour ? *textColour : findColour(juce::PopupMenu::textColourId);
    if (highlighted) {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(1, 1, w - 2, h - 2);
        // Highlighting overrides a colour passed for the item.
        colour = findColour(juce::PopupMenu::highlightedTextColourId);
    }
    // Applied after the highlight, so an inactive item stays faint in either state.
    if (!active)
        colour = colour.withMultipliedAlpha(0.3f);
    g.setColour(colour);

    juce::Font font = getPopupMenuFont();
    // Looser than the limit used in measuring: an item 18 high allows about 13.8 here against 12
    // there.
    if (font.getHeight() > fh / 1.3f)
        font.setHeight(fh / 1.3f);
    g.setFont(font);

    if (icon != nullptr) {
        // replaceColour changes the drawable, so a copy is recoloured and the caller's icon keeps
        // its black parts for later paints.
        auto copy = icon->createCopy();
        copy->replaceColour(juce::Colours::black, colour);
        const float side = fh - 4.0f;
        const juce::Rectangle<float> square(menuStyle == 2 ? static_cast<float>(m) : 2.0f, 2.0f, side, side);
        // Small icons keep their size; larger ones are shrunk to fit the square.
        copy->drawWithin(g, square, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    } else if (ticked && menuStyle != 2) {
        // Reached only without an icon, since both would occupy the left margin.
        const juce::Path tick = getTickShape(1.0f);
        const float ascent = font.getAscent();
        const juce::Rectangle<float> box(2.0f, fh / 2.0f - ascent / 2.0f, static_cast<float>(m - 4), ascent);
        g.fillPath(tick, tick.getTransformToScaleToFit(box, true));
    }

    g.drawFittedText(text, m, 0, w - m - 4, h, juce::Justification::centredLeft, 1);

    if (shortcut.isNotEmpty()) {
        juce::Font small = font.withHeight(font.getHeight() * 0.75f);
        small.setHorizontalScale(0.95f);
        g.setFont(small);
        // Ends 8 pixels from the right edge, in a font at three quarters of the item's size.
        g.drawText(shortcut, m, 0, w - m - 8, h, juce::Justification::centredRight, true);
    }

    if (hasSubMenu) {
        // Sized from the item's font. With height 20 and an ascent of 10, the arrow is 6 high and
        // 3.6 wide and starts 12 pixels from the right edge.
        const float a = 0.6f * font.getAscent();
        const float x = fw - 0.6f * fh;
        juce::Path arrow;
        arrow.addTriangle(x, fh / 2.0f - a / 2.0f, x, fh / 2.0f + a / 2.0f, x + 0.6f * a, fh / 2.0f);
        g.fillPath(arrow);
    }
}

}  // namespace kiv::app
