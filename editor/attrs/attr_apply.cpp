// Pasting copied attributes: onto one object (by name, else the first value that fits the
// attribute) and onto a selection as one undoable step.
#include <cstring>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jattrtools.h"
#include "kiv/jbox.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jpatchercontroller_edits.h"
#include "kiv/jstylefill.h"
#include "kiv/obex.h"
#include "kiv/objectlist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// Owns the atom array read from one attribute. count and atoms start at 0 and null, so a read that
// writes nothing looks like an empty value and the destructor has nothing to free. Copying is
// deleted because two owners would free the same array.
struct Value {
    t_atom_long count = 0;
    atom* atoms = nullptr;
    Value(object* x, symbol* name) { object_attr_getvalueof_ext(x, name, &count, &atoms); }
    ~Value()
    {
        if (atoms)
            sysmem_freeptr(atoms);
    }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
};

// Holds a dictionary's keys in their stored order, which decides the winner when several values
// fit. The array goes back through the dictionary it came from, so that dictionary must outlive
// this object.
struct Keys {
    long count = 0;
    symbol** keys = nullptr;
    t_dictionary* d;
    explicit Keys(t_dictionary* dict) : d(dict) { dictionary_getkeys_ordered(d, &count, &keys); }
    ~Keys()
    {
        if (keys)
            dictionary_freekeys(d, count, keys);
    }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;
};

bool is_number(const atom& a)
{
    return atom_gettype(&a) == atomtype_long || atom_gettype(&a) == atomtype_float;
}

// Long and float count as one kind, so a copied 1 can replace a present 0.5, but a symbol matches
// only a symbol.
bool same_kind(const atom& a, const atom& b)
{
    return atom_gettype(&a) == atom_gettype(&b) || (is_number(a) && is_number(b));
}

// Whether the copied value can stand for the attribute's present one.
bool fits(object* x, symbol* name, long ac, const atom* av)
{
    symbol* style = object_attr_attr_getsym(x, name, gensym("style"));
    const Value now(x, name);
    // Colours are judged by range, not by the present atoms. A count unlike the present one passes
    // only when the attribute supports dynamic colours.
    if (style == gensym("rgba"))
        return atoms_could_be_rgba(ac, av) &&
               (ac == now.count || object_attr_dynamiccolor_supported(x, name));
    // Equal counts also keep the loop below inside now.atoms.
    if (ac != now.count || ac == 0)
        return false;
    // An on/off attribute takes only the long 0 or 1: 2 and 1.0 are refused here, though same_kind
    // would let them pass as numbers.
    if (ac == 1 && style == gensym("onoff"))
        return atom_gettype(av) == atomtype_long && atom_getlong(av) >= 0 && atom_getlong(av) <= 1;
    for (long i = 0; i < ac; ++i) {
        if (!same_kind(av[i], now.atoms[i]))
            return false;
    }
    return true;
}

t_kiv_err set_from(object* x, symbol* attr, t_dictionary* d, symbol* key)
{
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, key, &ac, &av) != 0)
        return -1;
    return object_attr_setvalueof_ext(x, attr, ac, av);
}

// A fill takes its own entry, else every entry "<name>..." as the attribute of that key.
bool apply_fill(t_dictionary* d, object* x, symbol* name, const Keys& keys)
{
    // For the name "abc", the keys "abc_x" and "abc_y" are each set as attributes of their own,
    // while "xabc" is skipped. An exact "abc" entry ends the loop, but prefixed keys ahead of it
    // have been set by then. The result tells that entries were found, not that setting them
    // succeeded.
    const size_t len = std::strlen(name->name);
    bool applied = false;
    for (long i = 0; i < keys.count; ++i) {
        symbol* key = keys.keys[i];
        if (key == name) {
            set_from(x, name, d, key);
            return true;
        }
        if (std::strncmp(key->name, name->name, len) != 0)
            continue;
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(d, key, &ac, &av) == 0 && ac > 0) {
            object_attr_setvalueof_ext(x, key, ac, av);
            applied = true;
        }
    }
    return applied;
}

// A non-box is traced to its box through the "#B" entry; the result stays null when the lookup
// finds nothing.
object* box_of(object* o)
{
    if (jbox_isbox(o))
        return o;
    void* box = nullptr;
    object_obex_lookup(o, gensym("#B"), &box);
    return static_cast<object*>(box);
}

t_jpatchercontroller* controller_of(object* o)
{
    object* box = box_of(o);
    object* patcher = box ? jbox_get_patcher(box) : nullptr;
    return patcher ? reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(patcher)) : nullptr;
}

}  // namespace

extern "C" {

// An attribute with an entry of its own gets that value or fails: a failed set does not fall back
// to other values. The search by fit is for names without an entry, and for fills where apply_fill
// found nothing.
t_kiv_err dictionary_applyattributes(t_dictionary* d, object* x, symbol* name)
{
    if (!d || !x || !name)
        return -1;
    const Keys keys(d);
    if (object_attr_getfill(x, name)) {
        if (apply_fill(d, x, name, keys))
            return 0;
    } else if (dictionary_hasentry(d, name)) {
        return set_from(x, name, d, name) == 0 ? 0 : -1;
    }
    // The first fit ends the search even if setting it fails. For a present value of 2 with no
    // special style, the copied values "red", 5, 7 give 5.
    for (long i = 0; i < keys.count; ++i) {
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(d, keys.keys[i], &ac, &av) == 0 && fits(x, name, ac, av))
            return object_attr_setvalueof_ext(x, name, ac, av) == 0 ? 0 : -1;
    }
    return -1;
}

void objectlist_apply(t_objectlist* list, symbol* name, t_dictionary* d)
{
    if (!list || list->count == 0 || !list->members)
        return;
    std::vector<atom> objects(static_cast<size_t>(list->count));
    for (t_atom_long i = 0; i < list->count; ++i)
        atom_setobj(&objects[static_cast<size_t>(i)], list->members[i]);
    // The first member's controller records the step for the whole list. Without one the values
    // are still applied, just with no transaction.
    t_jpatchercontroller* c = controller_of(list->members[0]);
    if (c) {
        jpatchercontroller_begintransaction_localized(c, gensym("pasteattr"));
        // The two saveattr calls bracket the change, with 0 before it and 1 after it, and both
        // must stay inside the transaction.
        jpatchercontroller_saveattr(c, 0, list->count, objects.data(), name);
    }
    // Results are ignored, so an object that nothing fits does not stop the others.
    for (t_atom_long i = 0; i < list->count; ++i)
        dictionary_applyattributes(d, list->members[i], name);
    if (c) {
        jpatchercontroller_saveattr(c, 1, list->count, objects.data(), name);
        jpatchercontroller_endtransaction(c);
    }
}

}  // extern "C"
