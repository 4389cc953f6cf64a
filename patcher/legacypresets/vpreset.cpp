// The vpreset and preobj classes: made together on first use, registered in no namespace.
#include <mutex>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/jlegacypresets.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::patcher::legacypresets {
namespace {

// Stores legacy presets as a container holding one record per slot. The container binds itself to
// "#X" when made, its "append" message fills numbered records straight from a line's atoms, and a
// record's own "append" adds one entry for a target object. Both constructors go through
// classes_made, so whichever runs first makes the two classes.
kivclass* s_vpreset = nullptr;
kivclass* s_preobj = nullptr;
std::once_flag s_once;

// Both classes are made or neither: if one fails, the other is freed and both pointers stay null.
// call_once does not run this again after it returns, so the constructors then return null for the
// rest of the run.
void make_classes()
{
    using kiv::objects::as_method;
    kivclass* v = class_new("vpreset", as_method(&vpreset_new), as_method(&vpreset_free), sizeof(t_vpreset),
                            nullptr, 0);
    kivclass* p = class_new("preobj", as_method(&preobj_new), as_method(&preobj_free), sizeof(t_preobj),
                            nullptr, 0);
    if (!v || !p) {
        if (v)
            class_free(v);
        if (p)
            class_free(p);
        return;
    }
    class_addmethod(v, as_method(&vpreset_append), "append", atomtype_gimme, 0);
    class_addmethod(p, as_method(&preobj_append), "append", atomtype_cant, 0);
    s_vpreset = v;
    s_preobj = p;
}

bool classes_made()
{
    std::call_once(s_once, make_classes);
    return s_vpreset && s_preobj;
}

}  // namespace
}  // namespace kiv::patcher::legacypresets

using namespace kiv::patcher::legacypresets;

extern "C" {

t_vpreset* vpreset_new(void)
{
    if (!classes_made())
        return nullptr;
    auto x = static_cast<t_vpreset*>(object_alloc(s_vpreset));
    if (!x)
        return nullptr;
    x->records = linklist_new();
    gensym("#X")->binding = x;
    return x;
}

void vpreset_free(t_vpreset* x)
{
    // A newer container may have taken over "#X", so the binding is cleared only while it still
    // points here.
    symbol* s_X = gensym("#X");
    if (s_X->binding == x)
        s_X->binding = nullptr;
    if (x->records)
        object_free(x->records);
    x->records = nullptr;
}

void vpreset_append(t_vpreset* x, symbol*, long ac, atom* av)
{
    if (!x || !x->records)
        return;
    if (ac < 2 || !av) {
        object_error(reinterpret_cast<object*>(x), "append: needs a slot number and a value");
        return;
    }
    const t_atom_long slot = atom_getlong(av);
    if (slot < 1 || slot > VPRESET_MAXSLOT) {
        object_error(reinterpret_cast<object*>(x), "append: no preset slot %lld", static_cast<long long>(slot));
        return;
    }
    // Slots count from 1 and the list from 0, so gaps are filled first: slot 3 on an empty list
    // makes three records and uses index 2, leaving the first two with set at 0.
    while (linklist_getsize(x->records) < slot) {
        t_preobj* made = preobj_new();
        if (!made)
            return;
        linklist_append(x->records, made);
    }
    auto rec = static_cast<t_preobj*>(linklist_getindex(x->records, slot - 1));
    rec->set = 1;
    rec->value = static_cast<char>(atom_getlong(av + 1));
    // A new record holds a single zero atom, which its first line replaces; once two or more atoms
    // are there, later lines add to them.
    if (atomarray_getsize(rec->atoms) < 2)
        atomarray_setatoms(rec->atoms, ac - 2, av + 2);
    else
        atomarray_appendatoms(rec->atoms, ac - 2, av + 2);
}

t_preobj* preobj_new(void)
{
    if (!classes_made())
        return nullptr;
    auto x = static_cast<t_preobj*>(object_alloc(s_preobj));
    if (!x)
        return nullptr;
    atom zero;
    atom_setlong(&zero, 0);
    x->atoms = atomarray_new(1, &zero);  // holds its targets without owning them
    if (x->atoms)
        atomarray_flags(x->atoms, atomarray_getflags(x->atoms) & ~t_atom_long(ATOMARRAY_FLAG_OWNS_OBJECTS));
    x->set = 0;
    x->value = 0;
    return x;
}

void preobj_free(t_preobj* x)
{
    if (x->atoms)
        object_free(x->atoms);
    x->atoms = nullptr;
}

void preobj_append(t_preobj* x, object* target, symbol* selector, long argc, atom* argv)
{
    if (!x || !x->atoms || argc < 0 || (argc > 0 && !argv))
        return;
    std::vector<atom> entry(static_cast<size_t>(argc) + 4);
    // The entry leads with its own length, counting the four leading atoms: two arguments give 6.
    // A reader can step from entry to entry by it.
    atom_setlong(&entry[0], argc + 4);
    atom_setobj(&entry[1], target);
    atom_setsym(&entry[2], target ? object_classname(target) : gensym(""));
    atom_setsym(&entry[3], selector ? selector : gensym(""));
    for (long i = 0; i < argc; ++i)
        entry[4 + static_cast<size_t>(i)] = argv[i];
    atomarray_appendatoms(x->atoms, static_cast<long>(entry.size()), entry.data());
}

}  // extern "C"
