// Toolbar definitions, toolbar groups, controls and insert-object keys of the interface definition.
#include "toolbar/jtoolbar.h"

#include <map>
#include <memory>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/linklist.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "menus/interface_entries.h"

namespace {

// Keeps the toolbar side of the interface definition in memory and answers lookups, status queries
// and clicks from it. The add_ functions turn dictionary entries into records through the public
// _new functions, which store them in one shared set of tables keyed by symbol. Toolbar items are
// resolved to a command, menu or control once, when their toolbar is made, so commands and menus
// must be registered before the definition is read. The tables own the records; pointers handed
// out are borrowed and end at jtoolbar_clear, or earlier for a toolbar or group whose id is
// defined again.
struct Tables {
    std::map<symbol*, std::unique_ptr<t_jtoolbar>> toolbars;
    std::map<symbol*, std::unique_ptr<t_jtoolbargroup>> groups;
    std::map<symbol*, std::unique_ptr<t_jcontrol>> controls;
    std::map<symbol*, symbol*> insertkeys;
    // Items of replaced toolbars stay until the tables go: components may still hold them.
    std::vector<std::unique_ptr<t_jtoolbaritem>> items;
};

Tables& tables()
{
    static Tables t;
    return t;
}

// The fallback covers a missing entry and a null symbol, but an empty symbol counts as found, so
// callers that need real text also test named().
symbol* sym_of(t_dictionary* d, const char* key, symbol* fallback = nullptr)
{
    symbol* s = nullptr;
    return dictionary_getsym(d, gensym(key), &s) == 0 && s ? s : fallback;
}

// The number under key (a text is no number).
bool number_at(t_dictionary* d, const char* key, atom* a)
{
    return dictionary_hasentry(d, gensym(key)) && dictionary_getatom(d, gensym(key), a) == 0 &&
           (atom_gettype(a) == atomtype_long || atom_gettype(a) == atomtype_float);
}

// A text entry yields the fallback instead of being converted: a control whose "length" is the
// text "80" gets 100.
double number_of(t_dictionary* d, const char* key, double fallback)
{
    atom a;
    return number_at(d, key, &a) ? atom_getfloat(&a) : fallback;
}

// A float out of range gives the nearest long.
long long_of(t_dictionary* d, const char* key, long fallback = 0)
{
    atom a;
    return number_at(d, key, &a) ? static_cast<long>(atom_getlong(&a)) : fallback;
}

bool named(symbol* s)
{
    return s && s->name[0] != '\0';
}

void add_control(t_dictionary* d)
{
    symbol* id = sym_of(d, "id");
    symbol* classname = sym_of(d, "classname");
    if (!named(id) || !named(classname))
        return;
    // With only "id" and "classname" given, the control sends "update" to "owner", is 100 long and
    // runs from 0 to 1 starting at 0; label and color stay null.
    jcontrol_new(id, sym_of(d, "label"), classname, sym_of(d, "updatemessage", gensym("update")),
                 sym_of(d, "target", gensym("owner")), long_of(d, "length", 100), long_of(d, "minlength", 100),
                 sym_of(d, "enabler", gensym("")), sym_of(d, "color"), long_of(d, "flags"),
                 sym_of(d, "extra", gensym("")), number_of(d, "initial", 0), number_of(d, "min", 0),
                 number_of(d, "raz", 1));
}

void add_toolbar(t_dictionary* d)
{
    object* array = nullptr;
    if (jmenu_platform_getatomarray(d, "commands", &array) != 0)
        return;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(array), &ac, &av);
    std::vector<atom> names = kiv::app::entry_names(ac, av);
    // Returning before jtoolbar_new leaves an earlier toolbar of the same id in place, so an empty
    // list does not erase it.
    if (names.empty())
        return;
    // Toolbars without an "id" share the empty symbol as key, so the last one read replaces the
    // others.
    if (t_jtoolbar* t = jtoolbar_new(sym_of(d, "id", gensym("")), long(names.size()), names.data()))
        t->flags = long_of(d, "flags");
}

void add_group(t_dictionary* d)
{
    symbol* id = sym_of(d, "id");
    if (!named(id))
        return;
    // The edges are kept as ids and not resolved here, so a group may name toolbars that are
    // defined later; an absent edge is null.
    jtoolbargroup_new(id, sym_of(d, "toolbar"), sym_of(d, "toptoolbar"), sym_of(d, "lefttoolbar"),
                      sym_of(d, "righttoolbar"));
}

// Uses find rather than operator[], which would insert an empty slot for each unknown name. The
// map keeps ownership.
template <typename Map>
auto find_in(Map& map, symbol* name) -> decltype(map.begin()->second.get())
{
    const auto found = map.find(name);
    return found == map.end() ? nullptr : found->second.get();
}

