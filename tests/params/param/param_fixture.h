// A patcher with value boxes in parameter mode: each box is its own object, answers
// "getvalueof" and "setvalueof", has a "valueof" attribute and the hidden "_" twins of the
// parameter attributes, as a class with parameter support has.
#pragma once

#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/jbox.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/params.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "param/param_internal.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {

using kiv::params::t_param_object;

struct vbox {
    t_jbox b;
    t_atom_long value;
};

// Answers the one atom as a value.
inline t_kiv_err answer_one(t_atom_long* ac, atom** av, const atom& a)
{
    char allocated = 0;
    long n = static_cast<long>(*ac);
    if (atom_alloc(&n, av, &allocated) != 0)
        return -4;
    *ac = 1;
    **av = a;
    return 0;
}

inline t_kiv_err vbox_getvalueof(vbox* x, t_atom_long* ac, atom** av)
{
    atom a;
    atom_setlong(&a, x->value);
    return answer_one(ac, av, a);
}

inline t_kiv_err vbox_setvalueof(vbox* x, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        x->value = atom_getlong(av);
    return 0;
}

inline t_kiv_err vbox_valueof_get(vbox* x, void*, t_atom_long* ac, atom** av)
{
    return vbox_getvalueof(x, ac, av);
}

inline t_kiv_err vbox_valueof_set(vbox* x, void*, t_atom_long ac, atom* av)
{
    return vbox_setvalueof(x, ac, av);
}

// The attributes the type of a parameter switches on its owner.
inline const std::vector<std::string>& switched_attributes()
{
    static const std::vector<std::string> names = {
        "parameter_range", "parameter_exponent", "parameter_steps",     "parameter_speedlim",
        "parameter_defer", "parameter_unitstyle", "parameter_units",    "parameter_info",
        "parameter_modmode", "parameter_modrange", "parameter_enum_icons", "parameter_invisible",
    };
    return names;
}

// Each box has a "valueof" attribute object of its own, carrying the switched attributes.
inline void* vbox_new(symbol* s, t_atom_long argc, atom* argv)
{
    using kiv::objects::as_method;
    auto x = static_cast<vbox*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    object_addattr(x, attribute_new("valueof", sym("atom"), 0, as_method(&vbox_valueof_get),
                                    as_method(&vbox_valueof_set)));
    for (const std::string& name : switched_attributes())
        object_attr_addattr(x, sym("valueof"), attribute_new(name.c_str(), sym("long"), 0, nullptr, nullptr));
    jbox_ready(&x->b);
    return x;
}

inline void vbox_free(vbox* x)
{
    jbox_free(&x->b);
}

inline void vbox_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("vbox", as_method(&vbox_new), as_method(&vbox_free), sizeof(vbox), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(&vbox_getvalueof), "getvalueof", atomtype_cant, 0);
    class_addmethod(c, as_method(&vbox_setvalueof), "setvalueof", atomtype_cant, 0);
    for (const std::string& name : switched_attributes())
        class_addattr(c, attribute_new(("_" + name).c_str(), sym("long"), 0, nullptr, nullptr));
    class_register(sym("box"), c);
}

// The core interface of the program: classes get parameter support as they register; console
// lines are kept.
class ParamCore : public Console {
public:
    t_kiv_err class_parameter_init(kivclass* c) override { return ::class_parameter_init(c); }
};

class ParamObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(layer.patcher, 0);
        ASSERT_EQ(parameter_init(), 0);
        vbox_class();
        p = new_patcher();
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override
    {
        if (p)
            object_free(p);
    }

    // A value box (of the class) in parameter mode, in the patcher (or another), with that box id.
    vbox* box(const char* id = nullptr, t_jpatcher* in = nullptr, const char* class_name = "vbox")
    {
        t_dictionary* d = dictionary_new();
        auto rect = numbers({10, 10, 50, 20});
        dictionary_appendatoms(d, sym("patching_rect"), 4, rect.data());
        if (id)
            dictionary_appendsym(d, sym("id"), sym(id));
        atom av[2];
        atom_setobj(av, in ? in : p);
        atom_setobj(av + 1, d);
        auto b = static_cast<vbox*>(object_new_typed(sym("box"), sym(class_name), 2, av));
        object_free(d);
        if (b)
            object_attr_setlong(b, sym("parameter_enable"), 1);
        return b;
    }

    static t_param_object* param(void* owner) { return kiv::params::param_of(static_cast<object*>(owner)); }

    // A parameter of the type, with its owner in the patcher.
    t_param_object* typed(t_atom_long type)
    {
        t_param_object* x = param(box());
        if (x)
            object_attr_setlong(x, sym("parameter_type"), type);
        return x;
    }

    ParamCore core;
    PatcherLayer layer;
    t_jpatcher* p = nullptr;
};

// The attribute's value as plain text ("0 1", "10 265").
inline std::string text_of(void* x, const char* name)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x, sym(name), &ac, &av) != 0)
        return "<error>";
    long size = 0;
    char* text = nullptr;
    atom_gettext(static_cast<long>(ac), av, &size, &text, ATOM_GETTEXT_BARE);
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    sysmem_freeptr(av);
    return out;
}

inline t_kiv_err set_text(void* x, const char* name, const char* text)
{
    return object_attr_setparse(x, sym(name), text);
}

}  // namespace kiv::test
