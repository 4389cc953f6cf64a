// Showing popup menus: target areas, directions and the modal loop.
#include <cmath>

#include "popupmenu/popupmenu.h"
#include "screen_coordinate.h"

namespace {

// The process-wide hover callback; made on first use and kept for the run. Without a function
// it does nothing.
struct JPopupMenuCallback final : kiv::toolkit::PopupMenuCallback {
    t_jpopupmenu_itemcallback fn = nullptr;
    void* data = nullptr;

    void mouseOverMenuItem(const juce::String& text, int itemID, bool isEnabled, bool isTicked, bool isSeparator,
                           juce::Component*) override
    {
        if (fn != nullptr)
            fn(data, text.toRawUTF8(), itemID, isEnabled ? 1 : 0, isTicked ? 1 : 0, isSeparator ? 1 : 0);
    }
};

JPopupMenuCallback& item_callback()
{
    static JPopupMenuCallback* record = new JPopupMenuCallback;
    return *record;
}

int rounded(double v)
{
    return kiv::toolkit::screen_int(v);
}

// Default options with the target area and direction; the item, when above 0, must be visible.
juce::PopupMenu::Options target_options(juce::Rectangle<int> area, long item)
{
    (void)item_callback();
    auto options = juce::PopupMenu::Options()
                       .withTargetScreenArea(area)
                       .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards);
    if (item > 0)
        options = options.withItemThatMustBeVisible(static_cast<int>(item));
    return options;
}

int show(t_jpopupmenu* menu, const juce::PopupMenu::Options& options)
{
    if (menu == nullptr || menu->destroy_pending)
        return 0;
    ++menu->showing;
    const int chosen =
        kiv::toolkit::show_menu(*menu, menu->look, kiv::toolkit::MenuOptions{options}.withCallback(&item_callback()));
    if (--menu->showing == 0 && menu->destroy_pending) {
        // Destroyed while it was shown: nothing was chosen from a menu that is gone.
        menu->destroy_pending = false;
        jpopupmenu_destroy(menu);
        return 0;
    }
    return menu->destroy_pending ? 0 : chosen;
}

// The user area of the display that holds the point or lies nearest to it.
juce::Rectangle<int> user_area_at(juce::Point<int> p)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(p);
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

}  // namespace

namespace kiv::toolkit {

juce::Point<int> popup_menu_size(t_jpopupmenu* menu)
{
    if (menu == nullptr || menu->getNumItems() == 0)
        return {};
    auto& look = menu->look;
    int width = 0;
    int height = 0;
    for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();) {
        const auto& item = it.getItem();
        int w = 80;
        int h = 16;
        if (item.customComponent != nullptr) {
            item.customComponent->getIdealSize(w, h);
        } else {
            const juce::String text = item.shortcutKeyDescription.isNotEmpty()
                                          ? item.text + "   " + item.shortcutKeyDescription
                                          : item.text;
            look.getIdealPopupMenuItemSize(text, item.isSeparator, 0, w, h);
        }
        width = juce::jmax(width, w);
        height += juce::jlimit(1, 600, h);
    }
    const int border = look.getPopupMenuBorderSize();
    return {width + 2 * border, height + 2 * border};
}

}  // namespace kiv::toolkit

void jpopupmenu_setitemcallback(t_jpopupmenu_itemcallback fn, void* data)
{
    item_callback().fn = fn;
    item_callback().data = data;
}

t_jpopupmenu_options jpopupmenu_default_options(void)
{
    return t_jpopupmenu_options{0, -1};
}

int jpopupmenu_popup(t_jpopupmenu* menu, long item, t_pt screen)
{
    return show(menu, target_options({rounded(screen.x), rounded(screen.y), 1, 1}, item));
}

int jpopupmenu_popup_belowrect(t_jpopupmenu* menu, long item, t_rect screen)
{
    return show(menu, target_options({rounded(screen.x), rounded(screen.y), rounded(screen.width),
                                      rounded(screen.height)},
                                     item));
}

int jpopupmenu_popup_aboverect(t_jpopupmenu* menu, long item, t_rect screen)
{
    // The area reaches the bottom of the display's user area, so the menu opens above it.
    const juce::Point<int> at(rounded(screen.x), rounded(screen.y));
    const int height = user_area_at(at).getBottom() - at.y;
    return show(menu, target_options({at.x, at.y, rounded(screen.width), height}, item));
}

int jpopupmenu_popup_leftofpt(t_jpopupmenu* menu, long item, long largeritems, t_pt screen)
{
    if (menu == nullptr)
        return 0;
    if (largeritems != 0) {
        menu->look.item_height_factor = 1.3;
        menu->look.side_margin = 5;
    }
    const juce::Point<int> size = kiv::toolkit::popup_menu_size(menu);
    const int x = rounded(screen.x);
    const int y = rounded(screen.y);
    return show(menu, target_options({x - size.x, y - size.y / 2 - 15, size.x / 2, 15}, item));
}

int jpopupmenu_popup_centered(t_jpopupmenu* menu, long item, t_pt screen)
{
    if (menu == nullptr)
        return 0;
    // Below an area that ends half the menu's height above the point.
    const int half = kiv::toolkit::popup_menu_size(menu).y / 2;
    return show(menu, target_options({rounded(screen.x), rounded(screen.y) - half - 1, 1, 1}, item));
}

void jpopupmenu_closeall(void)
{
    juce::PopupMenu::dismissAllActiveMenus();
}
