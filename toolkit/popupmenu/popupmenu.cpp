// Popup menus: creation, look settings and items.
#include "popupmenu/popupmenu.h"

#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jrgba_juce.h"
#include "kiv/jsvg_juce.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/juce_text.h"

using kiv::toolkit::JPopupMenuLookAndFeel;
using kiv::toolkit::menu_colour;

// Destroys the owned submenus along with the menu. The list is moved aside and each owner cleared
// first, because jpopupmenu_destroy would otherwise erase from the owner's list while this loop
// walks it. A submenu that is still showing is only marked by that call and is deleted when its
// own modal loop returns.
_jpopupmenu::~_jpopupmenu()
{
    const std::vector<t_jpopupmenu*> subs = std::move(owned_submenus);
    owned_submenus.clear();
    for (t_jpopupmenu* sub : subs) {
        sub->owner = nullptr;
        jpopupmenu_destroy(sub);
    }
    // look is a member and is destroyed before the PopupMenu base, so the base must let go of it
    // here.
    setLookAndFeel(nullptr);
}

namespace kiv::toolkit {

juce::Colour menu_colour(const t_jrgba& c)
{
    return kiv::graphics::to_juce_colour(c);
}

}  // namespace kiv::toolkit

namespace {

juce::Font font_of(const char* family, t_jgraphics_font_weight weight, double size)
{
    // The font handle is needed only until the juce font has been taken from it, and is destroyed
    // before returning.
    t_jfont* f = jfont_create(family, JGRAPHICS_FONT_SLANT_NORMAL, weight, size);
    juce::Font font = jfont_get_juce_font(f);
    jfont_destroy(f);
    return font;
}

// The style-1 font: the system font, bold, 10.5 points unless given.
juce::Font standard_font(double size)
{
    return font_of(systemfontsym()->name, JGRAPHICS_FONT_WEIGHT_BOLD, size != 0 ? size : 10.5);
}

// A named interface colour; alpha 0 when the name is not defined.
t_jrgba interface_colour(const char* name)
{
    t_jrgba c{0, 0, 0, 0};
    // A failed lookup resets the colour to alpha 0, which jpopupmenu_setcolors reads as "leave
    // this role alone".
    if (jcolor_getcolor(gensym(name), &c, nullptr) != 0)
        c = t_jrgba{0, 0, 0, 0};
    return c;
}

void add_copy_of(t_jpopupmenu* menu, const char* title, t_jpopupmenu* submenu, long disabled)
{
    if (menu == nullptr || submenu == nullptr)
        return;
    // The parent gets a copy of the submenu's items as they are now. Items added to the submenu
    // afterwards do not appear in the parent, so a submenu has to be filled before it is added.
    menu->addSubMenu(kiv::utf8_string(title != nullptr ? title : ""), *submenu, disabled == 0);
}

}  // namespace

t_jpopupmenu* jpopupmenu_create(void)
{
    return new _jpopupmenu;
}

// Deletes a menu, or puts the deletion off while the menu is shown. A null menu, or one already
// waiting to go, is ignored, so a second call during the modal loop does nothing.
void jpopupmenu_destroy(t_jpopupmenu* menu)
{
    if (menu == nullptr || menu->destroy_pending)
        return;
    // Leaving the owner's list first keeps the owner's destructor from destroying this menu again.
    if (t_jpopupmenu* owner = menu->owner) {
        std::erase(owner->owned_submenus, menu);
        menu->owner = nullptr;
    }
    if (menu->showing > 0) {
        // Its modal loop still reads it: it closes now and goes when the loop has returned.
        menu->destroy_pending = true;
        // This closes every open popup menu, not just this one. The code that showed this menu
        // then clears destroy_pending and calls jpopupmenu_destroy again, which this time reaches
        // the delete.
        juce::PopupMenu::dismissAllActiveMenus();
        return;
    }
    delete menu;
}

// Removes the items only. The look stays as set, and owned submenus live on until the menu itself
// is destroyed.
void jpopupmenu_clear(t_jpopupmenu* menu)
{
    if (menu != nullptr)
        menu->clear();
}

