// Defaults objects and class prototypes: a patcher's prototype with its own defaults, the
// factory reset, and a defaults object's own copy of a program-wide default.
#include "defaults/defaults_internal.h"

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::styles::defaults {
namespace {

using kiv::objects::as_method;

// Stores the default's value under the key: one atom as itself, several as an atom array.
void store_value(t_dictionary* d, symbol* key, void* defattr)
{
    std::vector<atom> values;
    // Without a readable value the key is left alone, so the cloned prototype keeps what the class
    // declared.
    if (!value_atoms(defattr, values))
        return;
    // An atom array with a single element is still stored as an array, so the kind of value does
    // not depend on its length.
    if (!value_object(defattr) && values.size() == 1)
        dictionary_appendatom(d, key, values.data());
    else
        dictionary_appendatoms_flags(d, key, static_cast<long>(values.size()), values.data(), DICTIONARY_FLAG_CLONE);
}

// Carries the dictionary through the untyped argument of hashtab_funall.
struct Overlay {
    t_dictionary* d;
};

t_atom_long overlay_entry(t_hashtab_entry* e, Overlay* o)
{
    // The prototype is keyed by the plain attribute name, not by the joined class and attribute
    // name of the defaults attribute.
    if (symbol* attrname = object_attr_getsym(e->value, syms().attrname))
        store_value(o->d, attrname, e->value);
    return 0;
}

// Lays this object's defaults over a copy of the class prototype. Gives null for a class without a
// "prototype" entry; a class with no defaults here gets the plain copy.
t_dictionary* createoverriddenprototype(t_defaults* x, kivclass* c)
{
    if (!c || !class_extra_lookup(c, gensym("prototype")))
        return nullptr;
    t_dictionary* made = dictionary_clone(dictionary_prototypefromclass(c));
    if (!made)
        return nullptr;
    if (t_hashtab* table = class_table(x, c->name, false)) {
        Overlay o{made};
        hashtab_funall(table, reinterpret_cast<t_hashtab_fun>(&overlay_entry), &o);
    }
    // Comes after the overlay, which still has to write into the dictionary.
    dictionary_readonly(made, 1);
    return made;
}

// Every default of the object back to the value its class declared, announced as any change.
t_kiv_err defaultdefaults(t_defaults* x, symbol*, long, atom*, atom*)
{
    t_dictionary* factory = factory_values();
    // Setting a default notifies clients, so the attributes are gathered first and no table is
    // being walked while that code runs.
    std::vector<void*> defattrs;
    hashtab_funall(
        x->classes,
        [](void* entry, void* arg) -> t_atom_long {
            hashtab_funall(
                static_cast<t_hashtab*>(static_cast<t_hashtab_entry*>(entry)->value),
                [](void* inner, void* out) -> t_atom_long {
                    static_cast<std::vector<void*>*>(out)->push_back(static_cast<t_hashtab_entry*>(inner)->value);
                    return 0;
                },
                arg);
            return 0;
        },
        &defattrs);
    for (void* defattr : defattrs) {
        long ac = 0;
        atom* av = nullptr;
        // The factory dictionary uses the defaults attribute's own full name as key. A default
        // without a factory value keeps its present one.
        if (factory && dictionary_getatoms(factory, static_cast<t_attr*>(defattr)->name, &ac, &av) == 0 && ac > 0)
            defaults_attr_set(x, defattr, ac, std::vector<atom>(av, av + ac).data());
    }
    return 0;
}

void initnameddefault(t_defaults* x, symbol* classname, symbol* attrname)
{
    // A default the object already holds is kept, so repeated calls do not reset it.
    if (!x || defaults_class_attr_get(x, classname, attrname))
        return;
    void* shared = defaults_class_attr_get(defaults_getinstance(), classname, attrname);
    void* copy = shared ? object_clone(shared) : nullptr;
    if (!copy)
        return;
    // The copy gets an atom array of its own. Each defaults object frees its arrays in free_value,
    // so a shared one would be freed twice.
    if (t_atomarray* o = value_object(shared)) {
        object_deleteattr(copy, syms().value);
        object_addattr(copy, attribute_new_obj("value", syms().object, 0, atomarray_duplicate(o)));
    }
    // The clone carries the attrname of the shared default, which serves as its key here.
    defaults_class_addattr(x, classname, copy);
}

}  // namespace

void add_prototype_methods(kivclass* c)
{
    class_addmethod(c, as_method(&createoverriddenprototype), "createoverriddenprototype", atomtype_cant, 0);
    class_addmethod(c, as_method(&defaultdefaults), "defaultdefaults", atomtype_gimmeback, 0);
    class_addmethod(c, as_method(&initnameddefault), "initnameddefault", atomtype_cant, 0);
}

}  // namespace kiv::styles::defaults
