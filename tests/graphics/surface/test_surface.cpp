/*
 * Checks image surfaces through the pixels they hold: creation, single-pixel access, reference
 * counting, device offsets, and drawing one surface onto another. Each test makes its own
 * surfaces, directly or through a Canvas, so no state passes between tests. A test writes or
 * draws, then reads back pixels inside the expected area and just outside it. Surfaces are
 * reference counted by hand, so each create or reference here is paired with a destroy.
 */
#include <gtest/gtest.h>

#include "graphics/support/canvas.h"

namespace {

using kiv::test::Canvas;
using kiv::test::near;
using kiv::test::pixel_of;

TEST(ImageSurface, FormatsAndSizes)
{
    struct Case {
        // A plain int, cast at the call, so a row can hold a bare number such as 9, which must
        // give a single-channel image.
        int format;
        int width, height;
        juce::Image::PixelFormat juce_format;
        // Sizes below 1 are raised to 1, each side on its own: 0 by 3 becomes 1 by 3, and -4 by -1
        // becomes 1 by 1.
        int expected_width, expected_height;
    };
    const Case cases[] = {
        {JGRAPHICS_FORMAT_ARGB32, 7, 5, juce::Image::ARGB, 7, 5},
        {JGRAPHICS_FORMAT_RGB24, 3, 2, juce::Image::RGB, 3, 2},
        {JGRAPHICS_FORMAT_A8, 4, 4, juce::Image::SingleChannel, 4, 4},
        {9, 4, 4, juce::Image::SingleChannel, 4, 4},
        {JGRAPHICS_FORMAT_ARGB32, 0, 3, juce::Image::ARGB, 1, 3},
        {JGRAPHICS_FORMAT_ARGB32, -4, -1, juce::Image::ARGB, 1, 1},
    };
    for (const Case& k : cases) {
        t_jsurface* s = jgraphics_image_surface_create(static_cast<t_jgraphics_format>(k.format), k.width, k.height);
        EXPECT_EQ(jgraphics_image_surface_get_width(s), k.expected_width);
        EXPECT_EQ(jgraphics_image_surface_get_height(s), k.expected_height);
        EXPECT_EQ(jgraphics_image_from_surface(s).getFormat(), k.juce_format);
        // An RGB image has no alpha channel, so its pixels read as opaque even when cleared.
        EXPECT_EQ(pixel_of(s, 0, 0).a, k.juce_format == juce::Image::RGB ? 255 : 0);  // cleared
        jgraphics_surface_destroy(s);
    }
    EXPECT_EQ(jgraphics_image_surface_get_width(nullptr), 0);
    EXPECT_EQ(jgraphics_image_surface_get_height(nullptr), 0);
}

TEST(ImageSurface, PixelsAreBytesOfTheClampedColour)
{
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 3, 3);
    jgraphics_image_surface_set_pixel(s, 1, 1, {1.2, -0.5, 0.5, 1});
    // 1.2 clamps to 255 and -0.5 to 0, while 0.5 * 255 = 127.5 rounds up to 128.
    EXPECT_TRUE(near(pixel_of(s, 1, 1), {255, 0, 128, 255}, 0));
    t_jrgba c = {};
    jgraphics_image_surface_get_pixel(s, 1, 1, &c);
    EXPECT_EQ(c.red, 1.0);
    EXPECT_EQ(c.green, 0.0);
    EXPECT_EQ(c.blue, 128 / 255.0);
    EXPECT_EQ(c.alpha, 1.0);

    jgraphics_image_surface_set_pixel(s, 0, 0, {1, 0, 0, 0.5});  // kept premultiplied, read back plain
    jgraphics_image_surface_get_pixel(s, 0, 0, &c);
    // Red is scaled by alpha when stored and divided by it when read, which can lose a little to
    // rounding; alpha itself is stored directly, so it is compared exactly.
    EXPECT_NEAR(c.red, 1.0, 0.01);
    EXPECT_EQ(c.alpha, 128 / 255.0);

    jgraphics_image_surface_set_pixel(s, 3, 0, {1, 1, 1, 1});  // outside: nothing
    jgraphics_image_surface_set_pixel(s, -1, 0, {1, 1, 1, 1});
    // Starting from 9s shows that a read outside the image writes zeros instead of leaving the
    // output alone.
    c = {9, 9, 9, 9};
    jgraphics_image_surface_get_pixel(s, 5, 5, &c);
    EXPECT_EQ(c.alpha, 0.0);
    EXPECT_EQ(c.red, 0.0);

    // The cleared area starts at (1, 1), so pixel (0, 0) must keep the alpha of 128 written
    // earlier.
    jgraphics_image_surface_clear(s, 1, 1, 2, 2);
    EXPECT_EQ(pixel_of(s, 1, 1).a, 0);
    EXPECT_EQ(pixel_of(s, 0, 0).a, 128);
    jgraphics_surface_destroy(s);

    const t_jrgba from = jrgba_from_juce_color(juce::Colour(0x33ff3300u));
    EXPECT_EQ(from.green, 0.2);
    EXPECT_EQ(from.alpha, 51 / 255.0);
}

