// Popup menus built from menu objects.
#include "popupmenu/menu_model.h"
#include "popupmenu/popupmenu.h"

namespace {

// The text colour of items built from a menu object; alpha 0: no colour of their own.
t_jrgba& text_colour_slot()
{
    static t_jrgba slot{0, 0, 0, 0};
    return slot;
}

void add_items(t_jpopupmenu* menu, const t_jmenu& jmenu)
{
    for (const auto& item : jmenu.items) {
        if (item.separator) {
            jpopupmenu_addseparator(menu);
        } else if (item.header) {
            jpopupmenu_addheader(menu, item.text.c_str());
        } else if (item.submenu != nullptr) {
            // The submenu's items get no colour; the items after it keep the caller's.
            const t_jrgba saved = text_colour_slot();
            text_colour_slot().alpha = 0;
            t_jpopupmenu* sub = jpopupmenu_create();
            add_items(sub, *item.submenu);
            text_colour_slot() = saved;
            jpopupmenu_addsubmenu(menu, item.text.c_str(), sub, item.enabled ? 0 : 1);
            jpopupmenu_destroy(sub);
        } else {
            t_jrgba* colour = text_colour_slot().alpha != 0 ? &text_colour_slot() : nullptr;
            jpopupmenu_additem(menu, item.command, item.text.c_str(), colour, item.checked ? 1 : 0,
                               item.enabled ? 0 : 1, nullptr);
        }
    }
}

}  // namespace

t_jpopupmenu* jpopupmenu_makefromjmenu_idbased(t_jmenu* jmenu, t_jrgba* textcolor, t_jrgba* headercolor)
{
    t_jpopupmenu* menu = jpopupmenu_create();
    if (textcolor != nullptr)
        text_colour_slot() = *textcolor;
    else
        text_colour_slot().alpha = 0;
    if (headercolor != nullptr)
        jpopupmenu_setheadercolor(menu, headercolor);
    if (jmenu != nullptr)
        add_items(menu, *jmenu);
    return menu;
}
