// The model's classes, tables and ids.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <vector>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/jwind_list.h"
#include "kiv/symbol.h"
#include "menus/jmenu_enumerate_path.h"
#include "menus/jmenu_internal.h"
#include "toolbar/jtoolbar.h"
#include "menus/sysmenu.h"

namespace kiv::app::menus {
namespace {

using kiv::objects::as_method;

// Sets up the object classes of the menu model and keeps its live objects, with lookups by name
// and id, in one shared Tables record. The alloc functions put objects into the live sets and the
// cleanup functions, run when an object is freed, take them out again. jmenu_init must run before
// anything is allocated, because it fills these class pointers. jmenu_shutdown frees menus, items
// and commands in that order, then clears the pointers so that jmenu_init can run again.
kivclass* s_command_class = nullptr;
kivclass* s_item_class = nullptr;
kivclass* s_menu_class = nullptr;
kivclass* s_proxy_class = nullptr;

void command_cleanup(t_jcommand* x)
{
    tables().commands.erase(x);
    object_free(x->menus);
    object_free(x->enummenus);
    if (x->pathwatcher != nullptr)
        object_free(x->pathwatcher);
}

void item_cleanup(t_jmenuitem* x)
{
    tables().items.erase(x);
    // Without a menu or a position of at least 1 there is no platform entry to delete, so such an
    // item goes without a platform call.
    if (x->kind != JMENUITEM_SEPARATOR && x->menu != nullptr && x->position > 0)
        sysmenu_deleteitem(x->menu->platform, x->position);
}

t_kiv_err item_notify(t_jmenuitem* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg != gensym("free"))
        return 0;
    // Only addresses are compared, so menu_cleanup can call this directly for a menu that is
    // already partly torn down.
    if (sender == x->submenu)
        x->submenu = nullptr;
    if (sender == x->menu)
        x->menu = nullptr;
    return 0;
}

void menu_cleanup(t_jmenuobj* x)
{
    Tables& t = tables();
    // The id is dropped only while it still leads to this menu; another menu may have taken it
    // over.
    if (auto it = t.menus_by_id.find(x->id); it != t.menus_by_id.end() && it->second == x)
        t.menus_by_id.erase(it);
    // Each item of the menu's own command goes, with its platform entry.
    for (t_jmenuitem* item : items_of(x))
        if (t.items.count(item) != 0)
            item_clear(item, item->command, x, true);
    object_free(x->items);
    x->items = nullptr;
    t.menus.erase(x);
    // Items still pointing here forget the menu.
    const std::vector<t_jmenuitem*> live(t.items.begin(), t.items.end());
    // This reaches items in other menus that have this one as submenu. It also keeps item_cleanup
    // from using the platform menu after it is disposed below.
    for (t_jmenuitem* item : live)
        item_notify(item, nullptr, gensym("free"), x, nullptr);
    for (t_jcommand* c : t.commands) {
        // Commands list the menus they appear in, and walks such as jcommand_enable would
        // otherwise follow a freed pointer.
        linklist_chuckobject(c->menus, x);
        if (c->enummenus != nullptr)
            linklist_chuckobject(c->enummenus, x);
    }
    if (x->platform != nullptr) {
        // The platform menu goes last, since freeing an item deletes its entry through it.
        sysmenu_setreference(x->platform, 0, nullptr);
        sysmenu_dispose(x->platform);
        x->platform = nullptr;
    }
}

}  // namespace

Tables& tables()
{
    // Built on first use. jmenu_shutdown assigns a fresh value to it, so the reference stays good
    // but iterators into its sets do not.
    static Tables t;
    return t;
}

symbol* empty()
{
    return gensym("");
}

bool is_empty(const symbol* s)
{
    return s == nullptr || s->name[0] == '\0';
}

// Answers a copy, so a caller may free items or change the list while walking it. Pointers in the
// copy can then be dead and must be looked up in the live set before use, as menu_cleanup does.
std::vector<t_jmenuitem*> items_of(const t_jmenuobj* menu)
{
    std::vector<t_jmenuitem*> out;
    for (t_atom_long i = 0; i < linklist_getsize(menu->items); ++i)
        out.push_back(static_cast<t_jmenuitem*>(linklist_getindex(menu->items, i)));
    return out;
}

