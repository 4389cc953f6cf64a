// Colour attributes stored through the colour accessors: lists of any length, the integer
// alias, forwarding to styled attributes, and reading back.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/atoms.h"
#include "graphics/color/expect_rgba.h"
#include "kernel/objects/object_test_support.h"
#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/core.h"
#include "kiv/jrgba.h"
#include "kiv/sysmem.h"

namespace {

using kiv::objects::as_method;
using kiv::test::expect_rgba;
using kiv::test::F;
using kiv::test::L;
using kiv::test::sym;

struct painted {
    object ob;
    void* obex;
    t_jrgba color;
    t_jrgba bgcolor;
};

// A class with "color" and "bgcolor" stored by the colour accessors, "rgb" (the integer alias
// of "color", no storage of its own) and "plain" (accessors but no storage).
class ColourAttributes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(kiv_core_init(0), 0); }

    void SetUp() override
    {
        const method get = as_method(&jgraphics_attr_getrgba);
        const method set = as_method(&jgraphics_attr_setrgba);
        c = class_new(kiv::test::unique_name("painted").c_str(), nullptr, nullptr, sizeof(painted), nullptr, 0);
        class_obexoffset_set(c, offsetof(painted, obex));
        class_addattr(c, attr_offset_array_new("color", sym("float64"), 4, 0, get, set, 0, offsetof(painted, color)));
        class_addattr(c, attr_offset_array_new("bgcolor", sym("float64"), 4, 0, get, set, 0,
                                               offsetof(painted, bgcolor)));
        class_addattr(c, attribute_new("rgb", sym("long"), 0, nullptr,
                                       as_method(&jgraphics_attr_setrgb_alias)));
        class_addattr(c, attribute_new("plain", sym("float64"), 0, get, set));
        class_register(sym("nobox"), c);
        x = static_cast<painted*>(object_alloc(c));
        x->color = t_jrgba{9, 9, 9, 9};
        x->bgcolor = t_jrgba{9, 9, 9, 9};
    }
    void TearDown() override { object_free(x); }

    void* attr(const char* name) { return class_attr_get(c, sym(name)); }

    kivclass* c = nullptr;
    painted* x = nullptr;
};

TEST_F(ColourAttributes, ListsOfAnyLengthFillFromTheLeft)
{
    struct Case {
        std::vector<atom> atoms;
        t_jrgba expected;
    };
    const Case cases[] = {
        {{}, {0, 0, 0, 1}},
        {{F(0.2)}, {0.2, 0, 0, 1}},
        {{F(0.2), F(0.4)}, {0.2, 0.4, 0, 1}},
        {{F(0.2), F(0.4), L(1)}, {0.2, 0.4, 1, 1}},
        {{F(0.2), F(0.4), F(0.6), F(0.8), F(0.9)}, {0.2, 0.4, 0.6, 0.8}},
        {{F(1.5), F(-1), F(0), F(2)}, {1.5, -1, 0, 2}},
    };
    for (const Case& k : cases) {
        x->color = t_jrgba{9, 9, 9, 9};
        std::vector<atom> av = k.atoms;
        EXPECT_EQ(jgraphics_attr_setrgba(x, attr("color"), static_cast<t_atom_long>(av.size()), av.data()), 0);
        expect_rgba(x->color, k.expected.red, k.expected.green, k.expected.blue, k.expected.alpha);
    }
    // Through the object's attribute interface as well.
    atom two[2] = {F(0.2), F(0.4)};
    ASSERT_EQ(object_attr_setvalueof(x, sym("bgcolor"), 2, two), 0);
    expect_rgba(x->bgcolor, 0.2, 0.4, 0, 1);
}

