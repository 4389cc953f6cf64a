// Classes that take part in the parameter system as an external's would: a value that answers
// "getvalueof" and "setvalueof", "low", "high" and "size" attributes, and a range described
// with class_parameter_mappable; the program's core interface hands classes and new objects to
// the parameters layer.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/obex.h"
#include "kiv/params.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "param/param_internal.h"
#include "params/param/param_fixture.h"

namespace kiv::test {

struct pbox {
    object ob;
    void* obex;
    double value;
    double low;
    double high;
    double size;
    long owner_sets;  // calls of the owner's own "setvalueof"
};

inline t_kiv_err pbox_getvalueof(pbox* x, t_atom_long* ac, atom** av)
{
    atom a;
    atom_setfloat(&a, x->value);
    return answer_one(ac, av, a);
}

inline t_kiv_err pbox_setvalueof(pbox* x, t_atom_long ac, atom* av)
{
    if (ac > 0 && av) {
        x->value = atom_getfloat(av);
        ++x->owner_sets;
    }
    return 0;
}

// The owner's range as its "low" and "high".
inline t_kiv_err pbox_range_get(object* x, double* low, double* high)
{
    *low = reinterpret_cast<pbox*>(x)->low;
    *high = reinterpret_cast<pbox*>(x)->high;
    return 0;
}

inline t_kiv_err pbox_range_set(object* x, double low, double high)
{
    reinterpret_cast<pbox*>(x)->low = low;
    reinterpret_cast<pbox*>(x)->high = high;
    return 0;
}

inline void* pbox_new(symbol* s, t_atom_long, atom*)
{
    return object_alloc(class_findbyname(gensym("box"), s));
}

class OwnerCore : public Console {
public:
    t_kiv_err class_parameter_init(kivclass* c) override { return ::class_parameter_init(c); }
    t_kiv_err object_parameter_alloc(object* x) override { return ::object_parameter_alloc(x); }
};

class OwnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(layer.patcher, 0);
        ASSERT_EQ(parameter_init(), 0);
    }
    void TearDown() override
    {
        for (object* o : made)
            object_free(o);
    }

    // A box class with the value methods (the setter when asked) and the range attributes.
    kivclass* value_class(const char* name, bool setter = true, void (*before_register)(kivclass*) = nullptr)
    {
        using kiv::objects::as_method;
        kivclass* c = class_new(name, as_method(&pbox_new), nullptr, sizeof(pbox), nullptr, atomtype_gimme, 0);
        class_obexoffset_set(c, offsetof(pbox, obex));
        class_addmethod(c, as_method(&pbox_getvalueof), "getvalueof", atomtype_cant, 0);
        if (setter)
            class_addmethod(c, as_method(&pbox_setvalueof), "setvalueof", atomtype_cant, 0);
        class_addattr(c, attr_offset_new("low", gensym("float64"), 0, nullptr, nullptr, offsetof(pbox, low)));
        class_addattr(c, attr_offset_new("high", gensym("float64"), 0, nullptr, nullptr, offsetof(pbox, high)));
        class_addattr(c, attr_offset_new("size", gensym("float64"), 0, nullptr, nullptr, offsetof(pbox, size)));
        if (before_register)
            before_register(c);
        EXPECT_EQ(class_register(gensym("box"), c), 0);
        return c;
    }
    // The same, with its range described.
    kivclass* ranged_class(const char* name, t_param_mappable_info info, void (*before_register)(kivclass*) = nullptr)
    {
        kivclass* c = value_class(name, true, before_register);
        class_parameter_mappable(c, &info);
        return c;
    }
    // A class whose parameters are Float over the owner's "low" and "high".
    kivclass* float_class(const char* name, void (*before_register)(kivclass*) = nullptr)
    {
        t_param_mappable_info info{};
        info.flags = PARAM_MAPPABLE_RANGE;
        info.source = 3;
        info.first = reinterpret_cast<void*>(&pbox_range_get);
        info.second = reinterpret_cast<void*>(&pbox_range_set);
        return ranged_class(name, info, before_register);
    }
    pbox* make(const char* name, double low = 0, double high = 5)
    {
        auto* x = static_cast<pbox*>(object_new_typed(gensym("box"), gensym(name), 0, nullptr));
        if (x) {
            x->low = low;
            x->high = high;
            made.push_back(&x->ob);
        }
        return x;
    }
    pbox* enabled(const char* name, double low = 0, double high = 5)
    {
        pbox* x = make(name, low, high);
        if (x)
            object_attr_setlong(x, gensym("parameter_enable"), 1);
        return x;
    }
    // In parameter mode: a Float parameter over 0..10 with exponent 2.
    pbox* curved(const char* name)
    {
        float_class(name);
        pbox* x = enabled(name, 0, 10);
        if (!x || !param(x))
            return nullptr;
        set_text(param(x), "parameter_range", "0 10");
        object_attr_setfloat(param(x), gensym("parameter_exponent"), 2);
        return x;
    }
    static kiv::params::t_param_object* param(void* owner)
    {
        return kiv::params::param_of(static_cast<object*>(owner));
    }

    OwnerCore core;
    PatcherLayer layer;
    std::vector<object*> made;
};

}  // namespace kiv::test
