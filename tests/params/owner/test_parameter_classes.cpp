// A class takes part in the parameter system: support given at registration, its range
// described by class_parameter_mappable, and messages routed through parameter mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jdefaults.h"
#include "owner_fixture.h"

namespace kiv::test {
namespace {

using kiv::objects::as_method;

// A box class answering both value methods gains the two switches and the hidden twins; one
// answering only "getvalueof" gains nothing.
TEST_F(OwnerTest, RegistrationGivesAValueClassItsSwitches)
{
    const struct {
        const char* name;
        bool setter;
        bool support;
    } cases[] = {{"pc_both", true, true}, {"pc_getonly", false, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        kivclass* c = value_class(k.name, k.setter);
        EXPECT_EQ((c->flags & CLASS_FLAG_PARAMETER) != 0, k.support);
        pbox* x = make(k.name);
        ASSERT_NE(x, nullptr);
        for (const char* name : {"parameter_enable", "parameter_mappable", "_parameter_steps", "_parameter_longname"})
            EXPECT_EQ(object_attr_get(x, gensym(name)) != nullptr, k.support) << name;
        if (!k.support)
            continue;
        const struct {
            const char* attr;
            const char* label;
            t_atom_long order;
        } looks[] = {{"parameter_enable", "Parameter Mode Enable", 5}, {"parameter_mappable", "Visible to Mapping", 10}};
        for (const auto& l : looks) {
            SCOPED_TRACE(l.attr);
            EXPECT_EQ(object_attr_attr_getsym(x, gensym(l.attr), gensym("label")), gensym(l.label));
            EXPECT_EQ(object_attr_attr_getlong(x, gensym(l.attr), gensym("order")), l.order);
            EXPECT_EQ(object_attr_attr_getlong(x, gensym(l.attr), gensym("save")), 1);
        }
        EXPECT_EQ(object_attr_getlong(x, gensym("parameter_mappable")), 1);
        // Hidden until parameter mode shows them.
        EXPECT_EQ(object_attr_getinvisible(x, gensym("_parameter_steps")), 1);
    }
}

// What an object of a class with parameter support writes into its saved box outside
// parameter mode: nothing of the hidden twins or the annotation name; in parameter mode, the
// switch and the parameter's settings (empty texts, their default, left out).
TEST_F(OwnerTest, OutsideParameterModeTheTwinsAreNotSaved)
{
    value_class("pc_saved");
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        pbox* x = on ? enabled("pc_saved") : make("pc_saved");
        ASSERT_NE(x, nullptr);
        t_dictionary* d = dictionary_new();
        object_appendobjectattributes(x, d, gensym("save"), 0, gensym("saved_object_attributes"));
        object_append_saved_attr_attributes(x, d);
        t_dictionary* saved = nullptr;
        object* held = nullptr;
        if (dictionary_getdictionary(d, gensym("saved_object_attributes"), &held) == 0)
            saved = reinterpret_cast<t_dictionary*>(held);
        std::vector<std::string> keys;
        long n = 0;
        symbol** names = nullptr;
        if (saved && dictionary_getkeys_ordered(saved, &n, &names) == 0) {
            for (long i = 0; i < n; ++i)
                keys.push_back(names[i]->name);
            dictionary_freekeys(saved, n, names);
        }
        for (const std::string& key : keys)
            EXPECT_TRUE(key == "parameter_enable" || key == "parameter_mappable") << key;
        t_atom_long enable = 0;
        EXPECT_EQ(saved && dictionary_getlong(saved, gensym("parameter_enable"), &enable) == 0 && enable == 1, on);
        // In parameter mode the parameter's settings are saved, as those of "valueof".
        object* attr_attrs = nullptr;
        EXPECT_EQ(dictionary_getdictionary(d, gensym("saved_attribute_attributes"), &attr_attrs) == 0, on);
        if (attr_attrs) {
            auto* settings = reinterpret_cast<t_dictionary*>(attr_attrs);
            EXPECT_EQ(dictionary_getentrycount(settings), 1);
            object* held_settings = nullptr;
            ASSERT_EQ(dictionary_getdictionary(settings, gensym("valueof"), &held_settings), 0);
            auto* valueof = reinterpret_cast<t_dictionary*>(held_settings);
            EXPECT_TRUE(dictionary_hasentry(valueof, gensym("parameter_type")));
            for (const char* empty : {"parameter_units", "parameter_info", "parameter_annotation_name"})
                EXPECT_FALSE(dictionary_hasentry(valueof, gensym(empty))) << empty;
        }
        object_free(d);
    }
}

// The kind of range gives new parameters their type, range and items, and the range attribute
// is read-only for the fixed kinds.
TEST_F(OwnerTest, TheKindOfRangeGivesTypeRangeAndItems)
{
    const struct {
        const char* name;
        t_atom_long kind;
        t_atom_long type;
        const char* range;
        t_atom_long readonly;
    } cases[] = {
        {"pc_zeroone", 1, 2, "0 1", 1},
        {"pc_offon", 2, 2, "off on", 1},
        {"pc_midi", 4, 1, "0 127", 1},
        {"pc_byte", 5, 1, "0 255", 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        t_param_mappable_info info{};
        info.flags = k.kind;
        ranged_class(k.name, info);
        pbox* x = enabled(k.name);
        ASSERT_NE(x, nullptr);
        ASSERT_NE(param(x), nullptr);
        EXPECT_EQ(object_parameter_gettype(&x->ob), k.type);
        EXPECT_EQ(text_of(param(x), "parameter_range"), k.range);
        EXPECT_EQ(object_attr_attr_getlong(x, gensym("##parameter_minmax##"), gensym("readonly")), k.readonly);
        EXPECT_EQ(object_attr_getlong(x, gensym("##parameter_hasminmax##")), 1);
    }
}

// With the owner's minimum and maximum attributes as the source, a new parameter range is
// written to them unless the range is read-only, when the owner's range stays; the owner's
// maximum set directly reaches the parameter.
TEST_F(OwnerTest, TheOwnersRangeAttributesFollowTheParameterRange)
{
    const struct {
        const char* name;
        t_atom_long readonly;
        const char* range;  // after setting 10 20
        double low;
        double high;
    } cases[] = {{"pc_open", 0, "10 20", 10, 20}, {"pc_fixed", 1, "0 5", 0, 5}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        t_param_mappable_info info{};
        info.flags = 6;
        info.source = 1;
        info.first = gensym("low");
        info.second = gensym("high");
        info.third = reinterpret_cast<void*>(k.readonly);
        ranged_class(k.name, info);
        pbox* x = enabled(k.name, 0, 5);
        ASSERT_NE(param(x), nullptr);
        EXPECT_EQ(object_parameter_gettype(&x->ob), 1);
        EXPECT_EQ(text_of(param(x), "parameter_range"), "0 5");
        set_text(param(x), "parameter_range", "10 20");
        EXPECT_EQ(text_of(param(x), "parameter_range"), k.range);
        EXPECT_DOUBLE_EQ(x->low, k.low);
        EXPECT_DOUBLE_EQ(x->high, k.high);
        object_attr_setfloat(x, gensym("high"), 30);
        EXPECT_DOUBLE_EQ(param(x)->parameter_mmax, 30);
    }
}

// A box entry's saved attribute-attributes cannot put a number where the class keeps its
// range functions: the class's own functions still answer.
TEST_F(OwnerTest, SavedAttributeAttributesCannotReplaceTheRangeFunctions)
{
    t_param_mappable_info overrides{};
    overrides.flags = 6;
    overrides.source = 1;
    overrides.first = gensym("low");
    overrides.second = gensym("high");
    float_class("pc_fn_getter");
    ranged_class("pc_fn_override", overrides);
    const struct {
        const char* name;
        const char* attr;
        const char* attrattr;
        const char* saved;  // the entry's value, as text
    } cases[] = {
        {"pc_fn_getter", "##parameter_minmax##", "getter", "4660"},
        {"pc_fn_getter", "##parameter_minmax##", "setter", "4660"},
        {"pc_fn_getter", "##parameter_hasminmax##", "getter", "4660"},
        {"pc_fn_getter", "##parameter_hasminmax##", "setter", "4660"},
        {"pc_fn_override", "##parameter_minmax##", "override_minimum", "low 4660"},
        {"pc_fn_override", "##parameter_minmax##", "override_maximum", "high 4660"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + k.attr + " " + k.attrattr);
        pbox* x = enabled(k.name, 1, 4);
        ASSERT_NE(param(x), nullptr);
        t_dictionary* entry = dictionary_new();
        t_dictionary* saved = dictionary_new();
        t_dictionary* attrattrs = dictionary_new();
        long ac = 0;
        atom* av = nullptr;
        ASSERT_EQ(atom_setparse(&ac, &av, k.saved), 0);
        dictionary_appendatoms(attrattrs, gensym(k.attrattr), ac, av);
        sysmem_freeptr(av);
        dictionary_appenddictionary(saved, gensym(k.attr), reinterpret_cast<object*>(attrattrs));
        dictionary_appenddictionary(entry, gensym("saved_attribute_attributes"), reinterpret_cast<object*>(saved));
        object_process_saved_attr_attributes(x, entry);
        object_free(entry);

        set_text(x, "##parameter_minmax##", "2 3");
        object_attr_setlong(x, gensym("##parameter_hasminmax##"), 1);
        object_attr_setfloat(x, gensym("low"), 2);
        object_attr_setfloat(x, gensym("high"), 3);
        EXPECT_DOUBLE_EQ(x->low, 2);
        EXPECT_DOUBLE_EQ(x->high, 3);
        EXPECT_EQ(text_of(x, "##parameter_minmax##"), "2. 3.");
        EXPECT_EQ(object_attr_getlong(x, gensym("##parameter_hasminmax##")), 1);
    }
}

// Class defaults are written and read by info index.
TEST_F(OwnerTest, ClassDefaultsByInfoIndex)
{
    kivclass* c = value_class("pc_defaults");
    atom three;
    atom_setlong(&three, 3);
    EXPECT_EQ(class_parameter_setinfo(c, 17, 1, &three), 0);  // parameter_steps
    EXPECT_EQ(class_parameter_setinfo(c, 19, 1, &three), -1);
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(class_parameter_getinfo(c, 17, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 3);
    sysmem_freeptr(av);
    // A new parameter takes it.
    pbox* x = enabled("pc_defaults");
    ASSERT_NE(param(x), nullptr);
    EXPECT_EQ(param(x)->parameter_steps, 3);
}

void send_float(pbox* x, double f)
{
    atom a;
    atom_setfloat(&a, f);
    object_method_typed(x, gensym("float"), 1, &a, nullptr);
}

// What the routed methods saw, in order.
std::vector<std::string>& routed_log()
{
    static std::vector<std::string> log;
    return log;
}

double pre_double(pbox*, double f)
{
    routed_log().push_back("pre " + std::to_string(f));
    return f * 2;
}

void real_float(pbox* x, double f)
{
    routed_log().push_back("real " + std::to_string(f));
    x->value = f;
}

void real_list(pbox*, symbol* s, t_atom_long ac, atom*)
{
    routed_log().push_back(std::string("real ") + s->name + " " + std::to_string(ac));
}

void real_bang(pbox*)
{
    routed_log().push_back("bang");
}

void routes_common(kivclass* c)
{
    class_parameter_addmethod(c, as_method(&real_list), "list", 0, atomtype_gimme, 0);
    class_parameter_addmethod(c, as_method(&real_bang), "bang", 0, 0);
}

void routes_with_pre(kivclass* c)
{
    class_parameter_addmethod(c, as_method(&real_float), "float", 1, as_method(&pre_double), atomtype_float, 0);
    routes_common(c);
}

void routes_plain(kivclass* c)
{
    class_parameter_addmethod(c, as_method(&real_float), "float", 0, atomtype_float, 0);
    routes_common(c);
}

// Routed messages reach the class's method; in parameter mode the pre function changes the
// value first and, without a post function, "valueof" takes it; a plain method is not routed.
TEST_F(OwnerTest, RoutedMethodsRunAroundTheClasssOwn)
{
    const struct {
        const char* name;
        bool with_pre;
        bool on;
        std::vector<std::string> seen;
        double value;  // the owner's after a float 1.5
    } cases[] = {
        {"pc_route_off", true, false, {"real 1.500000"}, 1.5},
        {"pc_route_plain", false, true, {"real 1.500000"}, 1.5},
        {"pc_route_pre", true, true, {"pre 1.500000", "real 3.000000"}, 3.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        kivclass* c = value_class(k.name, true, k.with_pre ? &routes_with_pre : &routes_plain);
        pbox* x = k.on ? enabled(k.name, 0, 10) : make(k.name, 0, 10);
        ASSERT_NE(x, nullptr);
        routed_log().clear();
        send_float(x, 1.5);
        EXPECT_EQ(routed_log(), k.seen);
        EXPECT_DOUBLE_EQ(x->value, k.value);
        routed_log().clear();
        object_method(x, gensym("bang"));
        EXPECT_EQ(routed_log(), std::vector<std::string>{"bang"});
        // A selector without a routed method of its own falls back to "anything", else none.
        method real = nullptr;
        method pre = nullptr;
        method post = nullptr;
        parameter_get_methods(c, gensym("float"), 1, &real, &pre, &post);
        EXPECT_EQ(real, as_method(&real_float));
        EXPECT_EQ(pre != nullptr, k.with_pre);
        parameter_get_methods(c, gensym("nothing"), 1, &real, &pre, &post);
        EXPECT_EQ(real, nullptr);
    }
    kivclass* c = value_class("pc_route_direct", true, [](kivclass* k) {
        class_parameter_addmethod(k, as_method(&real_float), "float", 0x8000, atomtype_float, 0);
    });
    pbox* x = enabled("pc_route_direct", 0, 10);
    routed_log().clear();
    send_float(x, 1.5);
    EXPECT_EQ(routed_log(), std::vector<std::string>{"real 1.500000"});
    method real = nullptr;
    parameter_get_methods(c, gensym("float"), 1, &real, nullptr, nullptr);
    EXPECT_EQ(real, nullptr);
}


// A float reaching a class without a pre function of its own goes unchanged to the class's
// method and then, in parameter mode, into "valueof": the owner's setter takes it and the
// Float parameter over the owner's range holds it.
TEST_F(OwnerTest, ARoutedFloatThenSetsTheParameterValue)
{
    const struct {
        const char* name;
        bool on;
        long owner_sets;
    } cases[] = {{"pc_float_off", false, 0}, {"pc_float_on", true, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        float_class(k.name, &routes_plain);
        pbox* x = k.on ? enabled(k.name, 0, 10) : make(k.name, 0, 10);
        ASSERT_NE(x, nullptr);
        if (k.on) {
            ASSERT_NE(param(x), nullptr);
            EXPECT_EQ(param(x)->parameter_type, kiv::params::kParamFloat);
        }
        routed_log().clear();
        send_float(x, 2.5);
        EXPECT_EQ(routed_log(), std::vector<std::string>{"real 2.500000"});
        EXPECT_DOUBLE_EQ(x->value, 2.5);
        EXPECT_EQ(x->owner_sets, k.owner_sets);
        if (k.on) {
            EXPECT_DOUBLE_EQ(param(x)->parameter_automation_value, 2.5);
        }
    }
}

}  // namespace
}  // namespace kiv::test
