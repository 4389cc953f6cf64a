#include <gtest/gtest.h>

#include <vector>

#include "graphics/support/canvas.h"
#include "kiv/jgraphics.h"

namespace {

using kiv::test::near;
using kiv::test::pixel_of;

// Counts the calls of the release function and checks its argument.
struct Released {
    int count = 0;
    static void release(void* arg) { ++static_cast<Released*>(arg)->count; }
};

TEST(CallerMemory, PremultipliedInPlaceRowByRow)
{
    // Two rows of two pixels, with two bytes of padding after each row.
    std::vector<unsigned char> bytes = {200, 100, 50, 128, 10, 20, 30, 0,   7, 7,
                                        1,   2,   3,  255, 255, 255, 255, 1, 9, 9};
    Released r;
    t_jsurface* s = jgraphics_image_surface_create_for_data_premult(bytes.data(), JGRAPHICS_FORMAT_ARGB32, 2, 2, 10,
                                                                    Released::release, &r);
    ASSERT_NE(s, nullptr);
    // (c × a + 127) >> 8; alpha 255 untouched, alpha 0 cleared.
    const std::vector<unsigned char> expected = {100, 50, 25, 128, 0, 0, 0, 0, 7, 7,
                                                 1,   2,  3,  255, 1, 1, 1, 1, 9, 9};
    EXPECT_EQ(bytes, expected);
    EXPECT_TRUE(near(pixel_of(s, 0, 1), {3, 2, 1, 255}, 0));  // bytes are B, G, R, A
    jgraphics_surface_destroy(s);
    EXPECT_EQ(r.count, 1);

    // Other formats are handed on unchanged.
    std::vector<unsigned char> rgb = {200, 100, 50, 128, 10, 20};
    s = jgraphics_image_surface_create_for_data_premult(rgb.data(), JGRAPHICS_FORMAT_RGB24, 2, 1, 6, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rgb, (std::vector<unsigned char>{200, 100, 50, 128, 10, 20}));
    EXPECT_EQ(jgraphics_image_from_surface(s).getFormat(), juce::Image::RGB);
    jgraphics_surface_destroy(s);
}

// Nothing is copied: drawing changes the caller's bytes, and the release runs only when the last
// image sharing them is gone.
TEST(CallerMemory, DrawsInPlaceAndReleasesWithTheLastImage)
{
    std::vector<unsigned char> bytes(4 * 4 * 4, 0);
    Released r;
    t_jsurface* s = jgraphics_image_surface_create_for_data(bytes.data(), JGRAPHICS_FORMAT_ARGB32, 4, 4, 16,
                                                            Released::release, &r);
    ASSERT_NE(s, nullptr);
    t_jgraphics* g = jgraphics_create(s);
    jgraphics_set_source_rgba(g, 0, 0, 1, 1);
    jgraphics_rectangle(g, 1, 1, 1, 1);
    jgraphics_fill(g);
    jgraphics_destroy(g);
    EXPECT_EQ(bytes[(1 * 4 + 1) * 4 + 0], 255);  // blue
    EXPECT_EQ(bytes[(1 * 4 + 1) * 4 + 3], 255);
    EXPECT_EQ(bytes[0], 0);
    jgraphics_image_surface_set_pixel(s, 3, 3, {1, 0, 0, 1});
    EXPECT_EQ(bytes[(3 * 4 + 3) * 4 + 2], 255);

    {
        const juce::Image shared = jgraphics_image_from_surface(s);
        // A copy has pixels of its own, freed with it.
        juce::Image copy = shared.createCopy();
        copy.setPixelAt(0, 0, juce::Colours::white);
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(copy.getPixelAt(1, 1).getBlue(), 255);
        jgraphics_surface_destroy(s);
        EXPECT_EQ(r.count, 0);  // the image above still uses the bytes
    }
    EXPECT_EQ(r.count, 1);
}

TEST(CallerMemory, UnusableArgumentsGiveNoSurfaceAndNoRelease)
{
    std::vector<unsigned char> bytes(64, 0);
    struct Case {
        unsigned char* data;
        int format, width, height, stride;
        bool made;
    };
    const Case cases[] = {
        {bytes.data(), JGRAPHICS_FORMAT_ARGB32, 4, 4, 16, true},
        {bytes.data(), JGRAPHICS_FORMAT_RGB24, 4, 4, 12, true},
        {bytes.data(), JGRAPHICS_FORMAT_A8, 4, 4, 16, true},  // 4 bytes a pixel, as ARGB
        {nullptr, JGRAPHICS_FORMAT_ARGB32, 4, 4, 16, false},
        {bytes.data(), JGRAPHICS_FORMAT_ARGB32, 4, 4, 15, false},
        {bytes.data(), JGRAPHICS_FORMAT_RGB24, 4, 4, 11, false},
        {bytes.data(), JGRAPHICS_FORMAT_A8, 4, 4, 4, false},
        {bytes.data(), JGRAPHICS_FORMAT_ARGB32, 0, 4, 16, false},
        {bytes.data(), JGRAPHICS_FORMAT_ARGB32, 4, -1, 16, false},
        {bytes.data(), JGRAPHICS_FORMAT_ARGB32, 1 << 30, 1, 16, false},
    };
    for (const Case& k : cases) {
        Released r;
        t_jsurface* s =
            jgraphics_image_surface_create_for_data(k.data, static_cast<t_jgraphics_format>(k.format), k.width,
                                                    k.height, k.stride, Released::release, &r);
        EXPECT_EQ(s != nullptr, k.made) << k.format << " " << k.width << " " << k.stride;
        jgraphics_surface_destroy(s);
        EXPECT_EQ(r.count, k.made ? 1 : 0);
    }
}

}  // namespace
