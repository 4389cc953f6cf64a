/*
 * Checks a context's state and lifetime: the defaults of a fresh one, what save and restore bring
 * back, and how references keep contexts and surfaces alive. Line width, colour, matrix and clip
 * belong to the saved state, while the path does not. Most results are read from pixels, since a
 * wrong default or a leftover clip shows up there. Contexts and surfaces made directly must be
 * destroyed by the test.
 */
#include <gtest/gtest.h>

#include "graphics/support/canvas.h"

namespace {

using kiv::test::Canvas;
using kiv::test::near;
using kiv::test::Rgba;

TEST(FreshContext, StrokesOneWideWithButtCapsInOpaqueBlack)
{
    Canvas c(10, 10);
    EXPECT_EQ(jgraphics_get_line_width(c.g), 1.0);
    EXPECT_EQ(jgraphics_get_line_cap(c.g), JGRAPHICS_LINE_CAP_BUTT);
    EXPECT_EQ(jgraphics_get_line_join(c.g), JGRAPHICS_LINE_JOIN_MITER);
    EXPECT_EQ(jgraphics_get_fill_rule(c.g), JGRAPHICS_FILL_RULE_WINDING);

    // At y 5.5 a line one unit wide covers exactly 5..6, so row 5 is fully opaque and its
    // neighbours stay empty.
    jgraphics_move_to(c.g, 2, 5.5);
    jgraphics_line_to(c.g, 8, 5.5);
    jgraphics_stroke(c.g);
    for (int x = 2; x < 8; ++x)
        EXPECT_TRUE(near(c.at(x, 5), {0, 0, 0, 255})) << x;
    // One pixel wide, and no cap beyond the ends.
    for (auto [x, y] : {std::pair{5, 4}, std::pair{5, 6}, std::pair{1, 5}, std::pair{8, 5}})
        EXPECT_EQ(c.alpha(x, y), 0) << x << "," << y;
}

// The outer corner pixel of a thick right angle is inside a miter and outside a bevel.
int outer_corner_alpha(int join, bool set_join)
{
    Canvas c(40, 40);
    if (set_join)
        jgraphics_set_line_join(c.g, static_cast<t_jgraphics_line_join>(join));
    // Half the width is 2, so the miter's tip falls at (8, 8), the corner of the pixel read. A
    // bevel runs from (8, 10) to (10, 8) and only touches that pixel at (9, 9). A round join of
    // radius 2 covers part of it, hence the looser bound for it.
    jgraphics_set_line_width(c.g, 4);
    jgraphics_move_to(c.g, 10, 30);
    jgraphics_line_to(c.g, 10, 10);
    jgraphics_line_to(c.g, 30, 10);
    jgraphics_stroke(c.g);
    return c.alpha(8, 8);
}

TEST(FreshContext, JoinsAreMitered)
{
    // The join value is not used here, as the flag leaves the context's default in place.
    EXPECT_EQ(outer_corner_alpha(0, false), 255);
    EXPECT_EQ(outer_corner_alpha(JGRAPHICS_LINE_JOIN_MITER, true), 255);
    EXPECT_LT(outer_corner_alpha(JGRAPHICS_LINE_JOIN_BEVEL, true), 64);
    EXPECT_LT(outer_corner_alpha(JGRAPHICS_LINE_JOIN_ROUND, true), 200);
}

// A square inside a square, both drawn the same way round: the hole is filled under the
// winding rule and left empty under even-odd.
TEST(FreshContext, FillsWithTheWindingRule)
{
    for (int rule : {-1, 0, 1, 7}) {  // -1: left as it is
        Canvas c(20, 20);
        if (rule >= 0)
            jgraphics_set_fill_rule(c.g, static_cast<t_jgraphics_fill_rule>(rule));
        jgraphics_rectangle(c.g, 0, 0, 20, 20);
        jgraphics_rectangle(c.g, 5, 5, 10, 10);
        jgraphics_fill(c.g);
        EXPECT_EQ(c.alpha(2, 2), 255);
        // Both squares wind the same way, so the middle has winding number 2, which is not zero
        // and fills, but an even number of crossings, which stays empty. The out-of-range value 7
        // acts like even-odd.
        EXPECT_EQ(c.alpha(10, 10), rule <= 0 ? 255 : 0) << "rule " << rule;
    }
}

TEST(ImageSurface, EmptySizeGivesOneTransparentPixel)
{
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 0, 0);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 1);
    EXPECT_EQ(jgraphics_image_surface_get_height(s), 1);
    EXPECT_EQ(jgraphics_image_from_surface(s).getFormat(), juce::Image::ARGB);
    EXPECT_TRUE(near(kiv::test::pixel_of(s, 0, 0), {0, 0, 0, 0}, 0));
    jgraphics_surface_destroy(s);
}