std::vector<t_jmenuobj*> menus_of(t_linklist* list)
{
    std::vector<t_jmenuobj*> out;
    if (list != nullptr)
        for (t_atom_long i = 0; i < linklist_getsize(list); ++i)
            out.push_back(static_cast<t_jmenuobj*>(linklist_getindex(list, i)));
    return out;
}

object* bound(const symbol* s)
{
    return s != nullptr ? static_cast<object*>(s->binding) : nullptr;
}

object* window_of(object* owner)
{
    // Starts as null because the method writes its answer through the pointer, and an owner
    // without "getwind" writes nothing.
    object* window = nullptr;
    if (owner != nullptr && zgetfn(owner, gensym("getwind")) != nullptr)
        object_method(owner, gensym("getwind"), &window);
    return window;
}

t_jmenuitem* item_new(long kind, t_jcommand* command, t_atom_long id, bool enabled)
{
    auto* x = static_cast<t_jmenuitem*>(object_alloc(s_item_class));
    x->kind = kind;
    x->command = command;
    x->id = id;
    x->enabled = enabled ? 1 : 0;
    // This enters the live set only; the item cannot be found by id until it is also put into
    // items_by_id.
    tables().items.insert(x);
    return x;
}

void item_free(t_jmenuitem* item)
{
    object_free(item);
}

t_jmenuobj* menu_alloc()
{
    auto* x = static_cast<t_jmenuobj*>(object_alloc(s_menu_class));
    x->items = linklist_new();
    linklist_flags(x->items, 1);  // the items are not the list's to free
    tables().menus.insert(x);
    return x;
}

bool menu_classes_ready()
{
    return s_menu_class != nullptr;
}

t_jcommand* command_alloc()
{
    auto* x = static_cast<t_jcommand*>(object_alloc(s_command_class));
    tables().commands.insert(x);
    return x;
}

void command_free(t_jcommand* command)
{
    object_free(command);
}

void* proxy_alloc()
{
    return object_alloc(s_proxy_class);
}

void renumber(t_jmenuobj* menu)
{
    // Positions start at 1 and separators use up a number without storing it: for item, separator,
    // item the two items get 1 and 3, in line with the platform's entry numbers.
    for (t_atom_long i = 0; i < linklist_getsize(menu->items); ++i) {
        auto* item = static_cast<t_jmenuitem*>(linklist_getindex(menu->items, i));
        if (item->kind != JMENUITEM_SEPARATOR)
            item->position = static_cast<short>(i + 1);
    }
}

void forget_id(t_jmenuitem* item)
{
    Tables& t = tables();
    // Both entries go only if they still lead to this item and its command, so an id since given
    // to another item keeps working.
    if (auto it = t.items_by_id.find(item->id); it != t.items_by_id.end() && it->second == item) {
        t.items_by_id.erase(it);
        if (auto c = t.commands_by_id.find(item->id); c != t.commands_by_id.end() && c->second == item->command)
            t.commands_by_id.erase(c);
    }
}

void show_enabled(t_jmenuitem* item, bool enabled)
{
    // Changes the platform entry, not item->enabled. With a modal window open an enabled item is
    // shown as 0 while its own state stays 1, ready to be shown again later.
    if (item->menu != nullptr && item->position > 0)
        sysmenu_setitem(item->menu->platform, item->position, enabled && !jwind_anymodalwindowsactive() ? 1 : 0);
}

t_kiv_err menu_proxy_enumerate(object* proxy, t_jmenuobj* menu, t_jcommand* command);
void* menu_proxy_invoke(object* proxy, symbol* s, long argc, atom* argv, atom* rv);
size_t menu_proxy_size();

}  // namespace kiv::app::menus

using namespace kiv::app::menus;

