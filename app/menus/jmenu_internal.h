// The command and menu model's process-wide state, shared by its sources.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "menus/jmenu.h"

namespace kiv::app::menus {

struct Tables {
    std::map<symbol*, t_jcommand*> commands_by_name;
    std::map<t_atom_long, t_jcommand*> commands_by_id;
    std::map<t_atom_long, t_jmenuitem*> items_by_id;
    std::map<symbol*, t_jmenuobj*> menus_by_id;
    // Every live item and menu: a freed menu is forgotten by the items that refer to it, and
    // whatever is left is freed at shutdown.
    std::set<t_jmenuitem*> items;
    std::set<t_jmenuobj*> menus;
    std::set<t_jcommand*> commands;
    t_atom_long next_id = 4352;
    t_jmenuitem* separator = nullptr;
    bool inhibited = false;
    object* target_window = nullptr;
    object* popup_target = nullptr;
};

Tables& tables();

// The empty symbol.
symbol* empty();
bool is_empty(const symbol* s);

// Classes of the model, made by jmenu_init and jmenu_initclass.
t_jmenuitem* item_new(long kind, t_jcommand* command, t_atom_long id, bool enabled);
// Frees the item; a command item deletes its platform entry at its position.
void item_free(t_jmenuitem* item);
t_jmenuobj* menu_alloc();
t_jcommand* command_alloc();
// False until jmenu_init made the menu classes (and after jmenu_shutdown).
bool menu_classes_ready();
// A command not entered in the name table.
t_jcommand* command_make(symbol* message, symbol* label, symbol* target, symbol* enumtarget, symbol* enummsg,
                         symbol* invmsg, symbol* invlabel, symbol* shortcut, t_atom_long flags, char navkey);
void command_free(t_jcommand* command);
// A new menu proxy object.
void* proxy_alloc();

// Positions from 1 in list order.
void renumber(t_jmenuobj* menu);
// Removes an item's id from both id tables (when they still map it to this item and command).
void forget_id(t_jmenuitem* item);
// Clears the item with respect to the command.
void item_clear(t_jmenuitem* item, t_jcommand* command, t_jmenuobj* menu, bool renumber_after);
// The items of the id table whose command is this one.
template <typename F>
void for_registered_items(const t_jcommand* command, F&& f)
{
    for (auto& [id, item] : tables().items_by_id)
        if (item->command == command)
            f(item);
}
// Item flags shown in the platform menu: disabled while a modal window is up.
void show_enabled(t_jmenuitem* item, bool enabled);
// The items of a menu, in order (a copy: clearing may change the list).
std::vector<t_jmenuitem*> items_of(const t_jmenuobj* menu);
// The menus of a list, in order.
std::vector<t_jmenuobj*> menus_of(t_linklist* list);
// The symbol under key, else def; translated as a label.
symbol* dict_sym(t_dictionary* d, const char* key, symbol* def);
symbol* translated(symbol* s);
// The object bound to the symbol, or null.
object* bound(const symbol* s);
// The window object an owner answers to "getwind" (through a pointer), or null.
object* window_of(object* owner);

}  // namespace kiv::app::menus
