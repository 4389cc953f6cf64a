/*
 * Fills in fill specifications, turns them into a context's source or a juce::FillType, and checks
 * the pixels or gradient points that come out. gradient_spec gives the common start, a black to
 * white gradient running left to right at mid height, and the cases then change single fields
 * before the call. Where a call hands back a pattern, the case owns that reference and destroys
 * it; a plain colour hands back null, so there is nothing to destroy.
 */
#include <gtest/gtest.h>

#include "graphics/support/canvas.h"

namespace {

using kiv::test::Canvas;
using kiv::test::near;

t_fillspec gradient_spec(double proportion)
{
    t_fillspec spec{};
    spec.type = 1;
    spec.pointsgiven = 1;
    spec.pt1_x = 0;
    spec.pt1_y = 0.5;
    spec.pt2_x = 1;
    spec.pt2_y = 0.5;
    spec.proportion = proportion;
    spec.color1 = {0, 0, 0, 1};
    spec.color2 = {1, 1, 1, 1};
    return spec;
}

TEST(FillSpec, ColourSpecSetsAColourSourceAndReturnsNull)
{
    Canvas c(10, 10);
    t_fillspec spec = gradient_spec(0.5);
    // Type 0 selects the plain colour, so the gradient fields left over from gradient_spec have no
    // effect.
    spec.type = 0;
    spec.color = {0, 0, 1, 1};
    t_rect r = {0, 0, 10, 10};
    EXPECT_EQ(jgraphics_setfill_fromfillspec(c.g, &spec, &r), nullptr);
    EXPECT_EQ(jgraphics_setfill_fromfillspec(nullptr, &spec, &r), nullptr);
    jgraphics_rectangle_fill_fast(c.g, 0, 0, 10, 10);  // the fast draw's colour is set too
    EXPECT_TRUE(near(c.at(5, 5), {0, 0, 255, 255}, 0));
}

// The mid colour is the average of the two ends, about 128, placed at the proportion. With 0.25 it
// sits at x = 25, and x = 50 is a third of the way from there to white: 128 + 127 / 3 = 170. With
// -3 the ramp starts at 128, so x = 25 gives 128 + 127 / 4 = 160.
TEST(FillSpec, ProportionMovesTheMidColour)
{
    struct Case {
        double proportion;
        int at_start, at_quarter, at_half;
    };
    // Below 0 the mid colour takes the place of the first stop.
    for (const Case& k : {Case{0.5, 0, 64, 128}, Case{0.25, 0, 128, 170}, Case{0.75, 0, 43, 85},
                          Case{-3, 128, 160, 191}}) {
        Canvas c(100, 10);
        t_fillspec spec = gradient_spec(k.proportion);
        t_rect r = {0, 0, 100, 10};
        t_jpattern* p = jgraphics_setfill_fromfillspec(c.g, &spec, &r);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(jgraphics_pattern_get_type(p), JGRAPHICS_PATTERN_TYPE_LINEAR);
        jgraphics_paint(c.g);
        jgraphics_pattern_destroy(p);
        EXPECT_NEAR(c.at(25, 5).r, k.at_quarter, 4) << "proportion " << k.proportion;
        EXPECT_NEAR(c.at(50, 5).r, k.at_half, 4) << "proportion " << k.proportion;
        EXPECT_NEAR(c.at(0, 5).r, k.at_start, 2);
        EXPECT_NEAR(c.at(99, 5).r, 255, 4);
    }
}

// Angle 270 runs from the top (first colour) to the bottom; the gradient spans the rectangle's
// size from the origin.
TEST(FillSpec, AngleGivesTheDirection)
{
    struct Case {
        double angle;
        int top, bottom, left, right;
    };
    for (const Case& k : {Case{270, 0, 255, 128, 128}, Case{90, 255, 0, 128, 128}, Case{0, 128, 128, 0, 255},
                          Case{360 + 180, 128, 128, 255, 0}}) {
        Canvas c(40, 40);
        t_fillspec spec = gradient_spec(0.5);
        // Without given points the angle decides the direction, and pt1 and pt2 are not used.
        spec.pointsgiven = 0;
        spec.angle = k.angle;
        // If the offset of 100 counted, the whole canvas would lie outside the gradient and show
        // no ramp.
        t_rect r = {100, 100, 40, 40};
        t_jpattern* p = jgraphics_setfill_fromfillspec(c.g, &spec, &r);
        jgraphics_paint(c.g);
        jgraphics_pattern_destroy(p);
        EXPECT_NEAR(c.at(20, 0).r, k.top, 8) << k.angle;
        EXPECT_NEAR(c.at(20, 39).r, k.bottom, 8) << k.angle;
        EXPECT_NEAR(c.at(0, 20).r, k.left, 8) << k.angle;
        EXPECT_NEAR(c.at(39, 20).r, k.right, 8) << k.angle;
    }
}

TEST(FillSpec, AutogradientDarkensTheFirstColour)
{
    Canvas c(100, 4);
    t_fillspec spec = gradient_spec(0.5);
    spec.color1 = {1, 0.5, 0, 0.8};
    // The end colour becomes color1 with its red, green and blue halved and its alpha kept: 1,
    // 0.5, 0 gives 128, 64, 0, and 0.8 gives 204. The white color2 is not used.
    spec.autogradient = 0.5;
    t_rect r = {0, 0, 100, 4};
    t_jpattern* p = jgraphics_setfill_fromfillspec(c.g, &spec, &r);
    jgraphics_paint(c.g);
    jgraphics_pattern_destroy(p);
    EXPECT_TRUE(near(c.at(99, 2), {128, 64, 0, 204}, 3));
}

TEST(FillSpec, GradientWithPointsScalesByTheRectangle)
{
    Canvas c(100, 50);
    t_jrgba black = {0, 0, 0, 1}, white = {1, 1, 1, 1};
    t_rect r = {30, 30, 100, 50};
    t_jpattern* p = nullptr;
    jgraphics_gradient_with_points(nullptr, &black, &white, &r, &p, 0, 0, 0, 1, 0.5);
    ASSERT_NE(p, nullptr);
    jgraphics_set_source(c.g, p);
    jgraphics_pattern_destroy(p);
    jgraphics_paint(c.g);
    EXPECT_NEAR(c.at(50, 0).r, 0, 3);
    EXPECT_NEAR(c.at(50, 25).r, 128, 4);
    EXPECT_NEAR(c.at(50, 49).r, 255, 6);
}

TEST(FillSpec, FillTypeForABox)
{
    t_fillspec spec = gradient_spec(0.25);
    juce::FillType fill;
    // Here the box's position does count: y is 20 + 0.5 * 40 = 40, and x runs from 10 to 10 + 100.
    jgraphics_filltype_from_fillspec(&spec, 10, 20, 100, 40, fill);
    ASSERT_TRUE(fill.isGradient());
    EXPECT_EQ(fill.gradient->point1, juce::Point<float>(10, 40));
    EXPECT_EQ(fill.gradient->point2, juce::Point<float>(110, 40));
    EXPECT_EQ(fill.gradient->getNumColours(), 3);
    EXPECT_DOUBLE_EQ(fill.gradient->getColourPosition(1), 0.25);
    EXPECT_NEAR(fill.gradient->getColour(1).getRed(), 128, 1);

    spec.type = 0;
    spec.color = {1, 0, 0, 0.5};
    jgraphics_filltype_from_fillspec(&spec, 10, 20, 100, 40, fill);
    ASSERT_TRUE(fill.isColour());
    EXPECT_EQ(fill.colour.getARGB(), 0x80ff0000u);
}

}  // namespace
