// A patcher's own styles in its saved dictionary: written under "styles" (all, or those some
// boxes use), and merged back from a loaded or pasted dictionary.
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/jstyle.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "styles/style_internal.h"

namespace kiv::styles {
namespace {

// The style of the patcher's own table, or null (the library and factory are not searched).
t_style* own_style(t_jpatcher* p, symbol* name)
{
    t_hashtab* t = style_gethashtab(p, 0);
    void* found = nullptr;
    // style_gethashtab falls back to the library table when the patcher has none, so getting that
    // table back means the patcher owns no styles.
    if (!t || t == global_table() || !name || name == syms().empty)
        return nullptr;
    if (hashtab_lookup(t, table_key(t, p, name), &found) != 0)
        return nullptr;
    return static_cast<t_style*>(found);
}

// Each name found in the patcher's own table becomes one dictionary with the name and the style's
// contents; names found elsewhere or nowhere are skipped.
void append_styles(t_jpatcher* p, const std::vector<symbol*>& names, t_dictionary* d)
{
    std::vector<atom> entries;
    for (symbol* name : names) {
        t_style* s = own_style(p, name);
        t_dictionary* entry = s ? dictionary_new() : nullptr;
        if (!entry)
            continue;
        dictionary_appendsym(entry, syms().name, name);
        style_appendtodictionary(s, entry);
        atom a;
        atom_setobj(&a, entry);
        entries.push_back(a);
    }
    // With no entries the key is left out instead of being written as an empty array.
    if (!entries.empty())
        dictionary_appendatoms(d, gensym("styles"), static_cast<long>(entries.size()), entries.data());
}

// Calls fn with each dictionary of d's "styles" array.
template <typename Fn>
void each_style_dictionary(t_dictionary* d, Fn fn)
{
    long count = 0;
    atom* styles = nullptr;
    if (!d || dictionary_getatoms(d, gensym("styles"), &count, &styles) != 0)
        return;
    for (long i = 0; i < count; ++i) {
        // Array elements that are not dictionary objects are passed over, and the rest still reach
        // fn.
        auto* entry = atom_gettype(styles + i) == atomtype_object ? static_cast<object*>(atom_getobj(styles + i)) : nullptr;
        if (entry && object_classname(entry) == gensym("dictionary"))
            fn(reinterpret_cast<t_dictionary*>(entry));
    }
}

}  // namespace
}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

void jpatcher_boxstyles_appendtodictionary(t_jpatcher* p, t_dictionary* d)
{
    t_hashtab* t = p ? style_gethashtab(p, 0) : nullptr;
    if (!d || !t || t == global_table())
        return;
    t_atom_long count = 0;
    symbol** names = nullptr;
    // A zero count comes with a null array, so there is nothing to free on this path.
    if (style_getnames(p, &count, &names) != 0 || count == 0)
        return;
    append_styles(p, std::vector<symbol*>(names, names + count), d);
    sysmem_freeptr(names);
}

void jpatcher_relevant_boxstyles_appendtodictionary(t_jpatcher* p, t_atom_long count, atom* boxes, t_dictionary* d)
{
    if (!p || !d || !boxes || count <= 0)
        return;
    std::vector<symbol*> names;
    auto taken = [&names](symbol* s) {
        for (symbol* n : names)
            if (n == s)
                return true;
        return false;
    };
    for (t_atom_long i = 0; i < count; ++i) {
        object* box = atom_gettype(boxes + i) == atomtype_object ? static_cast<object*>(atom_getobj(boxes + i)) : nullptr;
        symbol* name = box ? object_stylename(box) : nullptr;
        // The box's style, then the styles it is based on, while the patcher holds them.
        for (int depth = 0; depth < 64; ++depth) {
            t_style* s = own_style(p, name);
            // A name already taken had its parents followed at that time, so the walk can stop;
            // this also ends a loop of parents. With one box on A, which is based on B, and a
            // second box on B, the list is A, B and the second walk adds nothing.
            if (!s || taken(name))
                break;
            names.push_back(name);
            name = style_getparentname(s);
        }
    }
    append_styles(p, names, d);
}

// Compares the style the box's object finds here with the one of the same name in the dictionary.
// Where they differ, the object gets the dictionary's look as own values, and the style stored
// here stays as it is.
void jpatcher_applystyleconflicts(t_jpatcher* p, t_dictionary* d, object* box)
{
    object* obj = box ? jbox_get_object(box) : nullptr;
    symbol* name = obj ? object_stylename(obj) : nullptr;
    // The lookup also reaches the library and factory styles, so the comparison covers those as
    // well as the patcher's own.
    t_style* kept = p && name && name != syms().empty ? style_lookup(p, name) : nullptr;
    if (!kept)
        return;
    // The first style dictionary of that name decides.
    bool seen = false;
    each_style_dictionary(d, [&](t_dictionary* entry) {
        symbol* entryname = nullptr;
        if (seen || dictionary_getsym(entry, syms().name, &entryname) != 0 || entryname != name)
            return;
        seen = true;
        t_style* given = style_fromdictionary(entry);
        // The result is kept before the style is freed. style_applydifferences builds another
        // style from the entry, so it does not need this one.
        const bool differs = given && !style_equal(kept, given);
        style_free(given);
        if (differs)
            style_applydifferences(p, obj, name, entry);
    });
}

// The conflict flag is raised when an entry clashes but not cleared here, so the caller sets it to
// 0 beforehand. It may be null when the caller does not need the answer.
void jpatcher_definestylesfromdictionary(t_jpatcher* p, t_dictionary* d, t_atom_long* conflict)
{
    if (!p)
        return;
    each_style_dictionary(d, [&](t_dictionary* entry) {
        t_atom_long clash = 0;
        style_mergetopatcher(p, entry, &clash);
        if (clash && conflict)
            *conflict = 1;
    });
}

}  // extern "C"
