// Replacement dictionaries of the editing and scripting tests: {"boxes": [{"box": ...}]}.
#pragma once

#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/inlet.h"
#include "kiv/jbox.h"
#include "kiv/outlet.h"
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

namespace kiv::test {

// "pbox": a box with one proxy inlet and two outlets whatever its dictionary says, so a copy
// made from its saved dictionary has the same ports.
struct pbox {
    t_jbox b;
    void* proxy;
    t_atom_long current;
};

inline void pbox_free(pbox* x)
{
    jbox_free(&x->b);
    object_free(x->proxy);
}

inline void* pbox_new(symbol*, t_atom_long argc, atom* argv)
{
    auto x = static_cast<pbox*>(object_alloc(class_findbyname(sym("box"), sym("pbox"))));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    x->proxy = proxy_new(x, 1, &x->current);
    outlet_new(x, nullptr);
    outlet_new(x, nullptr);
    jbox_ready(&x->b);
    return x;
}

inline void pbox_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("pbox", as_method(&pbox_new), as_method(&pbox_free), sizeof(pbox), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, JBOX_DRAWFIRSTIN);
    class_register(sym("box"), c);
}

}  // namespace kiv::test
