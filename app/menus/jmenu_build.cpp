// Menus and their items: construction, appending, and enumerated items.
#include <cstring>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/core.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "menus/interface_entries.h"
#include "menus/jmenu_internal.h"
#include "menus/sysmenu.h"

using namespace kiv::app::menus;

namespace {

constexpr long kReferenceTag = 0x6a6d656e;  // 'jmen'
// Counts the terminating zero, so at most 511 bytes of an item's text are kept.
constexpr size_t kMaxText = 512;

}  // namespace

// Stores the first match in out and returns 0, or returns an error when no name holds an atom
// array. An empty array still counts as a match and stops the search.
t_kiv_err jmenu_platform_getatomarray(t_dictionary* d, const char* key, object** out)
{
    if (d == nullptr || key == nullptr || out == nullptr)
        return KIV_ERR_INVALID_PTR;
    const std::string k(key);
    // The runtime's own lists apply when the kernel runs as a runtime.
    const bool runtime = (kiv_target_flags_get() & KIV_TARGET_RUNTIME) != 0;
    // For the key "commands" a runtime tries "commands_runtime", "commands_runtime_mac",
    // "commands" and "commands_mac" in that order; otherwise the first two are passed over.
    for (const std::string& name : {k + "_runtime", k + "_runtime_mac", k, k + "_mac"})
        if ((runtime || name.find("_runtime") == std::string::npos) && dictionary_entryisatomarray(d, gensym(name.c_str())) && dictionary_getatomarray(d, gensym(name.c_str()), out) == 0)
            return 0;
    return KIV_ERR_GENERIC;
}

// Names in argv are resolved at once, so the commands and submenus they refer to must have been
// made before this call. Returns null if the menu classes are not set up.
t_jmenuobj* jmenu_new(symbol* id, symbol* label, symbol* enabler, symbol* icon, symbol* downicon, symbol* caption,
                      symbol* downcaption, symbol* defaultcommand, char navkey, t_atom_long flags, long argc,
                      atom* argv)
{
    if (!menu_classes_ready()) {
        kivlogger_log(nullptr, 3, "jmenu_new: the menus are not set up (%s)\n", id != nullptr ? id->name : "");
        return nullptr;
    }
    t_jmenuobj* x = menu_alloc();
    x->id = id != nullptr ? id : empty();
    x->label = label != nullptr ? label : empty();
    x->enabler = enabler != nullptr ? enabler : empty();
    x->icon = icon;
    x->downicon = downicon;
    x->caption = caption;
    x->downcaption = downcaption;
    x->defaultcommand = defaultcommand;
    x->navkey = navkey;
    x->flags = flags;
    // A later menu with the same id replaces the earlier one in the table. Registration comes
    // before the items are added, so the menu can already be looked up while its own list is read.
    tables().menus_by_id[x->id] = x;
    // The platform menu must exist before jmenu_addsymarray runs, because jmenu_appenditem writes
    // each item straight into it.
    x->platform = sysmenu_new(0, x->label->name);
    sysmenu_setreference(x->platform, kReferenceTag, x);
    jmenu_addsymarray(x, argc, argv);
    return x;
}

t_jmenuobj* jmenu_fromdictionary(t_dictionary* d)
{
    if (d == nullptr)
        return nullptr;
    symbol* label = dict_sym(d, "label", nullptr);
    if (label == nullptr)
        label = dict_sym(d, "label_mac", empty());
    t_atom_long flags = 0;
    dictionary_getlong(d, gensym("flags"), &flags);
    // Stays empty when no list is found, which makes a menu without items rather than a failure.
    std::vector<atom> names;
    object* array = nullptr;
    if (jmenu_platform_getatomarray(d, "commands", &array) == 0) {
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray*>(array), &ac, &av);
        names = kiv::app::entry_names(ac, av);
    }
    return jmenu_new(dict_sym(d, "id", empty()), symbol_tr(label), dict_sym(d, "enabler", empty()),
                     dict_sym(d, "icon", nullptr), dict_sym(d, "downicon", nullptr),
                     translated(dict_sym(d, "caption", nullptr)),
                     translated(dict_sym(d, "downcaption", nullptr)), dict_sym(d, "defaultcommand", nullptr),
                     dict_sym(d, "navkey", empty())->name[0], flags, static_cast<long>(names.size()), names.data());
}

void jmenu_free(t_jmenuobj* menu)
{
    if (menu != nullptr)
        object_free(menu);
}

// Resolves each name as a separator, then a command, then a menu, so a command hides a menu of the
// same name. An unknown name is reported and skipped, and the rest of the list is still added.
void jmenu_addsymarray(t_jmenuobj* menu, long argc, atom* argv)
{
    if (menu == nullptr)
        return;
    for (long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) != atomtype_symbol)
            continue;
        symbol* name = atom_getsym(argv + i);
        if (name == gensym("-")) {
            jmenu_addseparator(menu);
        } else if (t_jcommand* command = jcommand_lookup(name)) {
            jmenu_add(menu, command);
        } else if (t_jmenuobj* sub = jmenu_lookup(name)) {
            jmenu_addsubmenu(menu, sub, is_empty(sub->enabler) ? nullptr : jcommand_lookup(sub->enabler));
        } else {
            error("jmenu: %s: reference to undefined command or submenu", name->name);
        }
    }
}

