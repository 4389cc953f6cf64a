// Reading lists of entries from an interface definition.
#pragma once

#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app {

// A list element as a name: a symbol, or the symbol of a string object's text; else null.
inline symbol* entry_name(const atom* a)
{
    if (atom_gettype(a) == atomtype_symbol)
        return atom_getsym(a);
    if (atom_gettype(a) == atomtype_object)
        if (const auto* text = static_cast<const char*>(object_method(atom_getobj(a), gensym("getptr"))))
            return gensym(text);
    return nullptr;
}

// The names of a list's elements that are names, as symbol atoms.
inline std::vector<atom> entry_names(long ac, const atom* av)
{
    std::vector<atom> out;
    for (long i = 0; i < ac; ++i)
        if (symbol* name = entry_name(av + i)) {
            out.emplace_back();
            atom_setsym(&out.back(), name);
        }
    return out;
}

// Calls f with each dictionary of the array under key, in order; other values are skipped.
template <typename F>
void each_dictionary(t_dictionary* d, const char* key, F&& f)
{
    object* array = nullptr;
    if (!dictionary_entryisatomarray(d, gensym(key)) || dictionary_getatomarray(d, gensym(key), &array) != 0)
        return;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(array), &ac, &av);
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_object)
            if (auto* entry = static_cast<t_dictionary*>(atom_getobj(av + i));
                entry != nullptr && object_classname(entry) == gensym("dictionary"))
                f(entry);
}

}  // namespace kiv::app
