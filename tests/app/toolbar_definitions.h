// Toolbars of the interface definition, defined by a test as the interface file would.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "toolbar/jtoolbar.h"

namespace kiv::test {

// Turns {"a", "b"} into an array of two symbol atoms in the same order. The vector is only scratch
// space for building it.
inline object* symbol_array(std::initializer_list<const char*> names)
{
    std::vector<atom> av(names.size());
    size_t i = 0;
    for (const char* n : names)
        atom_setsym(&av[i++], gensym(n));
    return reinterpret_cast<object*>(atomarray_new(long(av.size()), av.data()));
}

// An interface definition of toolbars ({id, items}) and, optionally, one group (its toolbars for
// the bottom, top, left and right edges).
inline void define_toolbars(
    std::initializer_list<std::pair<const char*, std::initializer_list<const char*>>> toolbars,
    const char* group = nullptr, std::initializer_list<const char*> groupToolbars = {})
{
    t_dictionary* d = dictionary_new();
    // Dictionaries placed in the arrays as plain object atoms are kept here as well, because this
    // function frees them itself at the end.
    std::vector<t_dictionary*> owned;
    std::vector<atom> entries;
    for (const auto& [id, items] : toolbars) {
        t_dictionary* t = dictionary_new();
        owned.push_back(t);
        dictionary_appendsym(t, gensym("id"), gensym(id));
        dictionary_appendatomarray(t, gensym("commands"), symbol_array(items));
        atom a;
        atom_setobj(&a, t);
        entries.push_back(a);
    }
    dictionary_appendatomarray(d, gensym("toolbars"),
                               reinterpret_cast<object*>(atomarray_new(long(entries.size()), entries.data())));
    // With no group the "toolbargroups" key is left out altogether and groupToolbars is ignored.
    if (group) {
        t_dictionary* g = dictionary_new();
        owned.push_back(g);
        dictionary_appendsym(g, gensym("id"), gensym(group));
        // The names fill these keys by position: {"a", "b"} sets "toolbar" to a and "toptoolbar"
        // to b and leaves the left and right keys out. A fifth name would be dropped by the k < 4
        // test.
        const char* keys[] = {"toolbar", "toptoolbar", "lefttoolbar", "righttoolbar"};
        size_t k = 0;
        for (const char* name : groupToolbars)
            if (k < 4)
                dictionary_appendsym(g, gensym(keys[k++]), gensym(name));
        atom a;
        atom_setobj(&a, g);
        dictionary_appendatomarray(d, gensym("toolbargroups"), reinterpret_cast<object*>(atomarray_new(1, &a)));
    }
    // This entry, pairing the command "doit" with the key "n", goes into every definition,
    // whatever toolbars or group the caller gave.
    t_dictionary* key = dictionary_new();
    owned.push_back(key);
    dictionary_appendsym(key, gensym("command"), gensym("doit"));
    dictionary_appendsym(key, gensym("key"), gensym("n"));
    atom k;
    atom_setobj(&k, key);
    dictionary_appendatomarray(d, gensym("insertobjs"), reinterpret_cast<object*>(atomarray_new(1, &k)));
    jtoolbar_interface_fromdictionary(d);
    // The definition has been read by now. The outer dictionary goes first, while the ones its
    // arrays point to still exist, and those are freed after it.
    object_free(d);
    for (t_dictionary* o : owned)
        object_free(o);
}

}  // namespace kiv::test