void jpopupmenu_setstandardstyle(t_jpopupmenu* menu, long style, long margin, double size)
{
    if (menu == nullptr)
        return;
    if (style == 1) {
        menu->look.font = standard_font(size);
        jpopupmenu_setcolors(menu, interface_colour("menu_text"), interface_colour("menu_background"),
                             interface_colour("menu_highlighted_text"),
                             interface_colour("menu_highlighted_background"));
    } else if (style == 2) {
        menu->look.font = font_of("Pembrun Sans Medium", JGRAPHICS_FONT_WEIGHT_NORMAL, size != 0 ? size : 9.5);
    } else {
        warn("no menu style %ld defined", style);
        return;
    }
    menu->look.style = static_cast<int>(style);
    // A margin of 0 keeps both the item height factor and the side margin as they were, also those
    // from an earlier call.
    if (margin != 0) {
        menu->look.item_height_factor = 1.4;
        menu->look.side_margin = static_cast<int>(margin);
    }
}

void jpopupmenu_setcolors(t_jpopupmenu* menu, t_jrgba text, t_jrgba bg, t_jrgba highlightedtext,
                          t_jrgba highlightedbg)
{
    if (menu == nullptr)
        return;
    const std::pair<int, const t_jrgba*> roles[] = {
        {juce::PopupMenu::textColourId, &text},
        {JPopupMenuLookAndFeel::backgroundColourId, &bg},
        {juce::PopupMenu::highlightedTextColourId, &highlightedtext},
        {juce::PopupMenu::highlightedBackgroundColourId, &highlightedbg},
    };
    // Alpha 0 means "not given": a text colour with alpha 0 keeps the current text colour, while
    // the other three roles can still change.
    for (const auto& [id, c] : roles)
        if (c->alpha != 0)
            menu->look.setColour(id, menu_colour(*c));
}

// Unlike jpopupmenu_setcolors, this has no alpha test; only a null pointer leaves the header
// colour as it is.
void jpopupmenu_setheadercolor(t_jpopupmenu* menu, t_jrgba* color)
{
    if (menu != nullptr && color != nullptr)
        menu->look.setColour(juce::PopupMenu::headerTextColourId, menu_colour(*color));
}

void jpopupmenu_setfont(t_jpopupmenu* menu, t_jfont* font)
{
    if (menu != nullptr && font != nullptr)
        menu->look.font = jfont_get_juce_font(font);
}

// The width is a lower bound: with 200, an item needing 160 becomes 200 and one needing 260 stays
// 260. With 0 there is no bound.
void jpopupmenu_setfixedwidth(t_jpopupmenu* menu, long width)
{
    if (menu != nullptr)
        menu->look.minimum_width = static_cast<int>(width);
}

// The fraction is cut off, not rounded, so a height of 12.8 gives 12. The result is 0 when the
// font has no typeface.
long jpopupmenu_standardstyle_fontheight(double size)
{
    const juce::Font font = standard_font(size);
    if (font.getTypefacePtr() == nullptr)
        return 0;
    return static_cast<long>(font.getHeight());
}

void jpopupmenu_additem(t_jpopupmenu* menu, long id, const char* text, t_jrgba* textcolor, long checked,
                        long disabled, t_jsurface* icon)
{
    jpopupmenu_additemwithshortcut(menu, id, text, textcolor, checked, disabled, icon, nullptr, nullptr);
}

