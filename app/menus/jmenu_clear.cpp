// Removing a command's items from menus.
#include <vector>

#include "menus/jmenu_internal.h"
#include "menus/sysmenu.h"

namespace kiv::app::menus {
namespace {

// The command's flags without "enumerate into a submenu of its own" while f runs.
template <typename F>
void without_enum_submenu(t_jcommand* command, F&& f)
{
    // The whole flags value is saved and put back, so any change f makes to the command's flags is
    // lost.
    const t_atom_long flags = command != nullptr ? command->flags : 0;
    if (command != nullptr)
        command->flags &= ~t_atom_long{JCOMMAND_ENUMSUBMENU};
    f();
    if (command != nullptr)
        command->flags = flags;
}

// Erases the entry only if it still refers to this menu, so a newer menu registered under the same
// id stays reachable.
void forget_menu_entry(t_jmenuobj* menu)
{
    auto& m = tables().menus_by_id;
    if (auto it = m.find(menu->id); it != m.end() && it->second == menu)
        m.erase(it);
}

}  // namespace

// Handles only items whose command matches; a null command matches items without one. The item may
// be freed here, so the caller must not use it afterwards.
void item_clear(t_jmenuitem* item, t_jcommand* command, t_jmenuobj* menu, bool renumber_after)
{
    if (item == nullptr || item->kind == JMENUITEM_SEPARATOR || item->command != command || menu == nullptr)
        return;
    // The submenu is unregistered and cleared of the command but not freed; only the item that
    // held it is.
    if (item->kind == JMENUITEM_SUBMENU) {
        linklist_chuckobject(menu->items, item);
        if (t_jmenuobj* sub = item->submenu) {
            forget_menu_entry(sub);
            jmenu_clearcommands(sub, command);
            if (item->position > 0)
                sysmenu_assignsubmenu(menu->platform, item->position, nullptr);
        }
        item_free(item);
        if (renumber_after)
            renumber(menu);
        return;
    }
    // Here the submenu goes and the item stays. The flag is switched off meanwhile because the
    // test for permanent items further down would otherwise keep such items in the submenu.
    if (t_jmenuobj* sub = item->submenu) {
        // The holder of the command's own enumeration submenu stays.
        without_enum_submenu(command, [&] { jmenu_clearcommands(sub, command); });
        forget_menu_entry(sub);
        item->submenu = nullptr;
        jmenu_free(sub);
        if (item->menu != nullptr && item->position > 0)
            sysmenu_assignsubmenu(menu->platform, item->position, nullptr);
        return;
    }
    // A permanent item of such a command is kept so that it can hold the next enumeration's
    // submenu.
    if (command != nullptr && (command->flags & JCOMMAND_ENUMSUBMENU) && item->permanent)
        return;
    // The id must be dropped while the item still exists, or the table would keep pointing to a
    // freed record.
    forget_id(item);
    linklist_chuckobject(menu->items, item);
    item_free(item);
    if (renumber_after)
        renumber(menu);
}

}  // namespace kiv::app::menus

using namespace kiv::app::menus;

void jmenu_clearcommands(t_jmenuobj* menu, t_jcommand* command)
{
    if (menu == nullptr)
        return;
    // Clearing one item can free others through its submenus, so each is checked against the live
    // items and this menu's list before it is touched.
    for (t_jmenuitem* item : items_of(menu))
        if (tables().items.count(item) != 0 && linklist_objptr2index(menu->items, item) >= 0)
            item_clear(item, command, menu, true);
    renumber(menu);
    if (command != nullptr)
        linklist_chuckobject(command->menus, menu);
}

// With a null menu the command is cleared from the menus in its list. jmenu_clearcommands takes
// each menu out of that same list during the walk.
void jmenu_clearenums(t_jmenuobj* menu, t_jcommand* command)
{
    if (command == nullptr)
        return;
    if (menu != nullptr) {
        jmenu_clearcommands(menu, command);
        return;
    }
    for (t_jmenuobj* m : menus_of(command->menus))
        jmenu_clearcommands(m, command);
}
