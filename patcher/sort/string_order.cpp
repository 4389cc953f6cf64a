// Text order of the sorts and the dictionary-entry comparators.
#include "kiv/dictionary.h"
#include "kiv/jsort.h"
#include "kiv/symbol.h"

extern "C" t_atom_long jpatcher_string_cmpfn(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const auto ca = static_cast<signed char>(*a);
        const auto cb = static_cast<signed char>(*b);
        if (!ca || !cb)
            return !ca;  // the shorter text first; equal texts keep their order
        if (ca != cb)
            return ca < cb;
    }
}

extern "C" t_atom_long jpatcher_sortdictionary_bykeys_cmpfn(void* a, void* b)
{
    symbol* ka = dictionary_entry_getkey(static_cast<t_dictionary_entry*>(a));
    symbol* kb = dictionary_entry_getkey(static_cast<t_dictionary_entry*>(b));
    if (!ka || !kb)
        return !ka;
    return jpatcher_string_cmpfn(ka->name, kb->name);
}

extern "C" t_atom_long object_sortdictionary_bykeys_cmpfn(void* a, void* b)
{
    return jpatcher_sortdictionary_bykeys_cmpfn(a, b);
}