const char* text_of(symbol* s)
{
    return named(s) ? s->name : nullptr;
}

}  // namespace

void jtoolbar_interface_fromdictionary(t_dictionary* d)
{
    if (!d)
        return;
    // Controls come before toolbars: a toolbar item naming a control not yet in the table would
    // keep a null control, as nothing resolves it again.
    kiv::app::each_dictionary(d, "controls", add_control);
    kiv::app::each_dictionary(d, "toolbars", add_toolbar);
    kiv::app::each_dictionary(d, "toolbargroups", add_group);
    kiv::app::each_dictionary(d, "insertobjs", [](t_dictionary* e) {
        // An entry without "key" stores the empty symbol, which the lookup reports as null, so a
        // later entry can take away a key set earlier.
        if (symbol* command = sym_of(e, "command"); named(command))
            tables().insertkeys[command] = sym_of(e, "key", gensym(""));
    });
}

void jtoolbar_clear()
{
    tables() = Tables{};
}

t_jcontrol* jcontrol_new(symbol* id, symbol* label, symbol* classname, symbol* updatemessage, symbol* target,
                         long length, long minlength, symbol* enabler, symbol* color, t_atom_long flags,
                         symbol* extra, double initial, double min, double raz)
{
    if (!named(id))
        return nullptr;
    // The record is filled completely before it is stored, so an update also resets enablercommand
    // to null and the next status query looks up the new enabler.
    t_jcontrol c;
    c.name = id;
    c.label = label;
    c.classname = classname;
    c.updatemessage = updatemessage;
    c.target = target;
    c.extra = extra;
    c.length = length;
    c.minlength = minlength;
    c.initial = initial;
    c.min = min;
    c.raz = raz;
    c.enabler = enabler;
    c.color = color;
    c.flags = flags;
    // Items of existing toolbars point at the record: a control defined again updates it in place.
    if (t_jcontrol* existing = jcontrol_lookup(id)) {
        *existing = c;
        return existing;
    }
    auto& slot = tables().controls[id];
    slot = std::make_unique<t_jcontrol>(c);
    return slot.get();
}

t_jtoolbar* jtoolbar_new(symbol* id, long argc, atom* argv)
{
    if (!id)
        return nullptr;
    auto t = std::make_unique<t_jtoolbar>();
    t->name = id;
    for (long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) != atomtype_symbol)
            continue;
        symbol* name = atom_getsym(argv + i);
        auto item = std::make_unique<t_jtoolbaritem>();
        item->name = name;
        item->command = jcommand_lookup(name);
        if (!item->command) {
            item->menu = jmenu_lookup(name);
            // A menu with a default command fills both fields: a plain click runs the command and
            // a long press opens the menu. Controls are tried only when the name is neither a
            // command nor a menu.
            if (item->menu && item->menu->defaultcommand)
                item->command = jcommand_lookup(item->menu->defaultcommand);
            else if (!item->menu)
                item->control = jcontrol_lookup(name);
        }
        // The toolbar holds a plain pointer while the tables own the item. Growth of the owning
        // vector moves only the unique_ptrs, so item addresses stay stable. Names that resolve to
        // nothing are kept too.
        t->items.push_back(item.get());
        tables().items.push_back(std::move(item));
    }
    auto& slot = tables().toolbars[id];
    // This destroys a previous toolbar of the same id, so a t_jtoolbar pointer must be looked up
    // again after a redefinition, although its items live on.
    slot = std::move(t);
    return slot.get();
}

t_jtoolbargroup* jtoolbargroup_new(symbol* id, symbol* toolbar, symbol* top, symbol* left, symbol* right)
{
    if (!id)
        return nullptr;
    auto g = std::make_unique<t_jtoolbargroup>();
    g->name = id;
    g->toolbars[0] = toolbar;
    g->toolbars[1] = top;
    g->toolbars[2] = left;
    g->toolbars[3] = right;
    auto& slot = tables().groups[id];
    slot = std::move(g);
    return slot.get();
}

t_jtoolbar* jtoolbar_lookup(symbol* name)
{
    return find_in(tables().toolbars, name);
}

// Visits the items in definition order. The callback must not redefine this toolbar or clear the
// tables, since the loop walks the live vector.
void jtoolbar_funall(t_jtoolbar* toolbar, void (*fn)(t_jtoolbaritem*, void*), void* arg)
{
    if (toolbar && fn)
        for (t_jtoolbaritem* item : toolbar->items)
            fn(item, arg);
}

t_jtoolbargroup* jtoolbargroup_lookup(symbol* name)
{
    return find_in(tables().groups, name);
}

t_jcontrol* jcontrol_lookup(symbol* name)
{
    return find_in(tables().controls, name);
}

