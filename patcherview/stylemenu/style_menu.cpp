// The style menu: local, library and factory styles, with the current one ticked.
#include "kiv/jstyle_menu.h"

#include <string>
#include <vector>

#include "kiv/attr.h"
#include "kiv/hashtab.h"
#include "kiv/jstyle.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace {

// A sorted name list, freed when it goes.
struct Names {
    t_atom_long count = 0;
    symbol** names = nullptr;
    ~Names() { sysmem_freeptr(names); }
    // Returns null outside the list, so an index from a menu that no longer fits gives no style.
    // The symbols are not freed with the array and can be used after it is gone.
    symbol* at(t_atom_long i) const { return i >= 0 && i < count ? names[i] : nullptr; }
};

Names local_names(void* context)
{
    Names n;
    // Only a patcher with a table of its own has local styles (the table lookup otherwise gives
    // the library's).
    t_jpatcher* p = style_context(context);
    if (p && style_gethashtab(p, 0) != style_gethashtab(nullptr, 0))
        style_getnames(context, &n.count, &n.names);
    return n;
}

// A null context asks for the library's names.
Names library_names()
{
    Names n;
    style_getnames(nullptr, &n.count, &n.names);
    return n;
}

Names factory_names()
{
    Names n;
    style_getfactorynames(&n.count, &n.names);
    return n;
}

const char* tr(const char* text)
{
    symbol* s = gensym_tr(text);
    return s ? s->name : text;
}

// A style with a parent reads like "Blue (based on Grey)". One that is not found, or has no
// parent, shows its bare name.
std::string title_of(void* lookupContext, symbol* name)
{
    std::string title = name->name;
    t_style* s = style_lookup(lookupContext, name);
    symbol* parent = s ? style_getparentname(s) : nullptr;
    if (parent && parent->name[0])
        title += std::string(" (") + tr("based on") + " " + parent->name + ")";
    return title;
}

// Adds two rows, the item and a separator, and callers count both. An empty current name is
// reported as row 0, though the item itself gets no tick.
void add_no_style(t_jpopupmenu* menu, long base, symbol* current, long* ticked)
{
    jpopupmenu_additem(menu, base | STYLEMENU_NONE, tr("No Style"), nullptr, 0, 0, nullptr);
    jpopupmenu_addseparator(menu);
    if (current == gensym(""))
        *ticked = 0;
}

}  // namespace

