// An object in the parameter system: switching parameter mode, settings by info index, and the
// value paths with the parameter contexts that keep values from feeding back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "kiv/atomarray.h"
#include "owner_fixture.h"

namespace kiv::test {
namespace {

using kiv::params::t_param_object;

// Switching off keeps the parameter object with its name and settings and deletes "valueof";
// switching on again revives the same object and makes "valueof" again.
TEST_F(OwnerTest, SwitchingOffAndOnKeepsTheParameter)
{
    float_class("pv_switch");
    pbox* x = enabled("pv_switch");
    ASSERT_NE(x, nullptr);
    t_param_object* p = param(x);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(object_attr_get(x, gensym("valueof")), nullptr);
    EXPECT_EQ(object_classname(object_attr_get(x, gensym("valueof"))), gensym("attr_param"));
    EXPECT_EQ(object_attr_getinvisible(x, gensym("_parameter_steps")), 0);
    object_attr_setsym(p, gensym("parameter_longname"), gensym("volume"));
    object_attr_setlong(p, gensym("parameter_steps"), 4);

    object_attr_setlong(x, gensym("parameter_enable"), 0);
    EXPECT_EQ(param(x), p);
    EXPECT_EQ(p->parameter_bogus, 1);
    EXPECT_EQ(object_attr_get(x, gensym("valueof")), nullptr);
    EXPECT_EQ(object_attr_getinvisible(x, gensym("_parameter_steps")), 1);
    EXPECT_FALSE(object_parameter_is_parameter(&x->ob));

    object_attr_setlong(x, gensym("parameter_enable"), 1);
    EXPECT_EQ(param(x), p);
    EXPECT_EQ(p->parameter_bogus, 0);
    EXPECT_EQ(p->parameter_longname, gensym("volume"));
    EXPECT_EQ(p->parameter_steps, 4);
    EXPECT_NE(object_attr_get(x, gensym("valueof")), nullptr);
    EXPECT_EQ(object_attr_getinvisible(x, gensym("_parameter_steps")), 0);
    EXPECT_TRUE(object_parameter_is_parameter(&x->ob));
}

// A new object of an automatic class lets the user choose among all types; prepared with
// flags bit 0 it fixes the type it was given.
TEST_F(OwnerTest, PreparingAnObjectDecidesWhetherItsTypeCanBeChosen)
{
    const struct {
        const char* name;
        t_atom_long type;
        t_atom_long flags;
        t_atom_long type_enable;
        t_atom_long result_type;
    } cases[] = {{"pv_auto", -1, 0, 2, 0}, {"pv_fixed", 1, 1, 0, 1}, {"pv_typed", 2, 0, 2, 2}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        float_class(k.name);
        pbox* x = make(k.name);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(object_parameter_init_flags(&x->ob, k.type, k.flags), 0);
        object_attr_setlong(x, gensym("parameter_enable"), 1);
        ASSERT_NE(param(x), nullptr);
        EXPECT_EQ(param(x)->parameter_type_enable, k.type_enable);
        EXPECT_EQ(param(x)->parameter_type, k.result_type);
        void* left = nullptr;
        EXPECT_NE(object_obex_lookup(x, gensym("_parameter_initinfo"), &left), 0);
    }
}

std::string info_text(object* x, t_atom_long index, t_kiv_err* err)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    *err = object_parameter_getinfo(x, index, &ac, &av);
    long size = 0;
    char* text = nullptr;
    if (*err == 0)
        atom_gettext(static_cast<long>(ac), av, &size, &text, ATOM_GETTEXT_BARE);
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    sysmem_freeptr(av);
    return out;
}

// The three value domains need no parameter mode; other settings need it; a read-only setting
// is left alone and an unnamed index refused.
TEST_F(OwnerTest, SettingsByInfoIndex)
{
    pbox* x = curved("pv_info");
    ASSERT_NE(x, nullptr);
    t_param_object* p = param(x);
    p->parameter_arvoval = 5;
    atom one;
    atom_setlong(&one, 1);
    EXPECT_EQ(object_parameter_setinfo(&x->ob, 22, 1, &one), 0);
    EXPECT_EQ(p->parameter_focus, 0);
    EXPECT_EQ(object_parameter_setinfo(&x->ob, 19, 1, &one), -1);
    EXPECT_EQ(object_parameter_setinfo(&x->ob, 35, 1, &one), -1);
    atom three;
    atom_setlong(&three, 3);
    EXPECT_EQ(object_parameter_setinfo(&x->ob, 17, 1, &three), 0);
    EXPECT_EQ(p->parameter_steps, 3);
    object_attr_setlong(p, gensym("parameter_steps"), 0);

    object_attr_setlong(x, gensym("parameter_enable"), 0);
    const struct {
        t_atom_long index;
        t_kiv_err err;
        const char* text;
    } cases[] = {{42, 0, "5."}, {41, 0, "0.5"}, {40, 0, "2.5"}, {17, -1, ""}, {19, -1, ""}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.index);
        t_kiv_err err = 0;
        EXPECT_EQ(info_text(&x->ob, k.index, &err), k.text);
        EXPECT_EQ(err, k.err);
    }
    EXPECT_EQ(object_parameter_setinfo(&x->ob, 17, 1, &three), -1);
}

