// Channel adjustment, colour keying, mirroring, transposing and resampling of the buffer.
#include "graphics/imagebuffer/image_fixture.h"

namespace {

using kiv::test::Bytes;
using kiv::test::F;
using kiv::test::ImageBuffer;
using kiv::test::L;
using kiv::test::S;

TEST_F(ImageBuffer, AdjustChannelScalesOffsetsAndLimits)
{
    struct Case {
        std::vector<atom> args;
        Bytes expected;  // from {10, 100, 200, 50}
    };
    // Each result is value * scale + 255 * offset, limited to 0 to 255. Red 200 * -1 + 255 gives
    // 55, green 100 * 2 + 127.5 is capped at 255, and blue 10 - 255 stops at 0. A missing scale
    // counts as 1 and a missing offset as 0.
    const Case cases[] = {
        {{S("alpha"), F(0), F(1)}, {10, 100, 200, 255}},
        {{S("red"), F(-1), F(1)}, {10, 100, 55, 50}},
        {{S("green"), F(2), F(0.5)}, {10, 255, 200, 50}},
        {{S("blue"), F(0.5)}, {5, 100, 200, 50}},
        {{S("blue"), F(1), F(-1)}, {0, 100, 200, 50}},
        {{}, {10, 100, 200, 50}},  // red, scale 1, offset 0
    };
    for (const Case& c : cases) {
        t_sketch_image* x = filled(2, 2, {10, 100, 200, 50});
        EXPECT_EQ(send(x, "adjustchannel", c.args), 0);
        EXPECT_EQ(at(x, 1, 1), c.expected);
    }
    t_sketch_image* x = filled(2, 2, {10, 100, 200, 50});
    // An unknown channel name is refused, though no name at all means red.
    EXPECT_EQ(send(x, "adjustchannel", {S("luma"), F(0), F(1)}), -1);
    EXPECT_EQ(at(x, 0, 0), (Bytes{10, 100, 200, 50}));
}

// The distance is the sum of the three colour differences: {0, 240, 23} is 15 + 23 = 38 from pure
// green. Up to the tolerance of 25 the alpha is the inner value, then it rises over the fade: (38
// - 25) / 25 = 0.52, and 0.52 * 255 is cut to 132. At 50 the fade is complete.
TEST_F(ImageBuffer, AlphaChromaKeysByColourDistance)
{
    struct Case {
        const char* name;
        Bytes pixel;
        unsigned char alpha;
    };
    // Key pure green, tolerance 0.1 (25), fade 0.1 (25), inner 0, outer 1.
    const Case cases[] = {
        {"pure green", {0, 255, 0, 9}, 0},
        {"distance 25", {0, 240, 10, 9}, 0},
        {"distance 38", {0, 240, 23, 9}, 132},
        {"distance 50", {20, 230, 5, 9}, 255},
        {"red", {0, 0, 255, 9}, 255},
    };
    t_sketch_image* x = make({L(static_cast<long>(std::size(cases))), L(1)});
    for (size_t i = 0; i < std::size(cases); ++i)
        set(x, static_cast<long>(i), 0, cases[i].pixel);
    EXPECT_EQ(send(x, "alphachroma", {F(0), F(1), F(0), F(0.1), F(0.1), F(0), F(1)}), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Bytes b = at(x, static_cast<long>(i), 0);
        EXPECT_EQ(b[3], cases[i].alpha) << cases[i].name;
        // Keying replaces the alpha byte and leaves the colour alone.
        EXPECT_EQ(b[1], cases[i].pixel[1]) << cases[i].name;
    }
    // No fade: a hard edge at the tolerance.
    t_sketch_image* hard = make({L(2), L(1)});
    set(hard, 0, 0, {0, 0, 25, 9});
    set(hard, 1, 0, {0, 0, 26, 9});
    // The key is black, inner 1 and outer 0. The tolerance of -0.1 works like 0.1, so distance 25
    // is still inside and 26 is outside; with a fade of 0 there is no range to divide by.
    EXPECT_EQ(send(hard, "alphachroma", {F(0), F(0), F(0), F(-0.1), F(0), F(1), F(0)}), 0);
    EXPECT_EQ(at(hard, 0, 0)[3], 255);
    EXPECT_EQ(at(hard, 1, 0)[3], 0);
}

TEST_F(ImageBuffer, FlipMirrorsRowsAndColumns)
{
    const Bytes a{1, 1, 1, 1}, b{2, 2, 2, 2}, c{3, 3, 3, 3}, d{4, 4, 4, 4};
    t_sketch_image* row = make({L(3), L(1)});
    set(row, 0, 0, a);
    set(row, 1, 0, b);
    set(row, 2, 0, c);
    // The first argument mirrors columns and the second rows. With an odd width the middle pixel
    // stays in place, and mirroring the rows of a single row changes nothing.
    EXPECT_EQ(send(row, "flip", {L(1), L(0)}), 0);
    EXPECT_EQ(all(row), (std::vector<Bytes>{c, b, a}));
    EXPECT_EQ(send(row, "flip", {L(0), L(1)}), 0);
    EXPECT_EQ(all(row), (std::vector<Bytes>{c, b, a}));

    t_sketch_image* square = make({L(2), L(2)});
    set(square, 0, 0, a);
    set(square, 1, 0, b);
    set(square, 0, 1, c);
    set(square, 1, 1, d);
    // Without arguments both directions are mirrored, turning the rows a b, c d into d c, b a.
    EXPECT_EQ(send(square, "flip"), 0);
    EXPECT_EQ(all(square), (std::vector<Bytes>{d, c, b, a}));
    EXPECT_EQ(send(square, "flip", {L(0), L(1)}), 0);
    EXPECT_EQ(all(square), (std::vector<Bytes>{b, a, d, c}));
}

TEST_F(ImageBuffer, SwapXYTransposes)
{
    t_sketch_image* x = make({L(3), L(2)});
    // Every pixel carries its own column in blue and its row in green, so its origin can be read
    // after the move: the one from (2, 1) must end at (1, 2).
    for (long y = 0; y < 2; ++y)
        for (long i = 0; i < 3; ++i)
            set(x, i, y, {static_cast<unsigned char>(i), static_cast<unsigned char>(y), 0, 255});
    EXPECT_EQ(send(x, "swapxy"), 0);
    EXPECT_EQ(x->width, 2);
    EXPECT_EQ(x->height, 3);
    EXPECT_EQ(jgraphics_image_surface_get_width(x->surface), 2);
    for (long y = 0; y < 3; ++y)
        for (long i = 0; i < 2; ++i)
            EXPECT_EQ(at(x, i, y), (Bytes{static_cast<unsigned char>(y), static_cast<unsigned char>(i), 0, 255}));
}

TEST_F(ImageBuffer, ScaleResamplesToAtLeastFour)
{
    struct Case {
        std::vector<atom> args;
        long w, h;
    };
    // A side below 4 is raised to 4, so {5, 1} gives 5 by 4. A missing height keeps the current
    // one, here 6.
    const Case cases[] = {
        {{L(2), L(2)}, 4, 4},
        {{L(9)}, 9, 6},
        {{L(5), L(1)}, 5, 4},
        {{L(64), L(48)}, 64, 48},
    };
    for (const Case& c : cases) {
        // Black except for one white corner, which shows whether resampling keeps the image the
        // right way round.
        t_sketch_image* x = filled(6, 6, {0, 0, 0, 255});
        set(x, 0, 0, {255, 255, 255, 255});
        EXPECT_EQ(send(x, "scale", c.args), 0);
        EXPECT_EQ(x->width, c.w);
        EXPECT_EQ(x->height, c.h);
        EXPECT_EQ(jgraphics_image_surface_get_height(x->surface), c.h);
        // Resampling may blend the white pixel with its black neighbours, so a loose lower limit
        // is used; the far corner has no white near it and must stay exactly 0.
        EXPECT_GT(at(x, 0, 0)[0], 30);  // the bright corner stays in its corner
        EXPECT_EQ(at(x, c.w - 1, c.h - 1)[0], 0);
    }
    // Nothing without arguments; a size no image can have leaves the buffer as it was.
    t_sketch_image* x = filled(6, 6, {1, 2, 3, 4});
    EXPECT_EQ(send(x, "scale"), 0);
    // The refusal must come before the old store is replaced, as size and pixels are both expected
    // to survive.
    EXPECT_EQ(send(x, "scale", {L(1L << 20), L(1L << 20)}), -1);
    EXPECT_EQ(x->width, 6);
    EXPECT_EQ(at(x, 5, 5), (Bytes{1, 2, 3, 4}));
}

}  // namespace
