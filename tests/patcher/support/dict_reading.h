// Reading patcher dictionaries in tests: nested dictionaries, keys in order, wrapped entries.
#pragma once

#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/symbol.h"

namespace kiv::test {

inline t_dictionary* sub(t_dictionary* d, const char* key)
{
    object* o = nullptr;
    if (d)
        dictionary_getdictionary(d, gensym(key), &o);
    return reinterpret_cast<t_dictionary*>(o);
}

inline std::vector<std::string> keys(t_dictionary* d)
{
    long n = 0;
    symbol** k = nullptr;
    dictionary_getkeys_ordered(d, &n, &k);
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i)
        out.push_back(k[i]->name);
    dictionary_freekeys(d, n, k);
    return out;
}

// The wrapped dictionaries of the array under key ("boxes"/"box" or "lines"/"patchline"); null
// for an entry without one.
inline std::vector<t_dictionary*> entries(t_dictionary* patcher, const char* key, const char* wrap)
{
    object* arr = nullptr;
    dictionary_getatomarray(patcher, gensym(key), &arr);
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(arr), &ac, &av);
    std::vector<t_dictionary*> out;
    for (long i = 0; i < ac; ++i) {
        void* o = atom_getobj(av + i);
        out.push_back(o && object_classname(o) == gensym("dictionary") ? sub(static_cast<t_dictionary*>(o), wrap)
                                                                        : nullptr);
    }
    return out;
}

}  // namespace kiv::test
