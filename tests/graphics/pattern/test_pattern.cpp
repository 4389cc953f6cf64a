/*
 * Draws with linear, radial, surface and solid patterns on small canvases and compares single
 * pixels with the colours expected there. A pattern is created, given its stops or matrix, set as
 * a context's source and painted. Patterns and surfaces are reference counted: a source keeps its
 * pattern and a pattern keeps its surface, so the cases may destroy their own handle as soon as it
 * has been passed on. The source shares the pattern instead of copying it, so a later change to
 * the pattern shows in the next draw.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/support/canvas.h"

namespace {

using kiv::test::Canvas;
using kiv::test::near;

// Returns the pattern it was given, so that a create call can be wrapped directly.
t_jpattern* red_to_blue(t_jpattern* p)
{
    jgraphics_pattern_add_color_stop_rgba(p, 0, 1, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1, 0, 0, 1, 1);
    return p;
}

// Uses up the caller's reference: the pattern is destroyed once the context holds it. A case that
// still needs the pattern afterwards must set the source itself.
void paint_with(Canvas& c, t_jpattern* p)
{
    jgraphics_set_source(c.g, p);
    jgraphics_pattern_destroy(p);
    jgraphics_paint(c.g);
}

TEST(LinearPattern, RunsFromFirstToSecondPointAndPads)
{
    // The canvas is 20 pixels wider than the gradient, so x = 100 to 119 lie past the second point
    // and must keep the last colour.
    Canvas c(120, 6);
    paint_with(c, red_to_blue(jgraphics_pattern_create_linear(0, 0, 100, 0)));
    for (int y : {0, 5}) {
        EXPECT_TRUE(near(c.at(0, y), {255, 0, 0, 255}, 3));
        EXPECT_TRUE(near(c.at(50, y), {127, 0, 128, 255}, 3));
        EXPECT_TRUE(near(c.at(100, y), {0, 0, 255, 255}, 0));
        EXPECT_TRUE(near(c.at(119, y), {0, 0, 255, 255}, 0));
    }
}

TEST(LinearPattern, PointsAreUserCoordinatesWhenTheSourceIsSet)
{
    Canvas c(120, 6);
    jgraphics_translate(c.g, 10, 0);
    jgraphics_scale(c.g, 0.5, 1);
    paint_with(c, red_to_blue(jgraphics_pattern_create_linear(0, 0, 100, 0)));  // base 10..60
    jgraphics_identity_matrix(c.g);  // the source keeps the transform it was set under
    // Had the source followed the new matrix, the middle of the gradient would move from x = 35 to
    // x = 50. The colours are opaque, so this paint hides the first one.
    jgraphics_paint(c.g);
    EXPECT_TRUE(near(c.at(5, 3), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(c.at(35, 3), {127, 0, 128, 255}, 4));
    EXPECT_TRUE(near(c.at(61, 3), {0, 0, 255, 255}, 0));
}

TEST(LinearPattern, MatrixMapsUserToPatternCoordinates)
{
    Canvas c(120, 6);
    t_jpattern* p = red_to_blue(jgraphics_pattern_create_linear(0, 0, 100, 0));
    jgraphics_pattern_translate(p, -20, 0);  // pattern x = user x - 20: the gradient starts at 20
    paint_with(c, p);
    EXPECT_TRUE(near(c.at(10, 3), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(c.at(70, 3), {127, 0, 128, 255}, 4));
}

TEST(RadialPattern, CentredOnTheFirstPointReachingTheSecond)
{
    Canvas c(60, 60);
    // The radii 3 and 7 do not shape the result. The radius is the distance between the points, 50
    // - 30 = 20, so a pixel 10 away shows the middle colour and one 21 away is past the end. One
    // pixel of distance changes a channel by about 13, hence the wide tolerance.
    t_jpattern* p = red_to_blue(jgraphics_pattern_create_radial(30, 30, 3, 50, 30, 7));
    EXPECT_EQ(jgraphics_pattern_get_type(p), JGRAPHICS_PATTERN_TYPE_RADIAL);
    paint_with(c, p);
    EXPECT_TRUE(near(c.at(30, 30), {255, 0, 0, 255}, 12));
    EXPECT_TRUE(near(c.at(30, 40), {127, 0, 128, 255}, 12));
    EXPECT_TRUE(near(c.at(30, 51), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(near(c.at(5, 5), {0, 0, 255, 255}, 0));
}

TEST(GradientPattern, FewerThanTwoStops)
{
    Canvas none(10, 4), one(10, 4);
    paint_with(none, jgraphics_pattern_create_linear(0, 0, 10, 0));
    EXPECT_EQ(none.alpha(5, 2), 0);  // nothing to paint with
    t_jpattern* p = jgraphics_pattern_create_linear(0, 0, 10, 0);
    // A single stop colours everything, on both sides of its offset: x = 0 lies before 0.3 and x =
    // 9 after it.
    jgraphics_pattern_add_color_stop_rgba(p, 0.3, 0, 1, 0, 1);
    paint_with(one, p);
    EXPECT_TRUE(near(one.at(0, 2), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near(one.at(9, 2), {0, 255, 0, 255}, 0));
}

TEST(GradientPattern, StopsAddedLaterApplyToTheNextDraw)
{
    Canvas c(100, 4);
    t_jpattern* p = jgraphics_pattern_create_linear(0, 0, 100, 0);
    jgraphics_pattern_add_color_stop_rgba(p, 0, 1, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1, 1, 0, 0, 1);
    jgraphics_set_source(c.g, p);
    jgraphics_paint(c.g);
    // The new stop is added last but lies between the other two, so its offset decides its place,
    // not the order of adding. The source is not set again before the next paint.
    jgraphics_pattern_add_color_stop_rgba(p, 0.5, 0, 1, 0, 1);
    jgraphics_paint(c.g);
    EXPECT_TRUE(near(c.at(50, 2), {0, 255, 0, 255}, 6));
    jgraphics_pattern_destroy(p);
}

// A 4 by 4 image: red at its top-left pixel, green elsewhere.
t_jsurface* marked_tile()
{
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            jgraphics_image_surface_set_pixel(s, x, y, x == 0 && y == 0 ? t_jrgba{1, 0, 0, 1} : t_jrgba{0, 1, 0, 1});
    return s;
}

// The tile repeats every 4 pixels in both directions, also to the left of and above its origin:
// (0, 2) is (20 - 5 * 4, 30 - 7 * 4).
TEST(SurfacePattern, SourceSurfacePlacesTheImageAndRepeatsIt)
{
    Canvas c(40, 40);
    t_jsurface* tile = marked_tile();
    jgraphics_set_source_surface(c.g, tile, 20, 30);
    jgraphics_surface_destroy(tile);  // the source holds it
    jgraphics_paint(c.g);
    for (auto [x, y] : {std::pair{20, 30}, std::pair{24, 30}, std::pair{20, 34}, std::pair{16, 26}, std::pair{0, 2}})
        EXPECT_TRUE(near(c.at(x, y), {255, 0, 0, 255}, 0)) << x << "," << y;
    for (auto [x, y] : {std::pair{21, 30}, std::pair{19, 30}, std::pair{20, 31}, std::pair{23, 33}})
        EXPECT_TRUE(near(c.at(x, y), {0, 255, 0, 255}, 0)) << x << "," << y;
}

// One pattern used by two contexts under different transforms lands where each asks.
TEST(SurfacePattern, EachUsePlacesTheImageUnderItsOwnTransform)
{
    t_jsurface* tile = marked_tile();
    t_jpattern* p = jgraphics_pattern_create_for_surface(tile);
    jgraphics_surface_destroy(tile);
    EXPECT_EQ(jgraphics_pattern_get_surface(p), tile);
    Canvas a(8, 8), b(8, 8);
    jgraphics_set_source(a.g, p);
    jgraphics_paint(a.g);
    jgraphics_translate(b.g, 1, 2);
    jgraphics_set_source(b.g, p);
    jgraphics_paint(b.g);
    EXPECT_TRUE(near(a.at(0, 0), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(b.at(1, 2), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(b.at(0, 0), {0, 255, 0, 255}, 0));

    // Pattern x becomes user x - 2, so the red pixel moves to x = 2. Context a still has p as its
    // source and needs no new set call.
    jgraphics_pattern_translate(p, -2, 0);  // and a changed matrix moves the next use
    jgraphics_paint(a.g);
    EXPECT_TRUE(near(a.at(2, 0), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(a.at(0, 0), {0, 255, 0, 255}, 0));
    jgraphics_pattern_destroy(p);
}

TEST(SolidPattern, AlphaOfOneDrawLeavesTheNextAtFullOpacity)
{
    Canvas c(20, 4);
    t_jpattern* p = jgraphics_pattern_create_rgba(1, 0, 0, 1);
    jgraphics_set_source(c.g, p);
    jgraphics_pattern_destroy(p);
    jgraphics_rectangle(c.g, 0, 0, 10, 4);
    // The alpha belongs to this one fill. If it stayed behind in the shared pattern, the second
    // rectangle would come out at 128 as well.
    jgraphics_fill_with_alpha(c.g, 0.5);
    jgraphics_rectangle(c.g, 10, 0, 10, 4);
    jgraphics_fill(c.g);
    EXPECT_TRUE(near(c.at(5, 2), {255, 0, 0, 128}, 3));
    EXPECT_TRUE(near(c.at(15, 2), {255, 0, 0, 255}, 0));
}

TEST(Pattern, TypesExtendsAndMatrices)
{
    struct Case {
        t_jpattern* p;
        t_jgraphics_pattern_type type;
        t_jgraphics_extend extend;
    };
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_RGB24, 2, 2);
    const Case cases[] = {
        {jgraphics_pattern_create_rgba(0, 0, 0, 1), JGRAPHICS_PATTERN_TYPE_SOLID, JGRAPHICS_EXTEND_NONE},
        {jgraphics_pattern_create_for_surface(s), JGRAPHICS_PATTERN_TYPE_SURFACE, JGRAPHICS_EXTEND_NONE},
        {jgraphics_pattern_create_linear(0, 0, 1, 1), JGRAPHICS_PATTERN_TYPE_LINEAR, JGRAPHICS_EXTEND_PAD},
        {jgraphics_pattern_create_radial(0, 0, 1, 1, 1, 2), JGRAPHICS_PATTERN_TYPE_RADIAL, JGRAPHICS_EXTEND_PAD},
    };
    // The surface pattern in the table keeps the surface alive, so get_surface below still answers
    // it.
    jgraphics_surface_destroy(s);
    for (const Case& k : cases) {
        EXPECT_EQ(jgraphics_pattern_get_type(k.p), k.type);
        EXPECT_EQ(jgraphics_pattern_get_extend(k.p), k.extend);
        jgraphics_pattern_set_extend(k.p, JGRAPHICS_EXTEND_REFLECT);
        EXPECT_EQ(jgraphics_pattern_get_extend(k.p), JGRAPHICS_EXTEND_REFLECT);
        EXPECT_EQ(jgraphics_pattern_get_surface(k.p) != nullptr, k.type == JGRAPHICS_PATTERN_TYPE_SURFACE);

        t_jgraphics_matrix m;
        jgraphics_pattern_get_matrix(k.p, &m);
        EXPECT_EQ(m.xx, 1.0);
        jgraphics_pattern_scale(k.p, 2, 3);
        jgraphics_pattern_rotate(k.p, 0);
        // The translation comes after the scale and is not multiplied by it: x0 ends as 1, where
        // translating first would give 2.
        jgraphics_pattern_translate(k.p, 1, 1);
        jgraphics_pattern_get_matrix(k.p, &m);
        EXPECT_EQ(m.yy, 3.0);
        EXPECT_EQ(m.x0, 1.0);
        jgraphics_pattern_identity_matrix(k.p);
        jgraphics_matrix_init(&m, 1, 0, 0, 1, 7, 8);
        jgraphics_pattern_set_matrix(k.p, &m);
        jgraphics_pattern_get_matrix(k.p, &m);
        EXPECT_EQ(m.y0, 8.0);
        // The extra reference is why two destroy calls follow.
        EXPECT_EQ(jgraphics_pattern_reference(k.p), k.p);
        jgraphics_pattern_destroy(k.p);
        jgraphics_pattern_destroy(k.p);
    }
    jgraphics_pattern_translate(nullptr, 1, 1);
    jgraphics_pattern_destroy(nullptr);
    EXPECT_EQ(jgraphics_pattern_get_surface(nullptr), nullptr);
}

}  // namespace