// One number is a red component, an integer as well as a float: "bgcolor 0" is black, "1" red.
// The box palette serves only the box's own "color" attribute and the old "color" message.
TEST_F(ColourAttributes, OneNumberIsTheRedComponent)
{
    struct Case {
        atom value;
        t_jrgba expected;
    };
    const Case cases[] = {
        {L(0), {0, 0, 0, 1}},
        {L(1), {1, 0, 0, 1}},
        {L(15), {15, 0, 0, 1}},
        {L(-3), {-3, 0, 0, 1}},
        {F(1), {1, 0, 0, 1}},
        {F(0.2), {0.2, 0, 0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(atom_gettype(&k.value) == atomtype_long ? std::to_string(atom_getlong(&k.value))
                                                             : std::to_string(atom_getfloat(&k.value)));
        x->color = t_jrgba{9, 9, 9, 9};
        atom av = k.value;
        EXPECT_EQ(jgraphics_attr_setrgba(x, attr("color"), 1, &av), 0);
        expect_rgba(x->color, k.expected.red, k.expected.green, k.expected.blue, k.expected.alpha);
        // Through the object's attribute interface, as a message "bgcolor 0" sets it.
        x->bgcolor = t_jrgba{9, 9, 9, 9};
        ASSERT_EQ(object_attr_setvalueof(x, sym("bgcolor"), 1, &av), 0);
        expect_rgba(x->bgcolor, k.expected.red, k.expected.green, k.expected.blue, k.expected.alpha);
    }
    // Two or more integers are components too.
    atom three[3] = {L(1), L(0), L(1)};
    EXPECT_EQ(jgraphics_attr_setrgba(x, attr("color"), 3, three), 0);
    expect_rgba(x->color, 1, 0, 1, 1);
}

TEST_F(ColourAttributes, ReadingGivesFourFloats)
{
    x->color = t_jrgba{0.1, 0.2, 0.3, 0.4};
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(jgraphics_attr_getrgba(x, attr("color"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(atom_gettype(av + i), atomtype_float);
        EXPECT_DOUBLE_EQ(atom_getfloat(av + i), 0.1 * (i + 1));
    }
    sysmem_freeptr(av);

    atom mine[4] = {};
    atom* into = mine;
    ac = 4;
    ASSERT_EQ(jgraphics_attr_getrgba(x, attr("color"), &ac, &into), 0);
    EXPECT_EQ(into, mine);
    EXPECT_DOUBLE_EQ(atom_getfloat(mine + 3), 0.4);
}

TEST_F(ColourAttributes, ReadingRefusesWhatCannotHoldOrReachTheValue)
{
    // A caller's array of two atoms is left as it is (nothing is written past it).
    atom small[3] = {L(7), L(7), L(7)};
    atom* into = small;
    t_atom_long ac = 2;
    EXPECT_NE(jgraphics_attr_getrgba(x, attr("color"), &ac, &into), 0);
    EXPECT_EQ(ac, 2);
    for (const atom& a : small)
        EXPECT_EQ(atom_getlong(&a), 7);

    ac = 0;
    atom* av = nullptr;
    EXPECT_EQ(jgraphics_attr_getrgba(x, attr("plain"), &ac, &av), -1);
    EXPECT_EQ(av, nullptr);
    EXPECT_EQ(jgraphics_attr_getrgba(nullptr, attr("color"), &ac, &av), -1);

    // Setting without storage changes nothing and is no error.
    atom one = F(0.5);
    EXPECT_EQ(jgraphics_attr_setrgba(x, attr("plain"), 1, &one), 0);
    EXPECT_EQ(jgraphics_attr_setrgba(nullptr, attr("color"), 1, &one), 0);
    expect_rgba(x->color, 9, 9, 9, 9);
}

TEST_F(ColourAttributes, IntegerAliasScalesAndLimits)
{
    struct Case {
        std::vector<atom> atoms;
        t_jrgba expected;
    };
    const Case cases[] = {
        {{L(255), L(0)}, {1, 0, 0, 1}},
        {{L(51), L(102), L(153), L(7)}, {0.2, 0.4, 0.6, 1}},
        {{L(300), L(-5), F(127.9)}, {1, 0, 127 / 255.0, 1}},
        {{}, {0, 0, 0, 1}},
    };
    // Without "stylealias" the values go to the alias attribute's own storage.
    for (const Case& k : cases) {
        x->color = t_jrgba{9, 9, 9, 9};
        std::vector<atom> av = k.atoms;
        void* color_attr = attr("color");
        EXPECT_EQ(jgraphics_attr_setrgb_alias(x, color_attr, static_cast<t_atom_long>(av.size()), av.data()), 0);
        expect_rgba(x->color, k.expected.red, k.expected.green, k.expected.blue, k.expected.alpha);
    }
}

TEST_F(ColourAttributes, IntegerAliasSetsTheAttributeNamedByStyleAlias)
{
    atom av[2] = {L(255), L(0)};
    // "rgb" has no storage: only the named attribute can receive the colour.
    EXPECT_EQ(object_attr_setvalueof(x, sym("rgb"), 2, av), 0);
    expect_rgba(x->color, 9, 9, 9, 9);
    ASSERT_EQ(class_attr_addattr_parse(c, "rgb", "stylealias", sym("symbol"), 0, "color"), 0);
    EXPECT_EQ(object_attr_setvalueof(x, sym("rgb"), 2, av), 0);
    expect_rgba(x->color, 1, 0, 0, 1);

    // The placeholder name "attrname" names nothing.
    x->color = t_jrgba{9, 9, 9, 9};
    atom placeholder = kiv::test::S("attrname");
    ASSERT_EQ(class_attr_attr_setvalueof(c, sym("rgb"), sym("stylealias"), 1, &placeholder), 0);
    EXPECT_EQ(object_attr_setvalueof(x, sym("rgb"), 2, av), 0);
    expect_rgba(x->color, 9, 9, 9, 9);
}

TEST_F(ColourAttributes, AliasOfAStyledAttributeForwardsTheValue)
{
    ASSERT_EQ(class_attr_addattr_parse(c, "color", "alias", sym("symbol"), 0, "bgcolor"), 0);
    atom av[3] = {F(0.1), F(0.2), F(0.3)};
    // The named attribute is not styled: the value stays with "color".
    EXPECT_EQ(jgraphics_attr_setrgba(x, attr("color"), 3, av), 0);
    expect_rgba(x->color, 0.1, 0.2, 0.3, 1);
    expect_rgba(x->bgcolor, 9, 9, 9, 9);

    ASSERT_EQ(class_attr_addattr_parse(c, "bgcolor", "style", sym("symbol"), 0, "rgba"), 0);
    x->color = t_jrgba{9, 9, 9, 9};
    EXPECT_EQ(jgraphics_attr_setrgba(x, attr("color"), 3, av), 0);
    expect_rgba(x->bgcolor, 0.1, 0.2, 0.3, 1);
    expect_rgba(x->color, 9, 9, 9, 9);
}

}  // namespace