// Inside a parameter context without the write-through bit "valueof" reads the value last
// handed over; otherwise the owner's, an Int or Enum one rounded down.
TEST_F(OwnerTest, ValueofReadsTheOwnerOrTheValueHandedOver)
{
    float_class("pv_read");
    const struct {
        t_atom_long type;
        double owner;
        bool in_context;
        double read;
    } cases[] = {
        {0, 2.7, false, 2.7}, {1, 2.7, false, 2}, {2, 1.5, false, 1}, {1, -2.5, false, -3}, {0, 2.7, true, 7},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.type) + " " + std::to_string(k.owner));
        pbox* x = enabled("pv_read", -10, 10);
        t_param_object* p = param(x);
        ASSERT_NE(p, nullptr);
        set_text(p, "parameter_range", "-10 10");
        object_attr_setlong(p, gensym("parameter_type"), k.type);
        x->value = k.owner;
        p->previous_automation_value = 7;
        if (k.in_context)
            param_begin_setting_state(&p->ob, 0, 0);
        EXPECT_DOUBLE_EQ(object_attr_getfloat(x, gensym("valueof")), k.read);
        if (k.in_context)
            param_end_setting_state(&p->ob);
    }
}

// An owner whose value is an object, as an array box's is its array: what is set is kept there.
struct objbox {
    object ob;
    void* obex;
    t_atomarray* held;
};

t_kiv_err objbox_getvalueof(objbox* x, t_atom_long* ac, atom** av)
{
    atom a;
    atom_setobj(&a, x->held);
    return answer_one(ac, av, a);
}

t_kiv_err objbox_setvalueof(objbox* x, t_atom_long ac, atom* av)
{
    return atomarray_setatoms(x->held, static_cast<long>(ac), av);
}

void* objbox_new(symbol* s, t_atom_long, atom*)
{
    auto* x = static_cast<objbox*>(object_alloc(class_findbyname(gensym("box"), s)));
    if (x)
        x->held = atomarray_new(0, nullptr);
    return x;
}

void objbox_free(objbox* x)
{
    object_free(x->held);
}

