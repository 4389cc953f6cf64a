// Replacement dictionaries of the editing and scripting tests: {"boxes": [{"box": ...}]}.
#pragma once

#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "patcher/support/patcher_layer.h"

namespace kiv::test {

// The box attributes are given as attribute text ("@kivclass tbox @outlets 2").
inline t_dictionary* replacement(const char* attributes)
{
    t_dictionary* entry = dictionary_new();
    dictionary_appenddictionary(entry, sym("box"), reinterpret_cast<object*>(dictionary_sprintf("%s", attributes)));
    t_dictionary* d = dictionary_new();
    atom a;
    atom_setobj(&a, entry);
    dictionary_appendatoms(d, sym("boxes"), 1, &a);
    return d;
}

// The boxes of the patcher, back to front.
inline std::vector<t_jbox*> stacking(t_jpatcher* p)
{
    std::vector<t_jbox*> out;
    for (t_atom_long i = 0, n = linklist_getsize(p->boxes); i < n; ++i)
        out.push_back(static_cast<t_jbox*>(linklist_getindex(p->boxes, i)));
    return out;
}

}  // namespace kiv::test