// Builds one item and adds it. The id comes back as the menu's result, where 0 means nothing was
// chosen, so a command needs an id other than 0.
void jpopupmenu_additemwithshortcut(t_jpopupmenu* menu, long id, const char* text, t_jrgba* textcolor, long checked,
                                    long disabled, t_jsurface* icon, t_jsvg* svg, const char* shortcut)
{
    if (menu == nullptr)
        return;
    juce::PopupMenu::Item item(kiv::utf8_string(text != nullptr ? text : ""));
    item.itemID = static_cast<int>(id);
    // Without a colour of its own the item is drawn in the look's text colour.
    if (textcolor != nullptr)
        item.colour = menu_colour(*textcolor);
    // An icon takes precedence: when one is given the svg is not looked at, even if the icon's
    // image turns out to be invalid and the item stays without a picture.
    if (icon != nullptr) {
        const juce::Image& image = jgraphics_image_from_surface(icon);
        if (image.isValid()) {
            auto drawable = std::make_unique<juce::DrawableImage>();
            drawable->setImage(image);
            item.image = std::move(drawable);
        }
    } else if (auto drawable = jsvg_get_drawable(svg)) {
        // The item owns its picture, so it gets a copy and the svg keeps its drawable.
        item.image = drawable->createCopy();
    }
    item.isEnabled = disabled == 0;
    item.isTicked = checked != 0;
    // Only the last character counts (none when it does not decode); the toolkit's command key is Ctrl here.
    // A byte that begins no character is read as U+FFFD, which is no key either.
    const juce::juce_wchar c = kiv::utf8_string(shortcut != nullptr ? shortcut : "").getLastCharacter();
    if (c != 0 && c != 0xfffd) {
        const juce::KeyPress key(static_cast<int>(c), juce::ModifierKeys::commandModifier, c);
        // This is display text only and binds no key. It also widens the item, as popup_menu_size
        // measures it together with the item's text.
        item.shortcutKeyDescription = "shortcut: " + key.getTextDescription();
    }
    menu->addItem(std::move(item));
}

void jpopupmenu_addsubmenu(t_jpopupmenu* menu, const char* title, t_jpopupmenu* submenu, long disabled)
{
    add_copy_of(menu, title, submenu, disabled);
}

// Adds the submenu and also hands it over to be destroyed with the menu. The item is a copy in
// either case, but it refers to the submenu's look without owning it, so ownership keeps that look
// alive as long as the menu.
void jpopupmenu_addsubmenu_owned(t_jpopupmenu* menu, const char* title, t_jpopupmenu* submenu, long disabled)
{
    add_copy_of(menu, title, submenu, disabled);
    // A submenu that already has an owner keeps it. The copied item has been added by then, so
    // only the handover is skipped.
    if (menu == nullptr || submenu == nullptr || submenu->owner != nullptr)
        return;
    // A menu that owns this one, or is this one, is never owned by it: each is freed once.
    for (t_jpopupmenu* m = menu; m != nullptr; m = m->owner)
        if (m == submenu)
            return;
    // Both sides of the link are set together, since jpopupmenu_destroy follows owner to find the
    // list to erase from.
    submenu->owner = menu;
    menu->owned_submenus.push_back(submenu);
}

void jpopupmenu_addseparator(t_jpopupmenu* menu)
{
    if (menu != nullptr)
        menu->addSeparator();
}

void jpopupmenu_addseperator(t_jpopupmenu* menu)
{
    jpopupmenu_addseparator(menu);
}

void jpopupmenu_addheader(t_jpopupmenu* menu, const char* text)
{
    if (menu != nullptr)
        menu->addSectionHeader(kiv::utf8_string(text != nullptr ? text : ""));
}

// Asks the owner object for a component and a title. Without a component no item is added.
void jpopupmenu_addownerdrawitem(t_jpopupmenu* menu, long id, object* owner)
{
    if (menu == nullptr || owner == nullptr)
        return;
    juce::PopupMenu::CustomComponent* component = nullptr;
    char flag = 0;
    object_method(owner, gensym("createitemcomponent"), menu, &component, &flag);
    if (component == nullptr)
        return;
    const char* title = nullptr;
    object_method(owner, gensym("gettitle"), &title);
    // From here the menu owns the component, so the object that made it must not delete it.
    menu->addCustomItem(static_cast<int>(id), std::unique_ptr<juce::PopupMenu::CustomComponent>(component), nullptr,
                        kiv::utf8_string(title != nullptr ? title : "ugh"));
}

// Returns the same object, not a copy, so the pointer is good only until the menu is destroyed.
juce::PopupMenu* jpopupmenu_getjucemenu(t_jpopupmenu* menu)
{
    return menu;
}

// The copy has its own items but still refers to the look inside the original, so it should not be
// relied on for colours and font after that menu is gone.
juce::PopupMenu jpopupmenu_copyjucemenu(t_jpopupmenu* menu)
{
    return menu != nullptr ? juce::PopupMenu(*menu) : juce::PopupMenu();
}