void jmenu_initclass(void)
{
    using kiv::objects::as_method;
    s_menu_class = class_new("menu", nullptr, as_method(&menu_cleanup), sizeof(t_jmenuobj), nullptr, 0);
    class_addmethod(s_menu_class, as_method(&jmenu_update), "update", atomtype_cant, 0);
    class_addmethod(s_menu_class, as_method(&jmenu_addenum), "addenum", atomtype_cant, 0);
    class_register(gensym("nobox"), s_menu_class);
    // The size comes from a function, so the layout of the proxy need not be known here.
    s_proxy_class = class_new("menu_proxy", nullptr, nullptr, static_cast<t_atom_long>(menu_proxy_size()), nullptr, 0);
    class_addmethod(s_proxy_class, as_method(&menu_proxy_enumerate), "enumerate", atomtype_cant, 0);
    class_addmethod(s_proxy_class, as_method(&menu_proxy_invoke), "invoke", atomtype_gimmeback, 0);
    class_register(gensym("nobox"), s_proxy_class);
}

void jmenu_init(void)
{
    using kiv::objects::as_method;
    if (s_menu_class != nullptr)
        return;
    s_command_class = class_new("command", nullptr, as_method(&command_cleanup), sizeof(t_jcommand), nullptr, 0);
    class_obexoffset_set(s_command_class, offsetof(t_jcommand, obex));
    class_register(gensym("nobox"), s_command_class);
    s_item_class = class_new("jmenuitem", nullptr, as_method(&item_cleanup), sizeof(t_jmenuitem), nullptr, 0);
    class_addmethod(s_item_class, as_method(&item_notify), "notify", atomtype_cant, 0);
    class_register(gensym("nobox"), s_item_class);
    // Needs s_item_class, so it follows that class's setup. The separator joins the live items and
    // is freed with them at shutdown.
    tables().separator = item_new(JMENUITEM_SEPARATOR, nullptr, 0, true);
    jmenu_initclass();
    jmenu_enumerate_initclass();
    for (const char* name : {"", "-", "kiv", "number", "index", "name", "window", "helpmenu", "updatecommand",
                             "getassoc", "getptr", "owner", "<apple>", "preferences"})
        gensym(name);
}

void jmenu_shutdown(void)
{
    if (s_menu_class == nullptr)
        return;
    jtoolbar_clear();
    jmenu_interface_forget();
    Tables& t = tables();
    // Each cleanup erases its object from the set, so begin() has to be fetched afresh every time
    // and the loop ends when the set is empty.
    while (!t.menus.empty())
        object_free(*t.menus.begin());
    // Freeing the menus has cleared the menu pointer of the items left, so these are freed without
    // platform calls.
    while (!t.items.empty())
        object_free(*t.items.begin());
    while (!t.commands.empty())
        object_free(*t.commands.begin());
    t = Tables{};
    s_command_class = s_item_class = s_menu_class = s_proxy_class = nullptr;
}

t_jmenuitem* jmenu_separatoritem(void)
{
    return tables().separator;
}

t_jcommand* jcommand_lookup(symbol* name)
{
    const auto& m = tables().commands_by_name;
    // Uses find because indexing the map would add an empty entry for each unknown name.
    const auto it = m.find(name);
    return it != m.end() ? it->second : nullptr;
}

t_jcommand* jcommand_fromid(t_atom_long id)
{
    const auto& m = tables().commands_by_id;
    const auto it = m.find(id);
    return it != m.end() ? it->second : nullptr;
}

t_jmenuitem* jmenuitem_fromid(t_atom_long id)
{
    const auto& m = tables().items_by_id;
    const auto it = m.find(id);
    return it != m.end() ? it->second : nullptr;
}

t_jmenuobj* jmenu_lookup(symbol* id)
{
    const auto& m = tables().menus_by_id;
    const auto it = m.find(id);
    return it != m.end() ? it->second : nullptr;
}

void jmenu_command_setid(symbol* name, t_atom_long id)
{
    t_jcommand* c = jcommand_lookup(name);
    // The first holder keeps an id: if it is taken, or the name is unknown, nothing changes.
    if (c == nullptr || tables().commands_by_id.count(id) != 0)
        return;
    c->id = id;
    tables().commands_by_id[id] = c;
}

t_atom_long jmenu_newid(void)
{
    return ++tables().next_id;
}
