// The host colour table that parameter boxes and their context menus read.
#include <gtest/gtest.h>

#include "kiv/param_colors.h"
#include "kiv/symbol.h"
#include "support/patcher_layer.h"

namespace kiv::test {
namespace {

TEST(HostColors, NamesWithOrWithoutThePrefixGiveTheDefaultOthersFailOpaque)
{
    PatcherLayer layer;
    ASSERT_EQ(layer.core, 0);
    const struct {
        const char* name;
        t_kiv_err answer;
        t_jrgba colour;
    } cases[] = {
        {"control_fg", 0, {0, 0, 0, 1}},
        {"selection", 0, {199 / 255.0, 237 / 255.0, 1, 1}},
        {"arvo_value_arc", 0, {109 / 255.0, 215 / 255.0, 1, 1}},
        {"input_curve_color", 0, {1, 1, 1, 38 / 255.0}},
        // Not a host colour: opaque, red, green and blue as they were.
        {"control_fg_but_not", -1, {0.25, 0.5, 0.75, 1}},
        {"arvo_", -1, {0.25, 0.5, 0.75, 1}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        t_jrgba out{0.25, 0.5, 0.75, 0};
        EXPECT_EQ(object_parameter_color_get(nullptr, gensym(k.name), &out), k.answer);
        EXPECT_DOUBLE_EQ(out.red, k.colour.red);
        EXPECT_DOUBLE_EQ(out.green, k.colour.green);
        EXPECT_DOUBLE_EQ(out.blue, k.colour.blue);
        EXPECT_DOUBLE_EQ(out.alpha, k.colour.alpha);
    }
}

TEST(HostColors, RowsByIndexAndOutsideTheTable)
{
    PatcherLayer layer;
    ASSERT_EQ(layer.core, 0);
    ASSERT_EQ(arvo_default_color_count(), 71);
    EXPECT_STREQ(arvo_default_color_string(0), "surface_bg");
    EXPECT_STREQ(arvo_default_color_string(70), "arranger_grid_tiles");
    EXPECT_STREQ(arvo_default_color_string(71), "");
    EXPECT_STREQ(arvo_default_color_string(-1), "");
    t_jrgba c{1, 1, 1, 1};
    EXPECT_EQ(arvo_default_color_rgba(&c, 22), &c);
    EXPECT_DOUBLE_EQ(c.green, 237 / 255.0);
    arvo_default_color_rgba(&c, 71);
    EXPECT_DOUBLE_EQ(c.red + c.green + c.blue + c.alpha, 0);
}

}  // namespace
}  // namespace kiv::test
