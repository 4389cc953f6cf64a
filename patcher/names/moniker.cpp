// Monikers: small dictionaries that name a box, a cord or a patcher by ids, and survive it.
#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jpatchline.h"
#include "kiv/linklist.h"
#include "kiv/patcher.h"
#include "kiv/symbol.h"
#include "names/names_internal.h"
#include "objects/object_live.h"

namespace kiv::patcher {
namespace {

// Turns a box, cord, patcher or boxed object into a small dictionary of ids, and turns such a
// dictionary back into the object. Writing and reading share the interned keys held here, so types
// and ids are compared as symbol pointers. The reader picks its search by the "type" entry: box
// id, the patcher's cord list, or patcher id. Comparisons read just the entries, so two monikers
// can be compared without finding what they name.
struct Keys {
    symbol* type = gensym("type");
    symbol* id = gensym("id");
    symbol* isfirstin = gensym("isfirstin");
    symbol* box1 = gensym("box1");
    symbol* box2 = gensym("box2");
    symbol* outletnum = gensym("outletnum");
    symbol* inletnum = gensym("inletnum");
    symbol* jbox = gensym("jbox");
    symbol* jpatchline = gensym("jpatchline");
    symbol* jpatcher = gensym("jpatcher");
};

// A function-local static, so the gensym calls run at the first use and not while the program's
// globals are being set up.
const Keys& keys()
{
    static const Keys k;
    return k;
}

symbol* sym_entry(t_dictionary* d, symbol* key)
{
    symbol* s = nullptr;
    return dictionary_getsym(d, key, &s) == 0 ? s : nullptr;
}

bool is_cord(void* o)
{
    return o && object_classname(o) == keys().jpatchline;
}

t_dictionary* box_moniker(t_jbox* b, bool firstin)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, keys().type, keys().jbox);
    dictionary_appendsym(d, keys().id, b->b_id);
    // Written only when set. jpatcher_objectformoniker starts its flag at 0, so a missing entry
    // means the box itself.
    if (firstin)
        dictionary_appendlong(d, keys().isfirstin, 1);
    return d;
}

// A cord is found by its two ends: both box ids must resolve in p and both port numbers must be
// present, or the answer is null.
void* cord_for(t_jpatcher* p, t_dictionary* m)
{
    t_atom_long outlet = 0, inlet = 0;
    t_jbox* from = box_from_id(p, sym_entry(m, keys().box1));
    t_jbox* to = box_from_id(p, sym_entry(m, keys().box2));
    if (!from || !to || !p->lines || dictionary_getlong(m, keys().outletnum, &outlet) != 0 ||
        dictionary_getlong(m, keys().inletnum, &inlet) != 0)
        return nullptr;
    for (t_atom_long i = 0, n = linklist_getsize(p->lines); i < n; ++i) {
        // Both ports must match as well as both boxes: a moniker for outlet 0 to inlet 1 passes
        // over a cord from outlet 0 to inlet 0 of the same boxes.
        auto l = static_cast<t_jpatchline*>(linklist_getindex(p->lines, i));
        if (l && l->box1 == from && l->box2 == to && l->outletnum == outlet && l->inletnum == inlet)
            return l;
    }
    return nullptr;
}

// An entry missing on either side counts as different, so two monikers that both lack a number are
// not equal.
bool same_long(t_dictionary* a, t_dictionary* b, symbol* key)
{
    t_atom_long x = 0, y = 0;
    return dictionary_getlong(a, key, &x) == 0 && dictionary_getlong(b, key, &y) == 0 && x == y;
}

bool same_sym(t_dictionary* a, t_dictionary* b, symbol* key)
{
    symbol* x = sym_entry(a, key);
    return x && x == sym_entry(b, key);
}

}  // namespace

t_dictionary* as_dictionary(void* o)
{
    static symbol* s_dictionary = gensym("dictionary");
    // The live check comes before the class name is read from the object.
    if (!o || !kiv::objects::live_object_usable(o) || object_classname(o) != s_dictionary)
        return nullptr;
    return static_cast<t_dictionary*>(o);
}

t_jbox* box_for_atom(t_jpatcher* p, const atom* a)
{
    if (!a)
        return nullptr;
    if (atom_gettype(a) == atomtype_symbol)
        return box_from_id(p, atom_getsym(a));
    if (atom_gettype(a) != atomtype_object)
        return nullptr;
    // A non-dictionary object comes back unchanged from jpatcher_objectformoniker, so a box and a
    // box moniker take the same way to box_in.
    return box_in(p, jpatcher_objectformoniker(p, atom_getobj(a)));
}

}  // namespace kiv::patcher

