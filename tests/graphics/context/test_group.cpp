/*
 * Exercises drawing groups: a push redirects drawing to a new transparent surface, and a pop
 * returns to the previous target and hands the drawing over as a pattern, a surface or the current
 * source. The tests follow a group's size, its placement, its nesting and who owns the popped
 * result. Pushes and pops pair up last in, first out, and a popped pattern or surface is the
 * caller's to destroy.
 */
#include <gtest/gtest.h>

#include "graphics/support/canvas.h"

namespace {

using kiv::test::Canvas;
using kiv::test::near;

TEST(Group, InternalContextGroupsAtItsSizeThroughTheBaseTransform)
{
    juce::Image image(juce::Image::ARGB, 400, 200, true);
    juce::Graphics gr(image);
    // The group is sized in pixels, not user units: 200 by 100 through the base scale of 2 gives
    // 400 by 200.
    t_jgraphics* g = jgraphics_create_internal(gr, juce::AffineTransform::scale(2.0f), 200, 100);
    jgraphics_translate(g, 3, 4);
    jgraphics_push_group(g);
    t_jsurface* group = jgraphics_get_group_target(g);
    EXPECT_NE(group, jgraphics_get_target(g));
    EXPECT_EQ(jgraphics_image_surface_get_width(group), 400);
    EXPECT_EQ(jgraphics_image_surface_get_height(group), 200);
    EXPECT_EQ(kiv::test::pixel_of(group, 10, 10).a, 0);

    jgraphics_scale(g, 5, 5);  // undone by the pop
    t_jpattern* p = jgraphics_pop_group(g);
    EXPECT_EQ(jgraphics_get_group_target(g), jgraphics_get_target(g));
    EXPECT_EQ(jgraphics_pattern_get_type(p), JGRAPHICS_PATTERN_TYPE_SURFACE);
    EXPECT_EQ(jgraphics_pattern_get_surface(p), group);
    t_jgraphics_matrix m;
    jgraphics_pattern_get_matrix(p, &m);
    // The pattern carries the user translation in force at the push, (3, 4). Neither the base
    // scale of 2 nor the scale of 5 made inside the group shows up in it.
    EXPECT_EQ(m.xx, 1.0);
    EXPECT_EQ(m.yy, 1.0);
    EXPECT_EQ(m.x0, 3.0);
    EXPECT_EQ(m.y0, 4.0);
    jgraphics_pattern_destroy(p);
    jgraphics_destroy(g);
}

TEST(Group, NeverSmallerThanOnePixel)
{
    juce::Image image(juce::Image::ARGB, 4, 4, true);
    juce::Graphics gr(image);
    // Width 3 * 0.1 = 0.3 and height 0 both come to less than a pixel, so both sides are raised to
    // 1.
    t_jgraphics* g = jgraphics_create_internal(gr, juce::AffineTransform::scale(0.1f), 3, 0);
    jgraphics_push_group(g);
    EXPECT_EQ(jgraphics_image_surface_get_width(jgraphics_get_group_target(g)), 1);
    EXPECT_EQ(jgraphics_image_surface_get_height(jgraphics_get_group_target(g)), 1);
    t_jsurface* s = jgraphics_pop_group_surface(g);
    jgraphics_destroy(g);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 1);  // the caller's reference keeps it
    jgraphics_surface_destroy(s);
}

// A context on an image surface records no drawing area: its groups take the image's size, so
// what is drawn in them comes back.
TEST(Group, ImageSurfaceContextGroupsAtTheImageSize)
{
    Canvas c(30, 20);
    jgraphics_push_group(c.g);
    EXPECT_EQ(jgraphics_image_surface_get_width(jgraphics_get_group_target(c.g)), 30);
    EXPECT_EQ(jgraphics_image_surface_get_height(jgraphics_get_group_target(c.g)), 20);
    jgraphics_set_source_rgb(c.g, 1, 0, 0);
    jgraphics_rectangle(c.g, 10, 5, 10, 10);
    jgraphics_fill(c.g);
    EXPECT_EQ(c.alpha(15, 10), 0);  // not on the surface yet
    jgraphics_pop_group_to_source(c.g);
    jgraphics_paint(c.g);
    // The rectangle covers x 10..20 and y 5..15, so (15, 10) is red while (25, 10) stays
    // transparent although the paint covers the whole canvas.
    EXPECT_TRUE(near(c.at(15, 10), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(c.at(25, 10), {0, 0, 0, 0}, 0));
}

TEST(Group, PoppedGroupIsPlacedByTheUserTransform)
{
    Canvas c(30, 30);
    jgraphics_translate(c.g, 10, 0);
    jgraphics_push_group(c.g);
    jgraphics_rectangle(c.g, 0, 0, 5, 5);  // pixels 10..15 in the group
    jgraphics_fill(c.g);
    jgraphics_pop_group_to_source(c.g);
    // Resetting the matrix between pop and paint checks that the group keeps the placement it got
    // at the pop: the square stays at pixels 10..15.
    jgraphics_identity_matrix(c.g);
    jgraphics_paint(c.g);
    EXPECT_EQ(c.alpha(12, 2), 255);
    EXPECT_EQ(c.alpha(2, 2), 0);
}

TEST(Group, NestedGroupsComeBackInOrder)
{
    Canvas c(10, 10);
    jgraphics_push_group(c.g);
    t_jsurface* outer = jgraphics_get_group_target(c.g);
    jgraphics_push_group(c.g);
    t_jsurface* inner = jgraphics_get_group_target(c.g);
    EXPECT_NE(inner, outer);
    t_jsurface* popped = jgraphics_pop_group_surface(c.g);
    // The last group pushed comes off first, and the outer one becomes the target again.
    EXPECT_EQ(popped, inner);
    EXPECT_EQ(jgraphics_get_group_target(c.g), outer);
    jgraphics_surface_destroy(popped);
    t_jpattern* p = jgraphics_pop_group(c.g);
    EXPECT_EQ(jgraphics_get_group_target(c.g), c.surface);
    jgraphics_pattern_destroy(p);
}

}  // namespace