extern "C" {

// Builds up to three sections, and the first one that has styles also brings the "No Style" row.
// The reported position is a zero-based row that counts headers and separators, so next has to
// follow each row added. If the current style is not found, the position is -1 and the section 0.
t_jpopupmenu* style_getmenu(void* context, symbol* current, long base, long* tickedposition, long* tickedsection)
{
    long position = -1, section = 0;
    if (!context) {
        return nullptr;
    }
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    long next = 0;
    const Names local = local_names(context);
    if (local.count > 0) {
        add_no_style(menu, base, current, &position);
        jpopupmenu_addheader(menu, tr("Local Styles:"));
        for (t_atom_long i = 0; i < local.count; ++i) {
            symbol* name = local.names[i];
            const bool ticked = name == current;
            // The id is the section's constant plus the index, joined to base with OR, so base
            // must not use the bits of those ids.
            jpopupmenu_additem(menu, base | (STYLEMENU_LOCAL + static_cast<long>(i)),
                               title_of(nullptr, name).c_str(), nullptr, ticked, 0, nullptr);
            if (ticked) {
                // Rows 0 to 2 are "No Style", the separator and the header, so the first local
                // style is row 3.
                position = static_cast<long>(i) + 3;
                section = 1;
            }
        }
        next = static_cast<long>(local.count) + 3;
    }
    const Names library = library_names();
    if (library.count > 0) {
        if (local.count == 0) {
            add_no_style(menu, base, current, &position);
            next += 2;
        }
        jpopupmenu_addheader(menu, tr("Library Styles:"));
        // Library entries are never ticked: picking one merges it into the patcher, and the result
        // then counts as local.
        for (t_atom_long i = 0; i < library.count; ++i)
            jpopupmenu_additem(menu, base | (STYLEMENU_LIBRARY + static_cast<long>(i)),
                               title_of(nullptr, library.names[i]).c_str(), nullptr, 0, 0, nullptr);
        // One header plus the styles. With 2 local and 3 library styles, next goes from 5 to 9,
        // the row of the factory header.
        next += 1 + static_cast<long>(library.count);
    }
    const Names factory = factory_names();
    if (factory.count > 0) {
        if (local.count == 0 && library.count == 0) {
            add_no_style(menu, base, current, &position);
            next += 2;
        }
        jpopupmenu_addheader(menu, tr("Factory Styles:"));
        ++next;
        for (t_atom_long i = 0; i < factory.count; ++i) {
            symbol* name = factory.names[i];
            const bool ticked = name == current;
            jpopupmenu_additem(menu, base | (STYLEMENU_FACTORY + static_cast<long>(i)), name->name, nullptr, ticked, 0,
                               nullptr);
            if (ticked) {
                position = next + static_cast<long>(i);
                // Sections are numbered as shown, without the empty ones: factory is 3 after both
                // others and 1 on its own.
                section = 1 + (local.count > 0 ? 1 : 0) + (library.count > 0 ? 1 : 0);
            }
        }
    }
    if (tickedposition)
        *tickedposition = position;
    if (tickedsection)
        *tickedsection = section;
    return menu;
}

void style_menutitle(void* context, symbol* name, const char** title)
{
    // The returned title points into this string, so it holds until the next call and a caller
    // that keeps it must copy it.
    static std::string s_title;
    if (!title)
        return;
    s_title = name ? title_of(context, name) : std::string();
    *title = s_title.c_str();
}

// Expects the id without the menu's base and finds the name by index in a freshly read list, so
// the styles must not have changed since the menu was built. Tests run from the highest range
// down, which relies on the local, library and factory constants rising in that order.
void style_handlemenu(void* context, long id, symbol** style)
{
    if (!style)
        return;
    *style = nullptr;
    // A negative id leaves the style null, unlike "No Style", which gives the empty symbol.
    if (id < 0)
        return;
    if (id >= STYLEMENU_FACTORY) {
        *style = factory_names().at(id - STYLEMENU_FACTORY);
    } else if (id >= STYLEMENU_LIBRARY) {
        symbol* name = library_names().at(id - STYLEMENU_LIBRARY);
        // The merge may rename the style, so the result is the name it has in the patcher.
        if (name)
            style_merge(context, &name);
        *style = name;
    } else if (id >= STYLEMENU_LOCAL) {
        *style = local_names(context).at(id - STYLEMENU_LOCAL);
    } else {
        *style = gensym("");
    }
}

// Brings a library style into the patcher. If the name is free there, the style is copied under
// it; if an equal style has the name, that one is reused; if a different style has it, the copy
// gets a numbered name. The name passed in is updated to match, and stays as it was when there is
// no patcher or no such library style.
void style_merge(void* context, symbol** name)
{
    if (!name || !*name)
        return;
    t_jpatcher* patcher = style_context(context);
    t_style* library = style_lookup(nullptr, *name);
    if (!patcher || !library)
        return;
    // Only the patcher's own table counts here: the lookup falls back to the library itself.
    t_hashtab* own = style_gethashtab(patcher, 1);
    auto local_of = [&](symbol* candidate) -> t_style* {
        void* found = nullptr;
        return own && hashtab_lookup(own, style_hash(patcher, candidate), &found) == 0 ? static_cast<t_style*>(found)
                                                                                        : nullptr;
    };
    symbol* target = *name;
    if (t_style* local = local_of(target)) {
        if (style_equal(local, library)) {
            *name = style_getname(local);
            return;
        }
        // The first free "name-N"; the table is finite, so one is always found.
        for (long n = 1;; ++n) {
            // Numbers are added to the original name: with "Blue" and "Blue-1" taken, the next try
            // is "Blue-2".
            symbol* candidate = gensym((std::string((*name)->name) + "-" + std::to_string(n)).c_str());
            if (!local_of(candidate)) {
                target = candidate;
                break;
            }
        }
    }
    t_style* copy = style_new(target);
    // On failure the caller keeps the library's name.
    if (!copy)
        return;
    style_copy(nullptr, library, copy);
    // The copy gets the library style's own parent, not the library style, as its parent. This
    // follows style_copy so that it has the last word.
    object_attr_setsym(copy, gensym("parentstyle"), style_getparentname(library));
    style_store(style_context(context), target, copy);
    *name = style_getname(copy);
}

}  // extern "C"
