// Filling a menu from an enumeration target: one item per entry, optionally in a submenu of
// the command's own.
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/symbol.h"
#include "menus/jmenu_internal.h"
#include "menus/sysmenu.h"

using namespace kiv::app::menus;

namespace {

// Passes the filling of a menu to the object that knows the entries. The entry point resolves the
// command's enumeration target, switches to a newly made submenu if the command asks for one, then
// sends the enumeration message to the target's owner if that handles it, else to the target. With
// no target it adds one placeholder item. A remade submenu hangs from the item already standing
// for the command, so refilling does not add a second holder.
t_jmenuitem* first_item_of(t_jmenuobj* menu, const t_jcommand* command)
{
    for (t_atom_long i = 0; i < linklist_getsize(menu->items); ++i) {
        auto* item = static_cast<t_jmenuitem*>(linklist_getindex(menu->items, i));
        if (item->command == command)
            return item;
    }
    return nullptr;
}

// Frees a menu with every item it holds.
void free_with_items(t_jmenuobj* menu)
{
    const std::vector<t_jmenuitem*> items = items_of(menu);
    linklist_clear(menu->items);
    for (t_jmenuitem* item : items)
        if (item->kind != JMENUITEM_SEPARATOR && tables().items.count(item) != 0) {
            forget_id(item);
            // Positions count from 1, so 0 leaves item_free no platform entry to delete for this
            // item.
            item->position = 0;
            item_free(item);
        }
    jmenu_free(menu);
}

// The submenu the command enumerates into, made anew under the menu.
t_jmenuobj* fresh_submenu(t_jmenuobj* menu, t_jcommand* command)
{
    // Menu "file" and command "recent" give "file_recent_submenu", so the same pair finds its
    // earlier submenu again.
    const std::string id = menu->id->name + std::string("_") + command->message->name + "_submenu";
    t_jmenuitem* found = first_item_of(menu, command);
    if (t_jmenuobj* existing = jmenu_lookup(gensym(id.c_str())))
        free_with_items(existing);
    // Tested after the free above, since freeing a menu makes the items that refer to it forget
    // it.
    if (found != nullptr && found->submenu != nullptr) {
        t_jmenuobj* old = found->submenu;
        const t_atom_long flags = command->flags;
        // The flag is masked only during the clearing; the saved word puts it back.
        command->flags &= ~t_atom_long{JCOMMAND_ENUMSUBMENU};
        jmenu_clearcommands(old, command);
        command->flags = flags;
        found->submenu = nullptr;
        jmenu_free(old);
        if (found->position > 0)
            sysmenu_assignsubmenu(menu->platform, found->position, nullptr);
    }
    symbol* none = empty();
    t_jmenuobj* sub = jmenu_new(gensym(id.c_str()), command->label, none, none, none, none, none, none,
                                command->navkey, JMENU_NOUPDATE, 0, nullptr);
    if (found != nullptr) {
        found->submenu = sub;
        if (found->position > 0)
            sysmenu_assignsubmenu(menu->platform, found->position, sub->platform);
    } else if (t_jmenuitem* holder = jmenu_addsubmenu(menu, sub, command)) {
        // As a plain command item, the holder is passed over by code that collects generated
        // submenus by kind.
        holder->kind = JMENUITEM_COMMAND;
        holder->permanent = 1;
    }
    return sub;
}

}  // namespace

void jmenu_enumerate(t_jmenuobj* menu, t_jcommand* command)
{
    if (menu == nullptr || command == nullptr || (menu->flags & JMENU_NOUPDATE))
        return;
    object* target = bound(command->enumtarget);
    if (command->flags & JCOMMAND_ENUMSUBMENU)
        menu = fresh_submenu(menu, command);
    // The owner comes first, but only if it has a method for the message; otherwise control falls
    // through to the target.
    if (target != nullptr && object_attr_get(target, gensym("owner")) != nullptr) {
        auto* owner = static_cast<object*>(object_attr_getobj(target, gensym("owner")));
        if (owner != nullptr && zgetfn(owner, command->enummsg) != nullptr) {
            object_method(owner, command->enummsg, menu, command);
            return;
        }
    }
    if (target != nullptr) {
        object_method(target, command->enummsg, menu, command);
        return;
    }
    t_jmenuitem* standin = nullptr;
    jmenu_addenum2(menu, command, "standin", &standin);
    if (standin != nullptr)
        standin->permanent = 1;
}
