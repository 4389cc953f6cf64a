/*
 * Checks direct access to an image surface's pixels and the scrolling of an area within it. The
 * lock tests write through the raw pointer, unlock, and read the result back by pixel_of; areas
 * that don't fit must give null instead. The scroll test marks one pixel, moves the area, then
 * compares both the pixel's new place and the bounds of the path reported as uncovered. That path
 * is the caller's to destroy.
 */
#include <gtest/gtest.h>

#include <climits>

#include "graphics/support/canvas.h"
#include "kiv/jgraphics.h"

namespace {

using kiv::test::near;
using kiv::test::pixel_of;

TEST(LockPixels, WritesReachTheImageAtUnlock)
{
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 8, 8);
    int line = 0, pixel = 0;
    unsigned char* p = jgraphics_image_surface_lockpixels(s, 2, 3, 4, 4, &line, &pixel);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pixel, 4);
    // The line step is that of the whole image, 8 pixels of 4 bytes, not of the 4 pixels locked.
    EXPECT_EQ(line, 32);
    // p stands at (2, 3), so one line and one pixel further is (3, 4). Bytes run blue, green, red,
    // alpha, which makes offset 1 green and 3 alpha.
    p[line + pixel + 1] = 255;  // green at (3, 4)
    p[line + pixel + 3] = 255;
    jgraphics_image_surface_unlockpixels(s, p);
    EXPECT_TRUE(near(pixel_of(s, 3, 4), {0, 255, 0, 255}, 0));

    const unsigned char* r = jgraphics_image_surface_lockpixels_readonly(s, 3, 4, 1, 1, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[1], 255);
    // A second lock releases the first.
    EXPECT_NE(jgraphics_image_surface_lockpixels(s, 0, 0, 8, 8, nullptr, &pixel), nullptr);
    jgraphics_image_surface_unlockpixels_readonly(s, r);
    jgraphics_image_surface_unlockpixels(s, nullptr);
    jgraphics_surface_destroy(s);

    EXPECT_EQ(jgraphics_image_surface_lockpixels(nullptr, 0, 0, 1, 1, &line, &pixel), nullptr);
    // A surface around a null image has no pixels to point at.
    t_jsurface* empty = jgraphics_image_surface_create_from_juce_image(juce::Image());
    EXPECT_EQ(jgraphics_image_surface_lockpixels_readonly(empty, 0, 0, 1, 1, &line, &pixel), nullptr);
    jgraphics_image_surface_unlockpixels(nullptr, nullptr);
    jgraphics_surface_destroy(empty);
}

TEST(LockPixels, AreasNotInsideTheImageGiveNoPointer)
{
    struct Case {
        int x, y, width, height;
    };
    // In {5, 0, 4, 4} the right edge is 5 + 4 = 9, one past the image. The last case has a width
    // for which x + width would overflow an int.
    const Case outside[] = {
        {-1, 0, 4, 4}, {0, -1, 4, 4}, {5, 0, 4, 4}, {0, 5, 4, 4},
        {0, 0, 0, 4},  {0, 0, 4, -1}, {8, 8, 1, 1}, {1, 1, INT_MAX, 1},
    };
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 8, 8);
    int line = 0, pixel = 0;
    for (const Case& k : outside) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y << " " << k.width << "x" << k.height);
        EXPECT_EQ(jgraphics_image_surface_lockpixels(s, k.x, k.y, k.width, k.height, &line, &pixel), nullptr);
        EXPECT_EQ(jgraphics_image_surface_lockpixels_readonly(s, k.x, k.y, k.width, k.height, &line, &pixel), nullptr);
    }
    // 4 + 4 = 8 ends exactly at the edge, which still counts as inside.
    EXPECT_NE(jgraphics_image_surface_lockpixels(s, 4, 4, 4, 4, &line, &pixel), nullptr);
    jgraphics_image_surface_unlockpixels(s, nullptr);
    jgraphics_surface_destroy(s);
}

juce::Rectangle<float> bounds_of(t_jpath* path)
{
    return jgraphics_juce_path_from_path(path).getBounds();
}

TEST(Scroll, MovesTheAreaAndReportsWhatItUncovered)
{
    struct Case {
        int dx, dy;
        juce::Rectangle<float> invalid;
    };
    // Each strip lies on the side the content moved away from: 20 to the left within a width of
    // 100 uncovers x 80 to 100. The image is 120 wide, so the strips follow the area and not the
    // image.
    const Case cases[] = {
        {0, 10, {0, 0, 100, 10}},
        {0, -10, {0, 90, 100, 10}},
        {-20, 0, {80, 0, 20, 100}},
    };
    for (const Case& k : cases) {
        t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 120, 120);
        // Far enough from the edges to stay inside the area after each move, for example at (30,
        // 50) after -20.
        jgraphics_image_surface_set_pixel(s, 50, 50, {1, 0, 0, 1});
        t_jpath* invalid = nullptr;
        jgraphics_image_surface_scroll(s, 0, 0, 100, 100, k.dx, k.dy, &invalid);
        ASSERT_NE(invalid, nullptr);
        EXPECT_EQ(bounds_of(invalid), k.invalid) << k.dx << "," << k.dy;
        EXPECT_TRUE(near(pixel_of(s, 50 + k.dx, 50 + k.dy), {255, 0, 0, 255}, 0));
        jgraphics_path_destroy(invalid);
        jgraphics_surface_destroy(s);
    }
    // No move, no invalid area; no output, no path.
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 10, 10);
    t_jpath* invalid = nullptr;
    jgraphics_image_surface_scroll(s, 0, 0, 10, 10, 0, 0, &invalid);
    ASSERT_NE(invalid, nullptr);
    // Even a move by nothing hands back a path, with no elements, and it still has to be
    // destroyed.
    EXPECT_EQ(jgraphics_path_getpathelems(invalid, nullptr), 0);
    jgraphics_path_destroy(invalid);
    jgraphics_image_surface_scroll(s, 0, 0, 10, 10, 3, 3, nullptr);
    jgraphics_image_surface_scroll(nullptr, 0, 0, 10, 10, 3, 3, &invalid);
    jgraphics_surface_destroy(s);
}

}  // namespace