TEST(SaveRestore, RestoreWithNothingSavedChangesNothing)
{
    Canvas c(10, 10);
    jgraphics_set_line_width(c.g, 3);
    jgraphics_set_source_rgba(c.g, 1, 0, 0, 1);
    // Restoring without a save is allowed, even repeatedly, and must not reset the width or colour
    // to their defaults.
    jgraphics_restore(c.g);
    jgraphics_restore(c.g);
    EXPECT_EQ(jgraphics_get_line_width(c.g), 3.0);
    jgraphics_paint(c.g);
    EXPECT_TRUE(near(c.at(5, 5), {255, 0, 0, 255}));
}

TEST(SaveRestore, StateComesBackAndThePathStays)
{
    Canvas c(20, 10);
    jgraphics_set_source_rgba(c.g, 0, 0, 1, 1);
    // A null dash array with a count of zero is accepted, and the fill below still works as usual.
    jgraphics_set_dash(c.g, nullptr, 0, 0);
    jgraphics_save(c.g);
    jgraphics_set_source_rgba(c.g, 1, 0, 0, 1);
    jgraphics_set_line_width(c.g, 5);
    jgraphics_translate(c.g, 10, 0);
    // The points are stored already translated, so undoing the translation below does not move the
    // rectangle back to x 0..10.
    jgraphics_rectangle(c.g, 0, 0, 10, 10);  // at x 10..20 in base coordinates
    jgraphics_restore(c.g);

    EXPECT_EQ(jgraphics_get_line_width(c.g), 1.0);
    t_jgraphics_matrix m;
    jgraphics_get_matrix(c.g, &m);
    EXPECT_EQ(m.x0, 0.0);
    jgraphics_fill(c.g);
    // Blue is the colour from before the save, painted at the place the path had when it was
    // built.
    EXPECT_TRUE(near(c.at(15, 5), {0, 0, 255, 255}));
    EXPECT_EQ(c.alpha(5, 5), 0);
}

TEST(SaveRestore, ClipIsSavedWithTheState)
{
    Canvas c(20, 20);
    jgraphics_save(c.g);
    jgraphics_clip(c.g, 0, 0, 5, 5);
    jgraphics_paint(c.g);
    EXPECT_EQ(c.alpha(10, 10), 0);
    jgraphics_restore(c.g);
    // The same paint now reaches (10, 10), which the 5 by 5 clip had kept out.
    jgraphics_paint(c.g);
    EXPECT_EQ(c.alpha(10, 10), 255);
}