extern "C" {

// Returns a new dictionary that the caller owns, or null. Cords, patchers and boxes are tested
// first; what remains is named through the box that holds it.
t_dictionary* jpatcher_monikerforobject(t_jpatcher* p, void* o)
{
    using namespace kiv::patcher;
    if (!o || object_isnogood(o))
        return nullptr;
    if (is_cord(o)) {
        auto l = static_cast<t_jpatchline*>(o);
        // Both ends are needed for their ids; the test comes before dictionary_new, so nothing is
        // left to free.
        if (!l->box1 || !l->box2)
            return nullptr;
        t_dictionary* d = dictionary_new();
        dictionary_appendsym(d, keys().type, keys().jpatchline);
        dictionary_appendsym(d, keys().box1, l->box1->b_id);
        dictionary_appendlong(d, keys().outletnum, l->outletnum);
        dictionary_appendsym(d, keys().box2, l->box2->b_id);
        dictionary_appendlong(d, keys().inletnum, l->inletnum);
        return d;
    }
    if (ispatcher(o)) {
        t_dictionary* d = dictionary_new();
        dictionary_appendsym(d, keys().type, keys().jpatcher);
        dictionary_appendsym(d, keys().id, jpatcher_getpatcherid(static_cast<t_jpatcher*>(o)));
        return d;
    }
    if (jbox_isbox(o))
        return box_moniker(static_cast<t_jbox*>(o), false);
    // An object inside a box takes the box's id plus isfirstin, which leads back to it through
    // jbox_getobject.
    t_jbox* holder = jpatcher_getjboxfromobj(p, o);
    return holder ? box_moniker(holder, true) : nullptr;
}

void* jpatcher_objectformoniker(t_jpatcher* p, void* moniker)
{
    using namespace kiv::patcher;
    // Whatever as_dictionary refuses, null included, is returned unchanged, so callers may pass an
    // object or its moniker.
    t_dictionary* m = as_dictionary(moniker);
    if (!m)
        return moniker;
    symbol* type = sym_entry(m, keys().type);
    if (type == keys().jbox) {
        t_jbox* b = box_from_id(p, sym_entry(m, keys().id));
        t_atom_long firstin = 0;
        dictionary_getlong(m, keys().isfirstin, &firstin);
        if (b && firstin)
            return jbox_getobject(b);
        return b;
    }
    if (type == keys().jpatchline)
        return p ? cord_for(p, m) : nullptr;
    // Patcher ids are looked up without p, so p may be null for this type.
    if (type == keys().jpatcher)
        return jpatcher_frompatcherid(sym_entry(m, keys().id));
    return nullptr;
}

t_atom_long jpatcher_comparemonikers(t_jpatcher*, void* a, void* b)
{
    using namespace kiv::patcher;
    if (!a || !b)
        return 0;
    if (a == b)
        return 1;
    t_dictionary* x = as_dictionary(a);
    t_dictionary* y = as_dictionary(b);
    if (!x || !y || !same_sym(x, y, keys().type))
        return 0;
    symbol* type = sym_entry(x, keys().type);
    // isfirstin is not compared: a box and the object in it have equal monikers.
    if (type == keys().jbox)
        return same_sym(x, y, keys().id);
    if (type == keys().jpatchline)
        return same_sym(x, y, keys().box1) && same_sym(x, y, keys().box2) && same_long(x, y, keys().outletnum) &&
               same_long(x, y, keys().inletnum);
    return 0;
}

// Atoms of different kinds are unequal, even when an id symbol and a moniker name the same box.
// Objects compare by id when both are dictionaries, else by address.
t_atom_long jpatcher_compareboxatoms(t_jpatcher*, const atom* a, const atom* b)
{
    using namespace kiv::patcher;
    if (!a || !b || atom_gettype(a) != atom_gettype(b))
        return 0;
    if (atom_gettype(a) == atomtype_symbol)
        return atom_getsym(a) == atom_getsym(b);
    if (atom_gettype(a) != atomtype_object)
        return 0;
    t_dictionary* x = as_dictionary(atom_getobj(a));
    t_dictionary* y = as_dictionary(atom_getobj(b));
    if (!x || !y)
        return atom_getobj(a) == atom_getobj(b);
    return same_sym(x, y, keys().id);
}

}
