// A box that is its own object, holding a value over its "low" and "high", with its range
// described for parameters; made in a patcher in parameter mode under a long name.
#pragma once

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/objectnew.h"
#include "owner_fixture.h"

namespace kiv::test {

// A box that is its own object, holding a value over its "low" and "high".
struct ubox {
    t_jbox b;
    double value;
    double low;
    double high;
};

inline t_kiv_err ubox_getvalueof(ubox* x, t_atom_long* ac, atom** av)
{
    atom a;
    atom_setfloat(&a, x->value);
    return answer_one(ac, av, a);
}

inline t_kiv_err ubox_setvalueof(ubox* x, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        x->value = atom_getfloat(av);
    return 0;
}

inline t_kiv_err ubox_range_get(object* x, double* low, double* high)
{
    *low = reinterpret_cast<ubox*>(x)->low;
    *high = reinterpret_cast<ubox*>(x)->high;
    return 0;
}

inline t_kiv_err ubox_range_set(object* x, double low, double high)
{
    reinterpret_cast<ubox*>(x)->low = low;
    reinterpret_cast<ubox*>(x)->high = high;
    return 0;
}

inline void* ubox_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<ubox*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    x->high = 10;
    jbox_ready(&x->b);
    return x;
}

inline void ubox_free(ubox* x)
{
    jbox_free(&x->b);
}

// The class under the name; "setvalueof" by the setter given, or the plain one.
inline void ubox_class(const char* name = "ubox", t_kiv_err (*setter)(ubox*, t_atom_long, atom*) = &ubox_setvalueof)
{
    using kiv::objects::as_method;
    kivclass* c = class_new(name, as_method(&ubox_new), as_method(&ubox_free), sizeof(ubox), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(&ubox_getvalueof), "getvalueof", atomtype_cant, 0);
    class_addmethod(c, as_method(setter), "setvalueof", atomtype_cant, 0);
    class_register(sym("box"), c);
    t_param_mappable_info info{};
    info.flags = PARAM_MAPPABLE_RANGE;
    info.source = 3;
    info.first = reinterpret_cast<void*>(&ubox_range_get);
    info.second = reinterpret_cast<void*>(&ubox_range_set);
    class_parameter_mappable(c, &info);
}

// A box in the patcher over low..high, in parameter mode under the long name; null when it
// cannot be made.
inline ubox* new_ubox(t_jpatcher* p, const char* name, double low = 0, double high = 10, const char* cls = "ubox")
{
    t_dictionary* d = dictionary_new();
    atom rect[4];
    for (int i = 0; i < 4; ++i)
        atom_setlong(rect + i, 10 + i);
    dictionary_appendatoms(d, sym("patching_rect"), 4, rect);
    atom av[2];
    atom_setobj(av, p);
    atom_setobj(av + 1, d);
    auto b = static_cast<ubox*>(object_new_typed(sym("box"), sym(cls), 2, av));
    object_free(d);
    if (!b)
        return nullptr;
    b->low = low;
    b->high = high;
    object_attr_setlong(b, sym("parameter_enable"), 1);
    object_attr_setsym(b, sym("parameter_longname"), sym(name));
    return b;
}

}  // namespace kiv::test