TEST(SaveRestore, ClipIsMappedThroughUserAndBaseTransform)
{
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 40, 40);
    t_jgraphics* g = jgraphics_create_zoomed(s, 2);
    jgraphics_translate(g, 5, 0);
    // The left edge is (0 + 5) * 2 = 10 and the right edge (5 + 5) * 2 = 20. The far edges are
    // exclusive, so (19, 9) is the last pixel painted, and column 20 and row 10 stay empty.
    jgraphics_clip(g, 0, 0, 5, 5);  // pixels 10..20 by 0..10
    jgraphics_paint(g);
    EXPECT_EQ(kiv::test::pixel_of(s, 10, 0).a, 255);
    EXPECT_EQ(kiv::test::pixel_of(s, 19, 9).a, 255);
    EXPECT_EQ(kiv::test::pixel_of(s, 9, 0).a, 0);
    EXPECT_EQ(kiv::test::pixel_of(s, 20, 5).a, 0);
    EXPECT_EQ(kiv::test::pixel_of(s, 15, 10).a, 0);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
}

// A context destroyed with saves still open hands the caller's Graphics back as it was.
TEST(SaveRestore, DestroyUndoesOpenSavesOnTheCallersGraphics)
{
    juce::Image image(juce::Image::ARGB, 20, 20, true);
    juce::Graphics gr(image);
    t_jgraphics* g = jgraphics_create_internal(gr, {}, 20, 20);
    jgraphics_save(g);
    jgraphics_clip(g, 0, 0, 2, 2);
    // A group is left open as well as a save, so the destroy has to unwind both.
    jgraphics_push_group(g);
    jgraphics_destroy(g);
    // With the 2 by 2 clip still in place, this fill would not reach (10, 10).
    gr.fillAll(juce::Colours::white);
    EXPECT_EQ(image.getPixelAt(10, 10).getAlpha(), 255);
}

TEST(Lifetime, ReferencesKeepContextAndSurfaceAlive)
{
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 4, 4);
    t_jgraphics* g = jgraphics_create(s);
    EXPECT_EQ(jgraphics_get_target(g), s);
    jgraphics_surface_destroy(s);  // the context still holds it
    // Returns the same context with one more reference, so it takes two destroys to end it; the
    // paint between them runs on the one that is left.
    EXPECT_EQ(jgraphics_reference(g), g);
    jgraphics_destroy(g);
    jgraphics_paint(g);
    // The test gave up its own reference to the surface, so it reads it through the context,
    // before the last destroy.
    EXPECT_EQ(kiv::test::pixel_of(jgraphics_get_target(g), 1, 1).a, 255);
    jgraphics_destroy(g);
    // Destroying a null context is allowed.
    jgraphics_destroy(nullptr);
}

TEST(Lifetime, ContextWithoutSurfaceDrawsIntoOnePixelOfItsOwn)
{
    t_jgraphics* g = jgraphics_create(nullptr);
    // Borrowed from the context, so the test does not destroy it and reads it only while the
    // context lives.
    t_jsurface* own = jgraphics_get_target(g);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(own), 1);
    jgraphics_paint(g);
    EXPECT_EQ(kiv::test::pixel_of(own, 0, 0).a, 255);
    jgraphics_destroy(g);  // frees the surface too (the sanitizer build checks for a leak)
}

// Contexts on one surface share its Graphics and its pixels.
TEST(Lifetime, ContextsOnOneSurfaceDrawIntoTheSameImage)
{
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 10, 10);
    t_jgraphics* a = jgraphics_create(s);
    t_jgraphics* b = jgraphics_create(s);
    jgraphics_set_source_rgb(a, 1, 0, 0);
    jgraphics_rectangle(a, 0, 0, 5, 10);
    jgraphics_fill(a);
    // Colour and path belong to the context: setting blue on one leaves the red of the other
    // alone, and both halves end up in the same image.
    jgraphics_set_source_rgb(b, 0, 0, 1);
    jgraphics_rectangle(b, 5, 0, 5, 10);
    jgraphics_fill(b);
    EXPECT_TRUE(near(kiv::test::pixel_of(s, 2, 2), {255, 0, 0, 255}));
    EXPECT_TRUE(near(kiv::test::pixel_of(s, 7, 2), {0, 0, 255, 255}));
    jgraphics_destroy(a);
    jgraphics_destroy(b);
    jgraphics_surface_destroy(s);
}

}  // namespace