symbol* interface_lookupinsertobj(symbol* command)
{
    const auto found = tables().insertkeys.find(command);
    return found == tables().insertkeys.end() || !named(found->second) ? nullptr : found->second;
}

std::string jtoolbaritem_getlabel(const t_jtoolbaritem* item)
{
    if (!item)
        return {};
    // The first kind present decides alone: a menu without a label falls back to the item's name,
    // even when its default command has a label.
    const char* label = item->menu      ? text_of(item->menu->label)
                        : item->command ? text_of(item->command->label)
                        : item->control ? text_of(item->control->label)
                                        : nullptr;
    return label ? label : (item->name ? item->name->name : "");
}

symbol* jtoolbaritem_getname(const t_jtoolbaritem* item)
{
    if (!item)
        return gensym("");
    if (item->menu && named(item->menu->defaultcommand))
        return item->menu->defaultcommand;
    return item->name ? item->name : gensym("");
}

void jtoolbaritem_getstatus(t_jtoolbaritem* item, object* view, long* value, long* enabled)
{
    if (!item)
        return;
    t_jcommand* command = item->command;
    if (!command && item->control && named(item->control->enabler)) {
        // The result is cached in the control record, shared by its items; a failed lookup stays
        // null and is tried again at the next query.
        if (!item->control->enablercommand)
            item->control->enablercommand = jcommand_lookup(item->control->enabler);
        command = item->control->enablercommand;
    }
    // Both outputs stay untouched here, so the caller must preset them.
    if (!command)
        return;
    // An answer of -1 leaves enabled as the caller set it; any other nonzero answer, such as 5,
    // becomes 1.
    const t_atom_long answer = jcommand_getenable(command, view);
    if (enabled && answer != -1)
        *enabled = answer != 0;
    if (value)
        *value = static_cast<long>(command->checkstate);
}

t_jpopupmenu* jtoolbar_makepopup(t_jmenuobj* menu)
{
    t_jpopupmenu* popup = jpopupmenu_create();
    jpopupmenu_setstandardstyle(popup, 1, 0, 11.0);
    for (t_atom_long i = 0, n = menu ? linklist_getsize(menu->items) : 0; i < n; ++i) {
        auto* item = static_cast<t_jmenuitem*>(linklist_getindex(menu->items, i));
        // A null list slot also becomes a separator, while items of other kinds, or command items
        // without a command, are left out. A null menu gives an empty popup.
        if (!item || item->kind == JMENUITEM_SEPARATOR) {
            jpopupmenu_addseparator(popup);
        } else if (item->kind == JMENUITEM_COMMAND && item->command) {
            const char* text = text_of(item->command->label);
            // The menu item's id becomes the popup's id, which lets the click handler pass the
            // popup's result straight to jmenu_processitem. The disabled argument is the inverse
            // of the item's enabled field.
            jpopupmenu_additem(popup, static_cast<long>(item->id), text ? text : item->command->message->name,
                               nullptr, item->command->checkstate != 0, item->enabled ? 0 : 1, nullptr);
        }
    }
    return popup;
}

void jtoolbaritem_processclick(t_jtoolbaritem* item, object* window, object* view, long longpress, long x, long y)
{
    if (!item)
        return;
    if (longpress && item->menu) {
        // Updated before the popup is built, because jtoolbar_makepopup only copies the enablement
        // and checks it finds.
        jmenu_update(item->menu, view);
        if (item->menu->flags & 8)
            return;
        t_jpopupmenu* popup = jtoolbar_makepopup(item->menu);
        const int result = jpopupmenu_popup(popup, 0, t_pt{double(x), double(y)});
        jpopupmenu_destroy(popup);
        // Zero or a negative result runs nothing. The long press ends here either way, without
        // falling through to the default command.
        if (result > 0)
            jmenu_processitem(item->menu, result, window);
        return;
    }
    t_jcommand* command = item->command;
    // Reached by items that stand for a control, a menu without a default command, or nothing; a
    // control's enabler serves status only and is not run by a click.
    if (!command) {
        object_post(nullptr, "click, but no command object!");
        return;
    }
    // A toggle flips the check of its first menu item; the command runs as that item would.
    t_jmenuitem* menuItem = nullptr;
    // Only the first menu holding the command is searched, up to its first matching item. Without
    // a match the command runs with a null menu item and its own id.
    if (command->menus && linklist_getsize(command->menus) > 0)
        if (auto* m = static_cast<t_jmenuobj*>(linklist_getindex(command->menus, 0)))
            for (t_atom_long i = 0, n = linklist_getsize(m->items); i < n && !menuItem; ++i)
                if (auto* it = static_cast<t_jmenuitem*>(linklist_getindex(m->items, i)); it && it->command == command)
                    menuItem = it;
    jmenuitem_process(command, menuItem, menuItem ? menuItem->id : command->id, window);
}
