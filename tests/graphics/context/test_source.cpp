/*
 * Checks how the source colour reaches the pixels. A colour passes through the context's channel
 * scales and offsets when it is set, is clamped and rounded to bytes, and is then used by fills
 * and paints, where an extra alpha may apply to one operation. The fast draws are covered too:
 * they use the last colour set even when a pattern is the source, and they snap shapes to whole
 * pixels.
 */
#include <gtest/gtest.h>

#include "graphics/support/canvas.h"

namespace {

using kiv::test::Canvas;
using kiv::test::near;

void fill_rect(t_jgraphics* g, double x, double y, double w, double h)
{
    jgraphics_rectangle(g, x, y, w, h);
    jgraphics_fill(g);
}

TEST(ColourSource, ScaleAppliesToLaterColoursOnly)
{
    Canvas c(20, 10);
    jgraphics_set_source_rgba(c.g, 1, 0, 0, 1);
    jgraphics_scale_source_rgba(c.g, 0.5, 0.5, 0.5, 1);
    fill_rect(c.g, 0, 0, 10, 10);
    // The red set before the scale keeps its full value; only the white set afterwards is halved,
    // 127.5 rounding to 128.
    EXPECT_TRUE(near(c.at(5, 5), {255, 0, 0, 255}, 0));
    jgraphics_set_source_rgba(c.g, 1, 1, 1, 1);
    fill_rect(c.g, 10, 0, 10, 10);
    EXPECT_TRUE(near(c.at(15, 5), {128, 128, 128, 255}, 0));
}

TEST(ColourSource, OffsetsAddAfterScalesAndBothAreSaved)
{
    Canvas c(20, 10);
    jgraphics_save(c.g);
    jgraphics_scale_source_rgba(c.g, 0.5, 1, 1, 1);
    jgraphics_translate_source_rgba(c.g, 0.25, 0, 0, -0.5);
    jgraphics_set_source_rgba(c.g, 1, 0, 0, 1);
    fill_rect(c.g, 0, 0, 10, 10);
    // Red is 1 * 0.5 + 0.25 = 0.75, or 191 of 255; adding before scaling would give 0.625. Alpha
    // is 1 * 1 - 0.5 = 0.5.
    EXPECT_TRUE(near(c.at(5, 5), {191, 0, 0, 128}));  // red 0.75, alpha 0.5
    jgraphics_restore(c.g);
    jgraphics_set_source_rgba(c.g, 1, 0, 0, 1);
    fill_rect(c.g, 10, 0, 10, 10);
    EXPECT_TRUE(near(c.at(15, 5), {255, 0, 0, 255}, 0));
}

TEST(ColourSource, ChannelsAreClampedAndRoundedToBytes)
{
    struct Case {
        t_jrgba in;
        kiv::test::Rgba out;
    };
    // Halves round up, as 2.5 / 255 gives 3, and values outside 0..1 are clamped, as 1.2 gives 255
    // and -0.5 gives 0.
    const Case cases[] = {
        {{0.5, 0.5, 0.5, 1}, {128, 128, 128, 255}},
        {{1.2, -0.5, 0.2, 1}, {255, 0, 51, 255}},
        {{1.0 / 255, 2.5 / 255, 0, 1}, {1, 3, 0, 255}},
    };
    for (const Case& k : cases) {
        Canvas c(4, 4);
        jgraphics_set_source_jrgba(c.g, &k.in);
        jgraphics_paint(c.g);
        EXPECT_TRUE(near(c.at(1, 1), k.out, 0));
    }
    Canvas c(4, 4);
    // A null colour or a null context makes the call do nothing.
    jgraphics_set_source_jrgba(c.g, nullptr);
    jgraphics_set_source_jrgba(nullptr, &cases[0].in);
    jgraphics_paint(c.g);
    EXPECT_TRUE(near(c.at(1, 1), {0, 0, 0, 255}, 0));  // still the opaque black of a fresh context
}

TEST(ColourSource, AlphaOfOneOperationLeavesTheSourceAlone)
{
    Canvas c(20, 10);
    jgraphics_set_source_rgb(c.g, 0, 0, 1);
    jgraphics_rectangle(c.g, 0, 0, 10, 10);
    jgraphics_fill_with_alpha(c.g, 0.5);
    fill_rect(c.g, 10, 0, 10, 10);
    EXPECT_TRUE(near(c.at(5, 5), {0, 0, 255, 128}, 3));
    EXPECT_TRUE(near(c.at(15, 5), {0, 0, 255, 255}, 0));

    // Cleared so that the paint's alpha is measured on empty pixels: 0.25 * 255 is about 64.
    jgraphics_image_surface_clear(c.surface, 0, 0, 20, 10);
    jgraphics_paint_with_alpha(c.g, 0.25);
    EXPECT_TRUE(near(c.at(5, 5), {0, 0, 255, 64}, 4));
}

TEST(ColourSource, FillClearsThePathAndPreserveKeepsIt)
{
    Canvas c(10, 10);
    jgraphics_rectangle(c.g, 0, 0, 5, 5);
    jgraphics_fill_preserve_with_alpha(c.g, 0.5);
    jgraphics_fill_preserve(c.g);
    // Full opacity shows that the path outlived the first fill, which alone would leave about 128.
    EXPECT_EQ(c.alpha(2, 2), 255);
    jgraphics_fill(c.g);
    double x2 = 0;
    jgraphics_fill_extents(c.g, nullptr, nullptr, &x2, nullptr);
    // The right edge is back at the empty-path sentinel, so the plain fill dropped the path.
    EXPECT_EQ(x2, -1e9);
}

TEST(FastDraw, FillUsesTheLastColourWhateverTheSource)
{
    Canvas c(20, 20);
    jgraphics_set_source_rgba(c.g, 0, 1, 0, 1);
    t_jpattern* gradient = jgraphics_pattern_create_linear(0, 0, 20, 0);
    jgraphics_pattern_add_color_stop_rgba(gradient, 0, 1, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(gradient, 1, 0, 0, 1, 1);
    jgraphics_set_source(c.g, gradient);
    jgraphics_pattern_destroy(gradient);
    jgraphics_move_to(c.g, 0, 0);  // ignored by the fast draws, and left in place
    jgraphics_line_to(c.g, 10, 10);

    jgraphics_rectangle_fill_fast(c.g, 2, 2, 6, 6);
    EXPECT_TRUE(near(c.at(2, 2), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near(c.at(7, 7), {0, 255, 0, 255}, 0));
    EXPECT_EQ(c.alpha(8, 8), 0);
    double x2 = 0;
    jgraphics_fill_extents(c.g, nullptr, nullptr, &x2, nullptr);
    // The extents still end at the line's x of 10, so the fast fill neither used nor cleared the
    // path.
    EXPECT_EQ(x2, 10.0);

    // Empty and negative sizes draw nothing. A width of -5 at x 12 is not turned into 7..12, which
    // is why the scan of row 14 starts left of 12.
    for (auto [w, h] : {std::pair{0.0, 5.0}, std::pair{5.0, 0.0}, std::pair{-5.0, 5.0}}) {
        jgraphics_rectangle_fill_fast(c.g, 12, 12, w, h);
        jgraphics_rectangle_fill_fast(c.g, 17, 17, w, h);
    }
    for (int x = 9; x < 20; ++x)
        EXPECT_EQ(c.alpha(x, 14), 0) << x;
}

TEST(FastDraw, RectanglesAndLinesAreMappedToWholePixels)
{
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 40, 40);
    t_jgraphics* g = jgraphics_create_zoomed(s, 2);
    jgraphics_translate(g, 0.25, 0.25);  // 0.5 pixel: corners round up
    jgraphics_set_source_rgb(g, 1, 0, 0);
    jgraphics_rectangle_fill_fast(g, 0, 0, 2, 2);  // pixels 1..5
    EXPECT_EQ(kiv::test::pixel_of(s, 1, 1).a, 255);
    EXPECT_EQ(kiv::test::pixel_of(s, 4, 4).a, 255);
    EXPECT_EQ(kiv::test::pixel_of(s, 0, 0).a, 0);
    EXPECT_EQ(kiv::test::pixel_of(s, 5, 5).a, 0);

    jgraphics_rectangle_draw_fast(g, 5, 5, 10, 10, 1);  // outline 11..31, 2 pixels thick
    // The left edge is 5 * 2 + 0.5 = 10.5, rounded up to 11. A thickness of 1 becomes 2 pixels,
    // covering columns 11 and 12.
    EXPECT_EQ(kiv::test::pixel_of(s, 11, 20).a, 255);
    EXPECT_EQ(kiv::test::pixel_of(s, 12, 20).a, 255);
    EXPECT_EQ(kiv::test::pixel_of(s, 13, 20).a, 0);
    EXPECT_EQ(kiv::test::pixel_of(s, 20, 20).a, 0);

    // Drops the translation only; the zoom of 2 belongs to the base transform and still applies.
    jgraphics_identity_matrix(g);
    jgraphics_line_draw_fast(g, 0, 17, 20, 17, 1.5);  // y 34, 3 pixels thick
    // Adding up rows 32 to 35 measures the thickness however the edge rows share it. Centred on
    // 34, the line spans 32.5..35.5: two full rows and two halves make 3.
    EXPECT_NEAR(kiv::test::pixel_of(s, 5, 34).a + kiv::test::pixel_of(s, 5, 33).a +
                    kiv::test::pixel_of(s, 5, 35).a + kiv::test::pixel_of(s, 5, 32).a,
                3 * 255, 3);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
}

}  // namespace
