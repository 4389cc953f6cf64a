// Styles around pasting: applying differences to pasted boxes and removing styles nothing uses.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "styles/style_internal.h"

namespace kiv::styles {
namespace {

// Turns the differences between two styles into an object's own values, and clears out styles that
// neither the patcher nor its boxes use. style_applydifferences reads each style attribute twice
// through Atoms, which frees the fetched array when it leaves scope. Around a paste,
// jpatcher_prepastestyles has to run first: it marks the styles already there, so that
// jpatcher_postpastestyles can drop unused newcomers and then clear the marks.
struct Atoms {
    t_atom_long ac = 0;
    atom* av = nullptr;
    bool ok = false;
    Atoms(void* obj, symbol* name) { ok = object_attr_getvalueof(obj, name, &ac, &av) == 0; }
    ~Atoms() { sysmem_freeptr(av); }
    Atoms(const Atoms&) = delete;
    Atoms& operator=(const Atoms&) = delete;
};

bool atoms_differ(const Atoms& a, const Atoms& b)
{
    if (a.ac != b.ac)
        return true;
    for (t_atom_long i = 0; i < a.ac; ++i) {
        const atom* x = a.av + i;
        const atom* y = b.av + i;
        if (atom_gettype(x) == atomtype_float && atom_gettype(y) == atomtype_float) {
            if (std::fabs(atom_getfloat(x) - atom_getfloat(y)) >= 0.001)
                return true;
        } else if (!atom_equal(x, y)) {
            return true;
        }
    }
    return false;
}

// Switches the style the object reads through without the named-style setter, which would
// drop the own values given to earlier attributes.
void set_style(void* obj, symbol* name)
{
    object_obex_store(obj, syms().style, name);
}

// Marks the named style and its parents found in the table.
void mark_chain(t_hashtab* t, t_jpatcher* p, symbol* name, std::set<symbol*>& used)
{
    for (int depth = 0; depth < 64 && name && name != syms().empty; ++depth) {
        void* found = nullptr;
        // A name already in the set ends the walk, which stops a loop of parents and saves
        // following a shared chain twice.
        if (hashtab_lookup(t, table_key(t, p, name), &found) != 0 || !found || !used.insert(name).second)
            return;
        name = style_getparentname(static_cast<t_style*>(found));
    }
}

void set_pastemarks(t_jpatcher* p, char mark)
{
    t_atom_long n = 0;
    symbol** names = nullptr;
    style_getnames(p, &n, &names);
    for (t_atom_long i = 0; i < n; ++i)
        if (t_style* s = style_lookup(p, names[i]))
            s->pastemark = mark;
    sysmem_freeptr(names);
}

}  // namespace
}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

void style_applydifferences(t_jpatcher* p, void* obj, symbol* stylename, t_dictionary* d)
{
    if (!p || !obj || !stylename || !d)
        return;
    t_style* temp = style_fromdictionary(d);
    if (!temp)
        return;
    symbol* tempname = symbol_unique();
    style_store(p, tempname, temp);
    for (symbol* name : sorted_stylenames(obj)) {
        if (name == syms().style || name == syms().parentstyle || !object_attr_isstyleattr(obj, name))
            continue;
        // The given value is read through the temporary style before the switch to stylename. The
        // second switch also leaves the object on stylename after the loop.
        set_style(obj, tempname);
        Atoms before(obj, name);
        set_style(obj, stylename);
        Atoms after(obj, name);
        // If the given value cannot be read, nothing is set and the object goes on following
        // stylename.
        if (before.ok && (!after.ok || atoms_differ(before, after)))
            object_attr_setvalueof(obj, name, before.ac, before.av);
    }
    // The table entry goes before the style is freed, so no key is left pointing at freed memory.
    style_remove(p, tempname, 0);
    style_free(temp);
}

void style_removeunused(t_jpatcher* p, t_atom_long usemark)
{
    t_hashtab* t = style_gethashtab(p, 0);
    if (!t)
        return;
    std::set<symbol*> used;
    mark_chain(t, p, object_stylename(p), used);
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(p)); b; b = jbox_get_nextobject(b))
        mark_chain(t, p, object_stylename(b), used);
    t_atom_long n = 0;
    symbol** names = nullptr;
    // The names come as a separate array, so removing from the table does not disturb the walk
    // over them.
    style_getnames(p, &n, &names);
    bool removed = false;
    for (t_atom_long i = 0; i < n; ++i) {
        if (used.count(names[i]))
            continue;
        t_style* s = style_lookup(p, names[i]);
        if (usemark && s && s->pastemark)
            continue;
        style_remove(p, names[i], 0);
        removed = true;
    }
    sysmem_freeptr(names);
    if (removed && p)
        jpatcher_set_dirty(reinterpret_cast<object*>(p), 1);
}

void jpatcher_prepastestyles(t_jpatcher* p)
{
    set_pastemarks(p, 1);
}

void jpatcher_postpastestyles(t_jpatcher* p)
{
    // Clearing the marks first would make unused styles from before the paste look like newcomers
    // and remove them.
    style_removeunused(p, 1);
    set_pastemarks(p, 0);
}

}  // extern "C"
