// The "valueof" attribute of a parameter box and its attribute-attributes: the type and its
// switch, the initial value, the box path, and the hidden "_parameter_" twins on the class.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "accessors/attr_param.h"
#include "param_fixture.h"

namespace kiv::test {
namespace {

using kiv::params::attr_param_new;

// A value box whose "valueof" attribute is an "attr_param" of its own, on a class with the
// dummy attributes.
void* abox_new(symbol* s, t_atom_long argc, atom* argv)
{
    using kiv::objects::as_method;
    auto x = static_cast<vbox*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    object_addattr(x, attr_param_new(reinterpret_cast<object*>(x), "valueof", sym("float64"), 0,
                                     as_method(&vbox_valueof_get), as_method(&vbox_valueof_set)));
    jbox_ready(&x->b);
    return x;
}

kivclass* abox_class()
{
    using kiv::objects::as_method;
    if (kivclass* c = class_findbyname(sym("box"), sym("abox")))
        return c;
    kivclass* c = class_new("abox", as_method(&abox_new), as_method(&vbox_free), sizeof(vbox), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(&vbox_getvalueof), "getvalueof", atomtype_cant, 0);
    class_addmethod(c, as_method(&vbox_setvalueof), "setvalueof", atomtype_cant, 0);
    EXPECT_EQ(class_parameter_dummy_attr_init(c), 0);
    class_register(sym("box"), c);
    return c;
}

class AttrParam : public ParamObjectTest {
protected:
    void SetUp() override
    {
        ParamObjectTest::SetUp();
        abox_class();
    }
    vbox* abox(const char* id = nullptr, t_jpatcher* in = nullptr) { return box(id, in, "abox"); }
    static object* valueof(void* owner) { return static_cast<object*>(object_attr_get(owner, sym("valueof"))); }
};

TEST_F(AttrParam, TheDummyAttributesAreTheSavedAndShownOnes)
{
    vbox* b = abox();
    ASSERT_NE(b, nullptr);
    t_atom_long n = 0;
    symbol** names = nullptr;
    ASSERT_EQ(object_attr_getnames(b, &n, &names), 0);
    std::vector<std::string> dummies;
    for (t_atom_long i = 0; i < n; ++i)
        if (std::string(names[i]->name).rfind("_parameter_", 0) == 0)
            dummies.push_back(names[i]->name);
    sysmem_freeptr(names);
    std::sort(dummies.begin(), dummies.end());
    std::vector<std::string> expected = {
        "_parameter_order",     "_parameter_linknames",     "_parameter_longname", "_parameter_shortname",
        "_parameter_type",      "_parameter_range",         "_parameter_enum_icons", "_parameter_modmode",
        "_parameter_modrange",  "_parameter_initial_enable", "_parameter_initial", "_parameter_unitstyle",
        "_parameter_units",     "_parameter_exponent",      "_parameter_steps",    "_parameter_speedlim",
        "_parameter_defer",     "_parameter_invisible",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dummies, expected);
    // Hidden, never saved, and in the menu of the attribute-attribute they mirror.
    EXPECT_EQ(object_attr_attr_getlong(b, sym("_parameter_type"), sym("invisible")), 1);
    EXPECT_EQ(object_attr_attr_get(b, sym("_parameter_type"), sym("save")), nullptr);
    EXPECT_EQ(object_attr_attr_getsym(b, sym("annotation_name"), sym("label")), sym("Info View Title"));
    // A dummy reads and writes the "valueof" attribute-attribute of its name.
    object_attr_setlong(b, sym("_parameter_steps"), 5);
    EXPECT_EQ(param(b)->parameter_steps, 5);
    EXPECT_EQ(object_attr_getlong(b, sym("_parameter_steps")), 5);
}

// The type changes only as its switch allows: Float, Int and Enum with switch 1 or 2, Blob and
// File only with 2.
TEST_F(AttrParam, TheTypeFollowsItsSwitch)
{
    const struct {
        t_atom_long enable;
        t_atom_long type;
        t_atom_long result;
    } cases[] = {
        {2, 3, 3}, {2, 1, 1}, {1, 2, 2}, {1, 3, 0}, {1, 4, 0}, {0, 1, 0}, {3, 1, 0}, {3, 3, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.enable) + " " + std::to_string(k.type));
        vbox* b = abox();
        ASSERT_NE(b, nullptr);
        t_param_object* x = param(b);
        object_attr_setlong(x, sym("parameter_type"), 0);
        object_attr_setlong(valueof(b), sym("parameter_type_enable"), k.enable);
        object_attr_setlong(valueof(b), sym("parameter_type"), k.type);
        EXPECT_EQ(x->parameter_type, k.result);
        EXPECT_EQ(object_attr_getlong(valueof(b), sym("parameter_type")), k.result);
    }
}

TEST_F(AttrParam, TheTypeSwitchShowsAndOffersTheTypes)
{
    vbox* b = abox();
    ASSERT_NE(b, nullptr);
    object* v = valueof(b);
    object_attr_setlong(v, sym("parameter_type_enable"), 1);
    EXPECT_EQ(object_attr_getinvisible(b, sym("_parameter_type")), 0);
    EXPECT_EQ(object_attr_getdisabled(b, sym("_parameter_type")), 0);
    object_attr_setlong(v, sym("parameter_type_enable"), 5);
    EXPECT_EQ(param(b)->parameter_type_enable, 3);
    EXPECT_EQ(object_attr_getlong(v, sym("parameter_type_enable")), 3);
    EXPECT_EQ(object_attr_getinvisible(b, sym("_parameter_type")), 1);
    EXPECT_EQ(object_attr_getdisabled(b, sym("_parameter_type")), 1);
    long n = 0;
    atom* items = nullptr;
    ASSERT_EQ(object_attr_attr_getvalueof(b, sym("_parameter_type"), sym("enumvals"), &n, &items), 0);
    std::vector<std::string> offered;
    for (long i = 0; i < n; ++i)
        offered.push_back(atom_getsym(items + i)->name);
    sysmem_freeptr(items);
    EXPECT_EQ(offered, (std::vector<std::string>{"Float", "Int", "Enum", "Blob"}));
}

TEST_F(AttrParam, AnInitialValueSwitchesItsUseOnAndNoneOff)
{
    vbox* b = abox();
    ASSERT_NE(b, nullptr);
    t_param_object* x = param(b);
    object* v = valueof(b);
    atom five;
    atom_setlong(&five, 5);
    ASSERT_EQ(x->parameter_initial_enable, 0);
    object_attr_setvalueof(v, sym("parameter_initial"), 1, &five);
    EXPECT_EQ(x->parameter_initial_enable, 1);
    EXPECT_EQ(text_of(v, "parameter_initial"), "5");
    object_attr_setvalueof(v, sym("parameter_initial"), 0, nullptr);
    EXPECT_EQ(x->parameter_initial_enable, 0);
}

// The path names the boxes from the outermost subpatcher box in; a box without an id ends it.
TEST_F(AttrParam, ThePathNamesTheEnclosingBoxes)
{
    vbox* c = box("C");
    t_jpatcher* outer = new_patcher_in(p);
    outer->box = reinterpret_cast<object*>(c);
    vbox* a = box("A", outer);
    t_jpatcher* inner = new_patcher_in(outer);
    inner->box = reinterpret_cast<object*>(a);
    vbox* b = abox("B", inner);
    ASSERT_TRUE(c && a && b);
    EXPECT_EQ(text_of(valueof(b), "parameter_path"), "C::A::B");

    // A box whose id has been taken away.
    vbox* unnamed = box(nullptr, outer);
    ASSERT_NE(unnamed, nullptr);
    unnamed->b.b_id = sym("");
    t_jpatcher* lost = new_patcher_in(outer);
    lost->box = reinterpret_cast<object*>(unnamed);
    vbox* d = abox("D", lost);
    ASSERT_TRUE(unnamed && d);
    core.lines.clear();
    EXPECT_EQ(text_of(valueof(d), "parameter_path"), "D");
    EXPECT_TRUE(core.posted("error constructing path for parameter object"));

    lost->box = nullptr;
    inner->box = nullptr;
    outer->box = nullptr;
    object_free(lost);
    object_free(inner);
    object_free(outer);
}

struct plug_device {
    object ob;
};

// A user's change through a dummy marks an automated parameter of a device in the host
// sequencer dirty; a parameter without an index, or a device of another kind, stays clean.
TEST_F(AttrParam, AChangeInTheHostMarksTheParameterDirty)
{
    const struct {
        const char* device;  // the plug device's class; null: none
        t_atom_long index;
        char dirty;
    } cases[] = {
        {"jqv_device", 0, 1}, {"arvoowner", 3, 1}, {"jqv_device", -1, 0}, {"kivtilde_plugdevice", 0, 0}, {nullptr, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.device ? k.device : "none") + " " + std::to_string(k.index));
        t_jpatcher* device_patcher = new_patcher();
        object* device = nullptr;
        bool registered = false;
        if (k.device) {
            kivclass* c = class_findbyname(sym("nobox"), sym(k.device));
            if (!c) {
                c = class_new(k.device, nullptr, nullptr, sizeof(plug_device), nullptr, 0);
                class_register(sym("nobox"), c);
                registered = true;
            }
            device = static_cast<object*>(object_alloc(c));
            object_obex_storeflags(device_patcher, sym("##plugdevice##"), device, 2);
        }
        vbox* b = abox(nullptr, device_patcher);
        ASSERT_NE(b, nullptr);
        t_param_object* x = param(b);
        x->parameter_index = k.index;
        object_attr_setlong(b, sym("_parameter_steps"), 5);
        EXPECT_EQ(x->parameter_steps, 5);
        EXPECT_EQ(x->parameter_dirty, k.dirty);
        object_free(device_patcher);
        if (device)
            object_free(device);
        // The name is free again for other cases' devices.
        if (registered)
            forget_class("nobox", k.device);
    }
}

}  // namespace
}  // namespace kiv::test