t_jmenuitem* jmenu_add(t_jmenuobj* menu, t_jcommand* command)
{
    if (menu == nullptr || command == nullptr)
        return nullptr;
    // A command with an enummsg gets no fixed item. The menu is noted once in enummenus and filled
    // by jmenu_enumerate, so the null returned here does not mean failure.
    if (!is_empty(command->enummsg)) {
        if (linklist_objptr2index(command->enummenus, menu) < 0)
            linklist_append(command->enummenus, menu);
        jmenu_enumerate(menu, command);
        return nullptr;
    }
    // The test keeps one entry per menu even if the command is added twice; jmenu_clearcommands
    // later takes the menu out again.
    if (linklist_objptr2index(command->menus, menu) < 0)
        linklist_append(command->menus, menu);
    // A standard id, when there is one, is used instead of a new number, so two items of the
    // "copy" command share the same id.
    const t_atom_long standard = jmenu_jucecommandid(command->message);
    t_jmenuitem* item = item_new(JMENUITEM_COMMAND, command, standard ? standard : jmenu_newid(), true);
    item->shortcut = command->shortcut;
    // Without a given default, the first ordinary command added becomes the menu's default.
    if (menu->defaultcommand == nullptr || is_empty(menu->defaultcommand))
        menu->defaultcommand = command->message;
    jmenu_appenditem(menu, item, command->label->name);
    return item;
}

// The item has id 0 and is not entered in the id tables, since jmenu_appenditem registers only
// command items. The enabler may be null and becomes the item's command.
t_jmenuitem* jmenu_addsubmenu(t_jmenuobj* menu, t_jmenuobj* submenu, t_jcommand* enabler)
{
    if (menu == nullptr || submenu == nullptr)
        return nullptr;
    t_jmenuitem* item = item_new(JMENUITEM_SUBMENU, enabler, 0, true);
    item->submenu = submenu;
    jmenu_appenditem(menu, item, submenu->label->name);
    // The enabler records the submenu itself, not the menu that holds this item. Enumerating
    // commands are left out, as their menus are kept in enummenus.
    if (enabler != nullptr && is_empty(enabler->enummsg) && linklist_objptr2index(enabler->menus, submenu) < 0)
        linklist_append(enabler->menus, submenu);
    return item;
}

void jmenu_addseparator(t_jmenuobj* menu)
{
    // The same separator record is appended to every menu, so it must not be freed with one of
    // them.
    if (menu != nullptr)
        jmenu_appenditem(menu, tables().separator, nullptr);
}

// Adds one enumerated item with its own text. Unlike jmenu_add, it neither copies the command's
// shortcut nor notes the menu in the command's lists. When menu or command is null it returns 0
// and leaves out untouched.
t_atom_long jmenu_addenum3(t_jmenuobj* menu, t_jcommand* command, const char* text, t_jmenuitem** out, long enabled)
{
    if (menu == nullptr || command == nullptr)
        return 0;
    const t_atom_long standard = jmenu_jucecommandid(command->message);
    t_jmenuitem* item = item_new(JMENUITEM_COMMAND, command, standard ? standard : jmenu_newid(), enabled != 0);
    jmenu_appenditem(menu, item, text != nullptr ? text : "");
    if (out != nullptr)
        *out = item;
    return item->id;
}

t_atom_long jmenu_addenum2(t_jmenuobj* menu, t_jcommand* command, const char* text, t_jmenuitem** out)
{
    return jmenu_addenum3(menu, command, text, out, 1);
}

t_atom_long jmenu_addenum(t_jmenuobj* menu, t_jcommand* command, const char* text)
{
    return jmenu_addenum3(menu, command, text, nullptr, 1);
}

void jmenu_appenditem(t_jmenuobj* menu, t_jmenuitem* item, const char* text)
{
    if (menu == nullptr || item == nullptr)
        return;
    linklist_append(menu->items, item);
    // For the shared separator this is just the last menu it was appended to, so its menu field
    // says nothing about the others.
    item->menu = menu;
    void* platform = menu->platform;
    if (item->kind == JMENUITEM_SEPARATOR) {
        sysmenu_appendseparator(platform);
        return;
    }
    char copy[kMaxText];
    // strncpy writes no terminator when the text fills the space, hence the explicit zero below. A
    // text of 600 bytes is cut to 511.
    std::strncpy(copy, text != nullptr ? text : "", kMaxText - 1);
    copy[kMaxText - 1] = '\0';
    // Text that begins with '-' is drawn as a separator, but the record keeps its kind and still
    // gets a position and an id.
    if (copy[0] == '-')
        sysmenu_appendseparator(platform);
    else
        sysmenu_appendrawitem(platform, copy);
    // The new item is last, so the count is its 1-based position: after two existing entries it
    // gets 3. The calls below address the item by this position, so it must be set first.
    item->position = static_cast<short>(sysmenu_itemcount(platform));
    if (item->kind == JMENUITEM_SUBMENU && item->submenu != nullptr)
        sysmenu_assignsubmenu(platform, item->position, item->submenu->platform);
    if (item->kind == JMENUITEM_COMMAND && item->command != nullptr) {
        t_jcommand* c = item->command;
        sysmenu_cmdid_set(platform, item->position, static_cast<long>(item->id));
        if (item->shortcut.kind != JSHORTCUT_NONE)
            sysmenu_setshortcut(platform, static_cast<long>(item->id), item->position, item->shortcut.kind,
                                static_cast<long>(item->shortcut.key), item->shortcut.modifiers, item->shortcut.fkey);
        if (c->checkstate)
            sysmenu_checkitem(platform, item->position, 1);
        if (c->flags & JCOMMAND_HEADER)
            sysmenu_setheader(platform, item->position, 1);
        // These entries let jmenu_process get from a chosen id back to its command and item. With
        // a shared standard id the item appended last wins, and c->id likewise holds the latest
        // id.
        tables().commands_by_id[item->id] = c;
        tables().items_by_id[item->id] = item;
        c->id = item->id;
    }
    if (!item->enabled)
        sysmenu_setitem(platform, item->position, 0);
}
