// A fill attribute that follows a named colour: going back to the regular colour keeps the
// fill's description and brings back the gradient it had.
#include <gtest/gtest.h>

#include "kiv/jstylefill.h"
#include "styles/dynamiccolors/dynamic_fixture.h"

namespace kiv::test {
namespace {

// "tgrad": "bgfillcolor" is a fill that follows "tbg" ("tfill": a fill that follows nothing
// until told).
void gradient_class(const char* name = "tgrad", const char* follows = "tbg")
{
    using kiv::objects::as_method;
    kivclass* c = class_new(name, as_method(&tdyn_new), as_method(&tdyn_free), sizeof(tdyn), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, 0);
    class_addattr(c, attr_offset_array_new("bgfillcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           static_cast<t_atom_long>(offsetof(tdyn, bgfillcolor))));
    class_attr_addattr_parse(c, "bgfillcolor", "style", gensym("symbol"), 0, "rgba");
    class_attr_setstyle(c, "bgfillcolor");
    class_attr_setfill(c, "bgfillcolor", 1);
    class_attr_addattr_parse(c, "bgfillcolor", "dynamiccolor_default", gensym("symbol"), 0, follows);
    class_attr_dynamiccolor_init(c, gensym("bgfillcolor"), 0);
    class_register(gensym("box"), c);
}

t_fillspec fill_of(void* b)
{
    t_fillspec fs{};
    EXPECT_EQ(object_attr_getfillspec(b, gensym("bgfillcolor"), &fs), 0);
    return fs;
}

TEST_F(DynamicColours, FillThatStopsFollowingKeepsItsGradient)
{
    gradient_class();
    void* b = box("{}", "tgrad");
    t_dictionary* gradient = dictionary_fromjson(R"({"type": "gradient", "color1": [1.0, 1.0, 0.0, 1.0],)"
                                                 R"( "color2": [0.0, 0.0, 1.0, 1.0], "color": [0.0, 0.0, 1.0, 1.0],)"
                                                 R"( "angle": 90.0, "proportion": 0.5})");
    atom g;
    atom_setobj(&g, gradient);
    object_attr_setvalueof(b, gensym("bgfillcolor"), 1, &g);
    object_free(gradient);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(fill_of(b).type, 1);
    symbol* fill = gensym("bgfillcolor");

    // The gradient is the box's own; then the fill follows a colour.
    ASSERT_EQ(object_attr_dynamiccolor_seton(b, fill, 0), 0);
    ASSERT_EQ(object_attr_dynamiccolor_setname(b, fill, gensym("tother")), 0);
    ASSERT_EQ(object_attr_dynamiccolor_seton(b, fill, 1), 0);
    ASSERT_EQ(object_attr_dynamiccolor_apply(b, fill), 0);
    // Following the colour, the fill shows it as one colour.
    object_attr_setvalueof(b, fill, 4, numbers(as_colour(kOther)).data());

    std::vector<atom> red = numbers({1, 0, 0, 1});
    ASSERT_EQ(object_attr_dynamiccolor_setregular(b, fill, 4, red.data()), 0);
    ASSERT_EQ(object_attr_dynamiccolor_seton(b, fill, 0), 0);
    ASSERT_EQ(object_attr_dynamiccolor_apply(b, fill), 0);
    const t_fillspec back = fill_of(b);
    EXPECT_EQ(back.type, 1);
    EXPECT_EQ(as_colour(back.color), (Colour{1, 0, 0, 1}));
    EXPECT_DOUBLE_EQ(back.angle, 90);
    EXPECT_EQ(as_colour(back.color1), (Colour{1, 1, 0, 1}));
    object_free(b);
}

// A fill written as the extended value is the box's own fill and stops following.
TEST_F(DynamicColours, FillWrittenAsExtendedValueStopsFollowing)
{
    gradient_class();
    void* b = box("{}", "tgrad");
    ASSERT_NE(b, nullptr);
    symbol* fill = gensym("bgfillcolor");
    ASSERT_EQ(object_attr_dynamiccolor_geton(b, fill), 1);
    t_dictionary* gradient = dictionary_fromjson(R"({"type": "gradient", "color1": [1.0, 1.0, 0.0, 1.0],)"
                                                 R"( "color2": [0.0, 1.0, 0.0, 1.0], "color": [0.0, 1.0, 0.0, 1.0]})");
    atom g;
    atom_setobj(&g, gradient);
    EXPECT_EQ(object_attr_setvalueof_ext(b, fill, 1, &g), 0);
    object_free(gradient);
    EXPECT_EQ(object_attr_dynamiccolor_geton(b, fill), 0);
    EXPECT_EQ(as_colour(object_attr_dynamiccolor_getregularrgba(b, fill)), (Colour{0, 1, 0, 1}));
    const t_fillspec now = fill_of(b);
    EXPECT_EQ(now.type, 1);
    EXPECT_EQ(as_colour(now.color1), (Colour{1, 1, 0, 1}));
    object_free(b);
}

// A loaded fill that does not follow its colour: a solid one gives the regular colour the box
// returns to; a gradient stays the box's own.
TEST_F(DynamicColours, LoadedOwnFillGivesTheRegularColour)
{
    gradient_class();
    gradient_class("tfill", "");
    struct Case {
        const char* name;
        const char* cls;
        std::string json;
        bool follows;
        Colour regular;
        char filltype;
    };
    const std::string solid = R"("bgfillcolor_type": "color", "bgfillcolor_color": [1.0, 0.0, 0.0, 1.0])";
    const std::string gradient = R"("bgfillcolor_type": "gradient", "bgfillcolor_color1": [1.0, 1.0, 0.0, 1.0],)"
                                 R"( "bgfillcolor_color2": [0.0, 0.0, 1.0, 1.0], "bgfillcolor_color": [1.0, 0.0, 0.0, 1.0])";
    const std::string unnamed = R"("saved_attribute_attributes": {"bgfillcolor": {"expression": ""}}, )";
    const Case cases[] = {
        {"older gradient entry, own colour", "tgrad", R"({"proportion": 0.5, )" + solid + "}", false, {1, 0, 0, 1}, 0},
        {"older gradient entry, own gradient", "tgrad", R"({"grad1": [1, 0, 0, 1], )" + gradient + "}", false,
         as_colour(kBg), 1},
        {"no colour to follow, own colour", "tfill", "{" + unnamed + solid + "}", false, {1, 0, 0, 1}, 0},
        {"following", "tgrad", "{" + solid + "}", true, as_colour(kBg), 0},
    };
    symbol* fill = gensym("bgfillcolor");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* b = box(c.json, c.cls);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(object_attr_dynamiccolor_geton(b, fill), c.follows ? 1 : 0);
        EXPECT_EQ(as_colour(object_attr_dynamiccolor_getregularrgba(b, fill)), c.regular);
        EXPECT_EQ(fill_of(b).type, c.filltype);
        object_free(b);
    }
}

// A fill made the box's own is saved as not following and comes back as it was saved.
TEST_F(DynamicColours, OwnFillComesBackFromItsSavedEntry)
{
    gradient_class();
    const char* const fills[] = {
        R"({"type": "color", "color": [1.0, 0.0, 0.0, 1.0]})",
        R"({"type": "gradient", "color1": [1.0, 1.0, 0.0, 1.0], "color2": [0.0, 0.0, 1.0, 1.0],)"
        R"( "color": [1.0, 0.0, 0.0, 1.0]})",
    };
    symbol* fill = gensym("bgfillcolor");
    for (const char* json : fills) {
        SCOPED_TRACE(json);
        void* b = box("{}", "tgrad");
        ASSERT_NE(b, nullptr);
        t_dictionary* own = dictionary_fromjson(json);
        atom a;
        atom_setobj(&a, own);
        ASSERT_EQ(object_attr_setvalueof_ext(b, fill, 1, &a), 0);
        const t_fillspec before = fill_of(b);
        t_dictionary* entry = saved(b);
        EXPECT_EQ(saved_expression(entry, "bgfillcolor"), "");
        atom e;
        atom_setobj(&e, entry);
        atom_setobj(&a, p);
        atom made[2] = {a, e};
        void* again = object_new_typed(gensym("box"), gensym("tgrad"), 2, made);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(object_attr_dynamiccolor_geton(again, fill), 0);
        const t_fillspec after = fill_of(again);
        EXPECT_EQ(after.type, before.type);
        EXPECT_EQ(as_colour(after.color), as_colour(before.color));
        EXPECT_EQ(as_colour(after.color1), as_colour(before.color1));
        object_free(again);
        object_free(entry);
        object_free(own);
        object_free(b);
    }
}

// What the inspector is given: a fill whose dynamic colour is not set up is marked only (the
// inspector reads the fill itself); a plain colour comes with its value.
TEST_F(DynamicColours, InspectorValuesOfFillsAndColours)
{
    gradient_class();
    gradient_class("tfill", "");
    struct Case {
        const char* cls;
        const char* attr;
        std::vector<std::string> types;
    };
    // f: float, s: symbol, l: long.
    const Case cases[] = {
        {"tfill", "bgfillcolor", {"s"}},
        {"tdyn", "textcolor", {"f", "f", "f", "f", "s"}},
        {"tgrad", "bgfillcolor", {"f", "f", "f", "f", "s", "l", "f", "f", "f", "f", "s", "l"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.attr);
        void* b = box("{}", c.cls);
        ASSERT_NE(b, nullptr);
        t_atom_long ac = 0;
        atom* av = nullptr;
        ASSERT_EQ(object_attr_dynamiccolor_getatomsforinspector(b, gensym(c.attr), &ac, &av), 0);
        std::vector<std::string> types;
        for (t_atom_long i = 0; i < ac; ++i)
            types.push_back(atom_gettype(av + i) == atomtype_float ? "f"
                            : atom_gettype(av + i) == atomtype_long ? "l"
                            : atom_gettype(av + i) == atomtype_symbol ? "s"
                                                                      : "?");
        EXPECT_EQ(types, c.types);
        if (ac == 1) {
            EXPECT_EQ(atom_getsym(av), gensym("dynamiccolor"));
        }
        sysmem_freeptr(av);
        object_free(b);
    }
}

}  // namespace
}  // namespace kiv::test
