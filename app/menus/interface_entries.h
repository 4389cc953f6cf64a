// Reading lists of entries from an interface definition.
#pragma once

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app {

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
