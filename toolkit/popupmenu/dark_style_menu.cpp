/*
 * Makes a popup menu that draws with a look it owns, so its font and colours are independent of
 * other menus. The constructor attaches the look and then fills it from named interface colours,
 * read once at that moment. Assignment replaces the items but puts the menu's own look back.
 */
#include "popupmenu/dark_style_menu.h"

#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/symbol.h"
#include "popupmenu/popupmenu.h"

namespace kiv::toolkit {

namespace {

// A named interface colour; transparent black when it is not defined.
juce::Colour interface_colour(const char* name)
{
    juce::Colour c(juce::Colours::transparentBlack);
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

}  // namespace

DarkStylePopupMenu::DarkStylePopupMenu(double size, const t_jrgba* header)
    : own_look(std::make_unique<JPopupMenuLookAndFeel>())
{
    setLookAndFeel(own_look.get());
    own_look->setColour(JPopupMenuLookAndFeel::backgroundColourId, interface_colour("menu_background"));
    own_look->setColour(juce::PopupMenu::textColourId, interface_colour("menu_text"));
    own_look->setColour(juce::PopupMenu::headerTextColourId,
                        header != nullptr ? menu_colour(*header) : interface_colour("menu_headertext"));
    own_look->setColour(juce::PopupMenu::highlightedBackgroundColourId,
                        interface_colour("menu_highlighted_background"));
    own_look->setColour(juce::PopupMenu::highlightedTextColourId, interface_colour("menu_highlighted_text"));
    t_jfont* f = jfont_create(systemfontsym()->name, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD,
                              size != 0 ? size : 10.5);
    own_look->font = jfont_get_juce_font(f);
    jfont_destroy(f);
}

DarkStylePopupMenu::~DarkStylePopupMenu()
{
    // own_look is a member and is destroyed before the PopupMenu base, so the base has to let go
    // of it first.
    setLookAndFeel(nullptr);
}

DarkStylePopupMenu& DarkStylePopupMenu::operator=(const juce::PopupMenu& other)
{
    juce::PopupMenu::operator=(other);
    // The base assignment takes over the other menu's look along with its items.
    setLookAndFeel(own_look.get());
    return *this;
}

}  // namespace kiv::toolkit
