// Parameter mode of box classes that hold a value, and the mapping mode of top-level patchers.
#include <gtest/gtest.h>

#include "kiv/attrargs.h"
#include "kiv/obex.h"
#include "kiv/params.h"
#include "support/patcher_layer.h"

namespace kiv::test {
namespace {

using kiv::objects::as_method;

// The object header comes first, so a valuebox pointer can be cast to an object pointer and back,
// as the tests do.
struct valuebox {
    object ob;
    t_atom_long value;
    char hasminmax;
};

// Reports success without touching the count or the atoms. What matters to these tests is whether
// the class has the method, not what it returns.
t_kiv_err valuebox_getvalueof(valuebox*, t_atom_long*, atom**)
{
    return 0;
}

t_kiv_err valuebox_setvalueof(valuebox*, t_atom_long, atom*)
{
    return 0;
}

// The program's core interface hands classes to the parameters layer as they register.
class ParameterClasses : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char*) override {}
    // The leading :: picks the global function. Without it the name would resolve to this member,
    // and the call would recurse without end.
    t_kiv_err class_parameter_init(kivclass* c) override { return ::class_parameter_init(c); }
};

class ParameterMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(layer.core, 0);
        // Has to happen before any class_register, because a class gets its parameter switches as
        // it registers.
        kiv::set_core_interface(&core);
        ASSERT_EQ(parameter_init(), 0);
    }
    // The core object is a member of the fixture, so the global pointer to it is dropped before
    // the fixture is destroyed.
    void TearDown() override { kiv::set_core_interface(nullptr); }

    // A box class answering "getvalueof" (and "setvalueof" when asked), with a range attribute
    // when asked.
    kivclass* valueClass(const char* name, bool setter, bool range)
    {
        kivclass* c = class_new(name, as_method(&new_valuebox), nullptr, sizeof(valuebox), nullptr, 0);
        // new_valuebox takes no arguments and finds its class here. Each call overwrites the
        // pointer, so a test makes its object before it registers the next class.
        s_class = c;
        class_addmethod(c, as_method(&valuebox_getvalueof), "getvalueof", atomtype_cant, 0);
        if (setter)
            class_addmethod(c, as_method(&valuebox_setvalueof), "setvalueof", atomtype_cant, 0);
        if (range)
            class_addattr(c, attr_offset_new("##parameter_hasminmax##", gensym("char"), 0, nullptr, nullptr,
                                             offsetof(valuebox, hasminmax)));
        // The value methods and the range attribute are added before this call, since
        // class_parameter_init sees the class as it stands here.
        EXPECT_EQ(class_register(gensym("box"), c), 0);
        return c;
    }
    static void* new_valuebox()
    {
        auto* x = static_cast<valuebox*>(object_alloc(s_class));
        // Set for every object, whether or not its class has the range attribute. What sets
        // "pm_blob" apart is therefore the missing attribute, not a zero in this field.
        x->hasminmax = 1;
        return x;
    }

    PatcherLayer layer;
    ParameterClasses core;
    static inline kivclass* s_class = nullptr;
};

TEST_F(ParameterMode, AClassWithAValueGetsTheSwitchesAndAnObjectWithARangeBecomesAParameter)
{
    struct Case {
        const char* name;
        bool setter;
        bool range;
        bool switches;   // the class has "parameter_enable" and "parameter_mappable"
        bool parameter;  // an object switched on is a usable parameter
    };
    const Case cases[] = {
        {"pm_ranged", true, true, true, true},
        {"pm_blob", true, false, true, false},
        {"pm_getonly", false, true, false, false},
    };
    for (const Case& k : cases) {
        valueClass(k.name, k.setter, k.range);
        auto* x = static_cast<object*>(object_new_typed(gensym("box"), gensym(k.name), 0, nullptr));
        ASSERT_NE(x, nullptr) << k.name;
        EXPECT_EQ(object_attr_get(x, gensym("parameter_enable")) != nullptr, k.switches) << k.name;
        EXPECT_EQ(object_attr_get(x, gensym("parameter_mappable")) != nullptr, k.switches) << k.name;
        EXPECT_FALSE(object_parameter_is_parameter(x)) << k.name;
        // Also runs for "pm_getonly", which has no such attribute; the object must then still be
        // no parameter.
        object_attr_setlong(x, gensym("parameter_enable"), 1);
        EXPECT_EQ(object_parameter_is_parameter(x) != 0, k.parameter) << k.name;
        if (k.switches) {
            EXPECT_EQ(object_attr_getlong(x, gensym("parameter_enable")), 1) << k.name;
            // With a range the type reads 0; without one the object is switched on but has type 3
            // and is not a usable parameter.
            EXPECT_EQ(object_parameter_gettype(x), k.parameter ? 0 : 3) << k.name;
            // Nothing has set this attribute by now, so 1 is what it reads on its own after the
            // switch-on.
            EXPECT_EQ(object_attr_getlong(x, gensym("parameter_mappable")), 1) << k.name;
        }
        object_free(x);
    }
}

