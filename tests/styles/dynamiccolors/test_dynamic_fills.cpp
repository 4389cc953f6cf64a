// A fill attribute that follows a named colour: going back to the regular colour keeps the
// fill's description and brings back the gradient it had.
#include <gtest/gtest.h>

#include "kiv/jstylefill.h"
#include "styles/dynamiccolors/dynamic_fixture.h"

namespace kiv::test {
namespace {

// "tgrad": "bgfillcolor" is a fill that follows "tbg".
void gradient_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("tgrad", as_method(&tdyn_new), as_method(&tdyn_free), sizeof(tdyn), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, 0);
    class_addattr(c, attr_offset_array_new("bgfillcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           static_cast<t_atom_long>(offsetof(tdyn, bgfillcolor))));
    class_attr_addattr_parse(c, "bgfillcolor", "style", gensym("symbol"), 0, "rgba");
    class_attr_setstyle(c, "bgfillcolor");
    class_attr_setfill(c, "bgfillcolor", 1);
    class_attr_addattr_parse(c, "bgfillcolor", "dynamiccolor_default", gensym("symbol"), 0, "tbg");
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

}  // namespace
}  // namespace kiv::test