// A number set on a parameter whose owner's value is not a number reads back as set, by value
// and by position, so a mapping that reads the parameter (a toggle, say) sees what it set.
TEST_F(OwnerTest, AnOwnerValueThatIsNoNumberReadsAsTheParametersValue)
{
    using kiv::objects::as_method;
    kivclass* c = class_new("pv_object", as_method(&objbox_new), as_method(&objbox_free), sizeof(objbox), nullptr,
                            atomtype_gimme, 0);
    class_obexoffset_set(c, offsetof(objbox, obex));
    class_addmethod(c, as_method(&objbox_getvalueof), "getvalueof", atomtype_cant, 0);
    class_addmethod(c, as_method(&objbox_setvalueof), "setvalueof", atomtype_cant, 0);
    ASSERT_EQ(class_register(gensym("box"), c), 0);
    const struct {
        t_atom_long type;
        double set;
        double read;
    } cases[] = {{0, 127, 127}, {0, 31.5, 31.5}, {0, 0, 0}, {1, 64, 64}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.type) + " " + std::to_string(k.set));
        auto* x = static_cast<objbox*>(object_new_typed(gensym("box"), gensym("pv_object"), 0, nullptr));
        ASSERT_NE(x, nullptr);
        made.push_back(&x->ob);
        object_attr_setlong(x, gensym("parameter_enable"), 1);
        t_param_object* p = param(x);
        ASSERT_NE(p, nullptr);
        object_attr_setlong(p, gensym("parameter_type"), k.type);
        set_text(p, "parameter_range", "0 127");
        double value = k.set;
        double position = 0;
        ASSERT_EQ(object_parameter_value_set(&x->ob, 1, &position, &value, 1), 0);
        ASSERT_EQ(atomarray_getsize(x->held), 1) << "the owner holds what was set";
        value = position = -1;
        EXPECT_EQ(object_parameter_value_set(&x->ob, 2, &position, &value, 1), 0);
        EXPECT_DOUBLE_EQ(value, k.read);
        EXPECT_NEAR(position, k.read / 127, 1e-9);
    }
}

// Setting by position without the write-through bit records the value without writing the
// owner; by value it writes the owner; mode 2 only reads; inside a host-facing write the call
// is refused.
TEST_F(OwnerTest, ValueSettersFollowTheirMode)
{
    pbox* x = curved("pv_set");
    ASSERT_NE(x, nullptr);
    t_param_object* p = param(x);
    x->value = 1;
    x->owner_sets = 0;

    double position = 0.5;
    double value = 0;
    EXPECT_EQ(object_parameter_value_set(&x->ob, 3, &position, &value, 1), 0);
    EXPECT_DOUBLE_EQ(value, 2.5);
    EXPECT_DOUBLE_EQ(p->parameter_arvoval, 5);
    EXPECT_DOUBLE_EQ(position, 0.5);
    EXPECT_EQ(x->owner_sets, 0);
    EXPECT_DOUBLE_EQ(x->value, 1);

    value = 4;
    EXPECT_EQ(object_parameter_value_set(&x->ob, 1, &position, &value, 1), 0);
    EXPECT_EQ(x->owner_sets, 1);
    EXPECT_DOUBLE_EQ(x->value, 4);
    EXPECT_DOUBLE_EQ(value, 4);
    EXPECT_NEAR(p->parameter_arvoval, 10 * std::sqrt(0.4), 1e-9);

    x->value = 9;
    const double host = p->parameter_arvoval;
    EXPECT_EQ(object_parameter_value_set(&x->ob, 2, &position, &value, 1), 0);
    EXPECT_DOUBLE_EQ(value, 9);
    EXPECT_NEAR(position, std::sqrt(0.9), 1e-9);
    EXPECT_EQ(x->owner_sets, 1);
    EXPECT_DOUBLE_EQ(p->parameter_arvoval, host);

    param_begin_setting_state(&p->ob, 3, 1);
    value = 1;
    EXPECT_EQ(object_parameter_value_set(&x->ob, 1, &position, &value, 1), -1);
    param_end_setting_state(&p->ob);
    EXPECT_EQ(x->owner_sets, 1);

    // A value from the patch goes through the parameter into the owner.
    object_attr_setfloat(x, gensym("valueof"), 6.4);
    EXPECT_EQ(x->owner_sets, 2);
    EXPECT_DOUBLE_EQ(x->value, 6.4);
    EXPECT_NEAR(p->parameter_arvoval, 8, 1e-9);
}

}  // namespace
}  // namespace kiv::test