TEST_F(ParameterMode, SwitchingOffRetiresTheParameterAndSwitchingOnRevivesIt)
{
    valueClass("pm_switch", true, true);
    auto* x = static_cast<object*>(object_new_typed(gensym("box"), gensym("pm_switch"), 0, nullptr));
    ASSERT_NE(x, nullptr);
    // Off before any switch-on makes nothing.
    object_attr_setlong(x, gensym("parameter_enable"), 0);
    void* record = nullptr;
    // A non-zero result means that no "_parameter" entry is stored on the object yet.
    EXPECT_NE(object_obex_lookup(x, gensym("_parameter"), &record), 0);
    object_attr_setlong(x, gensym("parameter_enable"), 1);
    ASSERT_EQ(object_obex_lookup(x, gensym("_parameter"), &record), 0);
    // Switching off keeps the record in the obex: the next switch-on has to bring back the same
    // pointer, not a second record.
    object_attr_setlong(x, gensym("parameter_enable"), 0);
    EXPECT_FALSE(object_parameter_is_parameter(x));
    EXPECT_EQ(object_attr_getlong(x, gensym("parameter_enable")), 0);
    object_attr_setlong(x, gensym("parameter_enable"), 1);
    void* again = nullptr;
    ASSERT_EQ(object_obex_lookup(x, gensym("_parameter"), &again), 0);
    EXPECT_EQ(again, record);
    EXPECT_TRUE(object_parameter_is_parameter(x));
    // Mappable can be cleared on its own while the parameter stays enabled.
    object_attr_setlong(x, gensym("parameter_mappable"), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("parameter_mappable")), 0);
    object_free(x);
}

TEST_F(ParameterMode, MappingModeBelongsToTheTopLevelPatcher)
{
    ASSERT_EQ(layer.patcher, 0);
    t_jpatcher* top = new_patcher();
    t_jpatcher* sub = new_patcher_in(top);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(sub, nullptr);
    // Joins the flag and the type name so that one comparison covers both, as in "1 key". The type
    // symbol is read without a null check, so the call must fill it even when mapping is off.
    auto type_of = [](t_jpatcher* p) {
        symbol* t = nullptr;
        const t_atom_long on = parameter_map_ismapping(reinterpret_cast<object*>(p), &t);
        return std::to_string(on) + " " + t->name;
    };
    EXPECT_EQ(type_of(top), "0 ");
    // A subpatcher switches its top-level patcher.
    EXPECT_EQ(parameter_map_mappingenabled(reinterpret_cast<object*>(sub), gensym("key"), 1), 0);
    EXPECT_EQ(type_of(top), "1 key");
    EXPECT_EQ(type_of(sub), "1 key");
    EXPECT_EQ(parameter_map_mappingenabled(reinterpret_cast<object*>(top), gensym("midi"), 1), 0);
    EXPECT_EQ(type_of(sub), "1 midi");
    // An unknown type is refused and changes nothing.
    EXPECT_EQ(parameter_map_mappingenabled(reinterpret_cast<object*>(top), gensym("osc"), 1), -1);
    EXPECT_EQ(type_of(top), "1 midi");
    // A missing patcher gives the same -1 as an unknown type.
    EXPECT_EQ(parameter_map_mappingenabled(nullptr, gensym("midi"), 1), -1);
    // Switching off clears the stored type along with the flag, so the state reads as it did at
    // the start.
    EXPECT_EQ(parameter_map_mappingenabled(reinterpret_cast<object*>(top), gensym(""), 0), 0);
    EXPECT_EQ(type_of(top), "0 ");
    // The subpatcher was made inside the top one and is freed first, while its parent still
    // exists.
    object_free(sub);
    object_free(top);
}

}  // namespace
}  // namespace kiv::test