TEST(ImageSurface, ReferencesAndJuceImages)
{
    juce::Image image(juce::Image::ARGB, 6, 4, true);
    t_jsurface* s = jgraphics_image_surface_create_from_juce_image(image);
    EXPECT_EQ(jgraphics_surface_reference(s), s);
    EXPECT_EQ(jgraphics_surface_reference(nullptr), nullptr);
    // Gives back only the extra reference taken above; the creator's reference still holds the
    // surface, so the write below is valid.
    jgraphics_surface_destroy(s);
    jgraphics_surface_destroy(nullptr);
    jgraphics_image_surface_set_pixel(s, 2, 2, {0, 1, 0, 1});
    EXPECT_EQ(image.getPixelAt(2, 2).getGreen(), 255);  // the pixels are shared
    EXPECT_EQ(jgraphics_image_from_surface(s).getWidth(), 6);
    jgraphics_surface_destroy(s);
    EXPECT_EQ(image.getPixelAt(2, 2).getGreen(), 255);
}

TEST(ImageSurface, DeviceOffsetMovesLaterDrawingByWholePixels)
{
    Canvas c(20, 20);
    double x = 9, y = 9;
    jgraphics_surface_get_device_offset(c.surface, &x, &y);
    EXPECT_EQ(x, 0.0);
    jgraphics_surface_set_device_offset(c.surface, 3.4, 5);
    // An offset replaces the previous one instead of adding to it. The fill lands at pixel 6, and
    // its full alpha of 255 there shows that 6.4 was rounded: an unrounded edge would cover only
    // part of that column.
    jgraphics_surface_set_device_offset(c.surface, 6.4, 5);  // moved by 3 more
    jgraphics_surface_get_device_offset(c.surface, &x, nullptr);
    EXPECT_EQ(x, 6.4);
    jgraphics_rectangle(c.g, 0, 0, 2, 2);
    jgraphics_fill(c.g);
    EXPECT_EQ(c.alpha(6, 5), 255);
    EXPECT_EQ(c.alpha(0, 0), 0);
    jgraphics_surface_set_device_offset(nullptr, 1, 1);
    jgraphics_surface_get_device_offset(nullptr, &x, &y);
}

// A 2 by 2 image: red, green / blue, white.
t_jsurface* four_colours()
{
    // The caller owns the returned surface and must destroy it.
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 2);
    jgraphics_image_surface_set_pixel(s, 0, 0, {1, 0, 0, 1});
    jgraphics_image_surface_set_pixel(s, 1, 0, {0, 1, 0, 1});
    jgraphics_image_surface_set_pixel(s, 0, 1, {0, 0, 1, 1});
    jgraphics_image_surface_set_pixel(s, 1, 1, {1, 1, 1, 1});
    return s;
}

TEST(DrawSurface, SourceRectangleIntoMappedDestination)
{
    t_jsurface* image = four_colours();
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 40, 40);
    t_jgraphics* g = jgraphics_create_zoomed(s, 2);
    jgraphics_translate(g, 5, 0);
    jgraphics_set_source_rgba(g, 0, 0, 0, 0.5);  // its alpha is the image's opacity
    t_jpattern* gradient = jgraphics_pattern_create_linear(0, 0, 1, 0);
    jgraphics_set_source(g, gradient);  // not consulted
    jgraphics_pattern_destroy(gradient);
    // The source is the right column, green over white. With zoom 2, the translation by 5 starts
    // it at pixel 10 and each source pixel becomes 8 by 8, so row 3 is green and row 12 is white.
    jgraphics_image_surface_draw(g, image, {1, 0, 1, 2}, {0, 0, 4, 8});  // pixels 10..18 by 0..16
    EXPECT_TRUE(near(pixel_of(s, 12, 3), {0, 255, 0, 128}, 3));
    EXPECT_TRUE(near(pixel_of(s, 12, 12), {255, 255, 255, 128}, 3));
    EXPECT_EQ(pixel_of(s, 9, 3).a, 0);
    EXPECT_EQ(pixel_of(s, 18, 3).a, 0);
    EXPECT_EQ(pixel_of(s, 12, 16).a, 0);

    jgraphics_image_surface_draw(g, nullptr, {0, 0, 1, 1}, {0, 0, 4, 4});
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
    jgraphics_surface_destroy(image);
}

TEST(DrawSurface, FastDrawPutsTheImageAtTheUserOrigin)
{
    t_jsurface* image = four_colours();
    Canvas c(10, 10);
    jgraphics_translate(c.g, 3.4, 5.6);  // rounds to (3, 6)
    jgraphics_scale(c.g, 3, 3);          // not applied to the image
    // At its own size the image covers pixels 3 to 4 by 6 to 7. Had the scale applied, (5, 6)
    // would be inked and (4, 7) would be red, not white.
    jgraphics_image_surface_draw_fast(c.g, image);
    EXPECT_TRUE(near(c.at(3, 6), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(c.at(4, 7), {255, 255, 255, 255}, 0));
    EXPECT_EQ(c.alpha(5, 6), 0);
    EXPECT_EQ(c.alpha(3, 5), 0);
    jgraphics_surface_destroy(image);
}

}  // namespace
