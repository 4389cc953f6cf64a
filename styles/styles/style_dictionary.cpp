// The saved form of a style (style files and a patcher file's "styles"), copying with
// ancestry, comparison and merging into a patcher.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "styles/style_internal.h"

namespace kiv::styles {
namespace {

// Copied atoms take copies of the dictionaries and arrays they hold: the source keeps its own.
constexpr t_atom_long kCloneObjects = 0x2000;

// A snapshot of a dictionary's keys, empty for a null dictionary. The array from
// dictionary_getkeys is released at once, so loops run over a copy and may add entries meanwhile.
struct Keys {
    std::vector<symbol*> names;
    explicit Keys(t_dictionary* d)
    {
        long n = 0;
        symbol** keys = nullptr;
        if (d && dictionary_getkeys(d, &n, &keys) == 0 && keys)
            names.assign(keys, keys + n);
        if (keys)
            sysmem_freeptr(keys);
    }
    // The names in alphabetical order (returned by value: callers iterate temporaries).
    std::vector<symbol*> sorted() const
    {
        std::vector<symbol*> out = names;
        std::sort(out.begin(), out.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
        return out;
    }
};

// Gives null for a null dictionary or a missing key. The result still belongs to d.
t_dictionary* subdict(t_dictionary* d, symbol* key)
{
    object* o = nullptr;
    if (!d || dictionary_getdictionary(d, key, &o) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(o);
}

// A fill dictionary copied with its keys in ascending order.
t_dictionary* sorted_copy(t_dictionary* src)
{
    t_dictionary* out = dictionary_new();
    for (symbol* k : Keys(src).sorted()) {
        atom a;
        if (dictionary_getatom(src, k, &a) != 0)
            continue;
        long n = 0;
        atom* av = nullptr;
        // Nested dictionaries are sorted too, so the order holds at every depth.
        if (dictionary_entryisdictionary(src, k))
            dictionary_appenddictionary(out, k, reinterpret_cast<object*>(sorted_copy(subdict(src, k))));
        else if (dictionary_getatoms(src, k, &n, &av) == 0)
            dictionary_appendatoms_flags(out, k, n, av, kCloneObjects);
    }
    return out;
}

// A dictionary entry is copied whole, with its keys sorted when sortfill is set. An entry with no
// atoms is not written, so a caller that needs to know must look for the key afterwards.
void copy_value(t_dictionary* from, symbol* key, t_dictionary* to, symbol* tokey, bool sortfill)
{
    if (dictionary_entryisdictionary(from, key)) {
        t_dictionary* d = subdict(from, key);
        dictionary_appenddictionary(to, tokey, reinterpret_cast<object*>(sortfill ? sorted_copy(d) : dictionary_clone(d)));
        return;
    }
    long n = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(from, key, &n, &av) == 0 && n > 0)
        dictionary_appendatoms_flags(to, tokey, n, av, kCloneObjects);
}

// Lookups ignore a stored value whose OWN flag is not set, so the flags must follow each change to
// the values.
void set_flags_for_values(t_style* s)
{
    // Binding the loop to a member keeps the whole temporary Keys alive until the loop ends.
    for (symbol* name : Keys(s->values).names)
        inheritab_setflag(s, name, INHERITAB_FLAG_OWN, 1, 0);
}

// The first call replaces dst's values with src's; the calls for its ancestors only fill gaps, so
// the nearest style wins. If src has fontsize 14 and its parent has fontsize 12 and fontface 1,
// dst ends with 14 and 1. The depth limit ends a circle of parents.
void copy_internal(void* context, t_style* src, t_style* dst, bool replace, int depth)
{
    if (!src || !dst || depth > 64)
        return;
    if (replace) {
        object_free(dst->values);
        dst->values = dictionary_clone(src->values);
    } else {
        // An attribute dst already has is left as it is; entries for further classes are not
        // merged into it.
        for (symbol* name : Keys(src->values).names)
            if (!dictionary_hasentry(dst->values, name))
                copy_value(src->values, name, dst->values, name, false);
    }
    set_flags_for_values(dst);
    // Without a context no parent can be looked up, and only src's own values are copied.
    if (!context || !src->parentstyle || src->parentstyle == syms().empty)
        return;
    t_style* parent = src->parentstyle == syms().global ? style_getglobal() : style_lookup(context, src->parentstyle);
    if (parent && parent != src)
        copy_internal(context, parent, dst, false, depth + 1);
}

bool colour_equal(const atom* a, const atom* b)
{
    for (int i = 0; i < 4; ++i)
        if (std::trunc(atom_getfloat(a + i) * 255) != std::trunc(atom_getfloat(b + i) * 255))
            return false;
    return true;
}

bool value_equal(t_style* a, symbol* name, symbol* ka, t_style* b, symbol* kb)
{
    // The local arrays spare an allocation for up to four atoms. Room for four also makes
    // style_getvalueof give a fill as its colour, so fills are compared by colour.
    atom ra[4], rb[4];
    t_atom_long na = 4, nb = 4;
    atom* pa = ra;
    atom* pb = rb;
    const t_kiv_err ea = style_getvalueof(a, name, name, ka, &na, &pa, nullptr);
    const t_kiv_err eb = style_getvalueof(b, name, name, kb, &nb, &pb, nullptr);
    // Two reads that both fail count as equal; one failure alone does not.
    bool same = (ea == 0) == (eb == 0);
    if (same && ea == 0) {
        same = na == nb && (na == 4 ? colour_equal(pa, pb) : na == 0 || atom_equal(pa, pb));
    }
    // A pointer that no longer names the local array is a block made by the getter, to be freed
    // here.
    if (pa != ra)
        sysmem_freeptr(pa);
    if (pb != rb)
        sysmem_freeptr(pb);
    return same;
}

}  // namespace
}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

// Turns the nesting round: the style keeps attribute, then class, then value, while the saved form
// has class first. A fontsize of 12 under "default" is written as "default" holding "fontsize" 12.
// Names are sorted so that the output does not depend on the order of setting.
void style_appendtodictionary(t_style* s, t_dictionary* d)
{
    if (!s || !d)
        return;
    kivclass* c = object_class(s);
    t_atom_long n = 0;
    symbol** attrs = nullptr;
    class_attr_getnames(c, &n, &attrs);
    std::vector<symbol*> names(attrs, attrs + (attrs ? n : 0));
    if (attrs)
        sysmem_freeptr(attrs);
    std::sort(names.begin(), names.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    for (symbol* name : names) {
        if (std::strstr(name->name, "_dictionary") || name == syms().style)
            continue;
        t_dictionary* sub = subdict(s->values, name);
        if (!sub)
            continue;
        for (symbol* group : Keys(sub).sorted()) {
            // A class dictionary already in d is added to, so attributes of the same class end up
            // together.
            t_dictionary* g = subdict(d, group);
            if (!g) {
                g = dictionary_new();
                dictionary_appenddictionary(d, group, reinterpret_cast<object*>(g));
            }
            copy_value(sub, group, g, name, true);
        }
    }
    dictionary_appendsym(d, syms().parentstyle, style_getparentname(s));
    dictionary_appendsym(d, syms().name, s->name);
    dictionary_appendlong(d, syms().multi, s->multi ? 1 : 0);
}

// Undoes the nesting made by style_appendtodictionary. A missing or empty name is replaced by a
// unique one, and the caller owns the style returned.
t_style* style_fromdictionary(t_dictionary* d)
{
    if (!d)
        return nullptr;
    symbol* name = nullptr;
    if (dictionary_getsym(d, syms().name, &name) != 0 || !name || name == syms().empty)
        name = symbol_unique();
    t_style* s = style_new(name);
    if (!s)
        return nullptr;
    t_atom_long multi = 0;
    dictionary_getlong(d, syms().multi, &multi);
    s->multi = multi ? 1 : 0;
    symbol* parent = nullptr;
    if (dictionary_getsym(d, syms().parentstyle, &parent) == 0 && parent)
        s->parentstyle = parent;
    for (symbol* group : Keys(d).names) {
        // Entries such as "name", "parentstyle" and "multi" are not dictionaries and are passed
        // over.
        t_dictionary* g = dictionary_entryisdictionary(d, group) ? subdict(d, group) : nullptr;
        if (!g)
            continue;
        for (symbol* attr : Keys(g).names) {
            t_dictionary* sub = subdict(s->values, attr);
            if (!sub) {
                sub = dictionary_new();
                dictionary_appenddictionary(s->values, attr, reinterpret_cast<object*>(sub));
            }
            copy_value(g, attr, sub, group, false);
            // copy_value skips an empty entry; the flag must not claim a value that was not
            // stored.
            if (dictionary_hasentry(sub, group))
                inheritab_setflag(s, attr, INHERITAB_FLAG_OWN, 1, 0);
        }
    }
    return s;
}

void style_copy(void* context, t_style* src, t_style* dst)
{
    copy_internal(context, src, dst, true, 0);
}

// Compares the multi setting and the values, not the names or parents of the styles. A null on
// either side, or on both, gives 0.
t_atom_long style_equal(t_style* a, t_style* b)
{
    if (!a || !b || (a->multi != 0) != (b->multi != 0))
        return 0;
    // Sorting first makes the order in which attributes were set irrelevant.
    const std::vector<symbol*> na = Keys(a->values).sorted();
    if (na != Keys(b->values).sorted())
        return 0;
    for (symbol* name : na) {
        const std::vector<symbol*> ka = Keys(subdict(a->values, name)).sorted();
        const std::vector<symbol*> kb = Keys(subdict(b->values, name)).sorted();
        if (ka.size() != kb.size())
            return 0;
        for (std::size_t i = 0; i < ka.size(); ++i)
            if (!value_equal(a, name, ka[i], b, kb[i]))
                return 0;
    }
    return 1;
}

// A style the patcher can already find under that name wins, and the incoming one is dropped.
// conflict is only ever set to 1, never cleared, so the caller must zero it first and can use one
// flag for many merges.
void style_mergetopatcher(t_jpatcher* p, t_dictionary* d, t_atom_long* conflict)
{
    t_style* s = style_fromdictionary(d);
    if (!s)
        return;
    if (t_style* existing = style_lookup(p, s->name)) {
        if (conflict && !style_equal(existing, s))
            *conflict = 1;
        style_free(s);
        return;
    }
    style_store(p, s->name, s);
}

}  // extern "C"
