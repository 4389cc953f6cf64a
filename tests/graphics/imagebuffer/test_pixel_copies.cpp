// Copying and blending pixels and channels from another buffer or from an outside drawing.
#include <climits>

#include "graphics/imagebuffer/image_fixture.h"
#include "graphics/imagebuffer/sketch_fake.h"

namespace {

using kiv::test::Bytes;
using kiv::test::F;
using kiv::test::ImageBuffer;
using kiv::test::L;
using kiv::test::O;
using kiv::test::S;
using kiv::test::SketchFake;
using kiv::test::sketch_fake_new;

// Fixture for sources whose pixels tell where they came from, so a copied pixel shows which source
// position it was read from.
class PixelCopies : public ImageBuffer {
protected:
    // Each pixel's red byte is its column, green its row.
    t_sketch_image* numbered(long w, long h, unsigned char alpha = 255)
    {
        t_sketch_image* x = make({L(w), L(h)});
        // Bytes run blue, green, red, alpha, so the row goes second and the column third. Both
        // casts wrap at 256, so coordinates are unique only in images up to 256 by 256.
        for (long y = 0; y < h; ++y)
            for (long i = 0; i < w; ++i)
                set(x, i, y, {0, static_cast<unsigned char>(y), static_cast<unsigned char>(i), alpha});
        return x;
    }
    static void set_surface(t_jsurface* s, long px, long py, Bytes b)
    {
        // The lock stays in scope until the four bytes are written, since the pixel view is
        // obtained through it.
        kiv::graphics::imagebuffer::PixelLock lock(s, true);
        std::copy_n(b.begin(), 4, lock.pixels().at(px, py));
    }
};

TEST_F(PixelCopies, CopyRectangleIsCutToBothImages)
{
    struct Case {
        const char* name;
        std::vector<atom> where;  // dx dy sx sy w h
        long sx0, sy0;            // source of the buffer's (0, 0), or -1 for untouched
        long cols, rows;          // size of the copied block at the buffer's top left
    };
    // Moving by -3 pushes source columns 0 to 2 off the left, so column 3 lands at 0 and 10 - 3 =
    // 7 columns remain. A negative source origin moves up to 0 without shrinking the 2 by 2 size.
    // In the last case sx 10 is already past column 9, and sx + w would overflow a long if added
    // before cutting.
    const Case cases[] = {
        {"to (-3, 0)", {L(-3), L(0)}, 3, 0, 7, 10},
        {"to (0, -4), 2 wide", {L(0), L(-4), L(0), L(0), L(2)}, 0, 4, 2, 6},
        {"from (5, 6)", {L(0), L(0), L(5), L(6)}, 5, 6, 5, 4},
        {"negative source origin", {L(0), L(0), L(-5), L(-5), L(2), L(2)}, 0, 0, 2, 2},
        {"past the right edge", {L(11), L(0)}, -1, 0, 0, 0},
        {"left of the buffer", {L(-10), L(0)}, -1, 0, 0, 0},
        {"far left and wider than any image", {L(5 - LONG_MAX), L(0), L(10), L(0), L(LONG_MAX), L(1)}, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        t_sketch_image* src = numbered(10, 10);
        t_sketch_image* dst = filled(10, 10, {7, 7, 7, 7});
        std::vector<atom> args{O(src)};
        args.insert(args.end(), c.where.begin(), c.where.end());
        EXPECT_EQ(send(dst, "copypixels", args), 0) << c.name;
        for (long y = 0; y < 10; ++y)
            for (long i = 0; i < 10; ++i) {
                // Rows marked -1 have 0 columns and rows, so no pixel is inside and their source
                // origin is not used.
                const bool inside = i < c.cols && y < c.rows;
                const Bytes expected = inside ? Bytes{0, static_cast<unsigned char>(c.sy0 + y),
                                                      static_cast<unsigned char>(c.sx0 + i), 255}
                                              : Bytes{7, 7, 7, 7};
                ASSERT_EQ(at(dst, i, y), expected) << c.name << " at " << i << "," << y;
            }
    }
    // w and h 0: the whole source, cut to a smaller buffer.
    t_sketch_image* src = numbered(10, 10);
    // From (1, 1) only 3 by 3 pixels fit, so buffer (3, 2) holds source (2, 1), which is green 1
    // and red 2.
    t_sketch_image* small = filled(4, 4, {7, 7, 7, 7});
    EXPECT_EQ(send(small, "copypixels", {O(src), L(1), L(1)}), 0);
    EXPECT_EQ(at(small, 0, 0), (Bytes{7, 7, 7, 7}));
    EXPECT_EQ(at(small, 1, 1), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(at(small, 3, 2), (Bytes{0, 1, 2, 255}));
}

// A missing source, a number or an unknown name is not an error for these two messages: they
// return 0 and leave the buffer alone. The channel messages return -1 instead.
TEST_F(PixelCopies, NoSourceDoesNothing)
{
    t_sketch_image* dst = filled(2, 2, {7, 7, 7, 7});
    EXPECT_EQ(send(dst, "copypixels"), 0);
    EXPECT_EQ(send(dst, "copypixels", {L(3)}), 0);
    EXPECT_EQ(send(dst, "blendpixels", {S("nothing")}), 0);
    EXPECT_EQ(at(dst, 1, 1), (Bytes{7, 7, 7, 7}));
}

TEST_F(PixelCopies, BlendFromAnImageWeighsByItsAlpha)
{
    struct Case {
        double amount;
        unsigned char source_alpha;
        int q;
    };
    // q is the source's weight out of 256. Half of 255 is 127.5, cut to 127; full weight is 256
    // rather than 255; an amount of 2 counts as 1.
    const Case cases[] = {{1, 255, 256}, {0.5, 255, 127}, {1, 128, 128}, {2, 255, 256}, {0, 255, 0}};
    for (const Case& c : cases) {
        t_sketch_image* src = filled(2, 2, {200, 100, 10, c.source_alpha});
        t_sketch_image* dst = filled(2, 2, {40, 50, 60, 70});
        EXPECT_EQ(send(dst, "blendpixels", {O(src), F(c.amount)}), 0);
        // With q 256 the result is exactly the source and with q 0 exactly the buffer. With q 127
        // blue is (200 * 127 + 40 * 129) >> 8 = 119. The buffer's own alpha, 70, is not mixed.
        const auto mix = [&](int s, int d) { return static_cast<unsigned char>((s * c.q + d * (256 - c.q)) >> 8); };
        EXPECT_EQ(at(dst, 1, 1), (Bytes{mix(200, 40), mix(100, 50), mix(10, 60), 70})) << c.amount;
    }
}

TEST_F(PixelCopies, OutsideDrawingIsOpaqueAndHalvedWhenDoubleResolution)
{
    SketchFake* plain = sketch_fake_new(3, 2, false);
    // Alpha 0 here shows that the copy does not take it over: the same pixel arrives with alpha
    // 255, and pixels never drawn arrive as opaque black.
    set_surface(plain->surface, 2, 1, {10, 20, 30, 0});
    t_sketch_image* dst = filled(3, 2, {7, 7, 7, 7});
    EXPECT_EQ(send(dst, "copypixels", {O(plain)}), 0);
    EXPECT_EQ(at(dst, 2, 1), (Bytes{10, 20, 30, 255}));
    EXPECT_EQ(at(dst, 0, 0), (Bytes{0, 0, 0, 255}));

    // Blending ignores the drawing's alpha: q is the amount times 255, 256 at 255.
    t_sketch_image* under = filled(3, 2, {40, 50, 60, 70});
    EXPECT_EQ(send(under, "blendpixels", {O(plain), F(0.5)}), 0);
    EXPECT_EQ(at(under, 2, 1), (Bytes{(10 * 127 + 40 * 129) >> 8, (20 * 127 + 50 * 129) >> 8,
                                      (30 * 127 + 60 * 129) >> 8, 70}));
    // This blends onto the result of the half blend; at weight 256 nothing of that remains except
    // the alpha of 70.
    EXPECT_EQ(send(under, "blendpixels", {O(plain), F(1)}), 0);
    EXPECT_EQ(at(under, 2, 1), (Bytes{10, 20, 30, 70}));

    // Double resolution: 5 by 3 pixels are 2 by 1 logical pixels, each a 2 by 2 average.
    SketchFake* fine = sketch_fake_new(5, 3, true);
    set_surface(fine->surface, 2, 0, {100, 0, 4, 8});
    set_surface(fine->surface, 3, 0, {100, 0, 4, 8});
    set_surface(fine->surface, 2, 1, {100, 0, 4, 8});
    set_surface(fine->surface, 3, 1, {101, 0, 4, 8});
    t_sketch_image* small = filled(4, 4, {7, 7, 7, 7});
    EXPECT_EQ(send(small, "copypixels", {O(fine)}), 0);
    EXPECT_EQ(at(small, 1, 0), (Bytes{100, 0, 4, 255}));
    // The copied block is only 2 by 1, so column 2 and row 1 keep their old bytes.
    EXPECT_EQ(at(small, 2, 0), (Bytes{7, 7, 7, 7}));
    EXPECT_EQ(at(small, 0, 1), (Bytes{7, 7, 7, 7}));

    // Reading the whole drawing keeps its alpha and halves its size.
    t_sketch_image* whole = make({O(fine)});
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->width, 2);
    EXPECT_EQ(whole->height, 1);
    EXPECT_EQ(at(whole, 1, 0), (Bytes{100, 0, 4, 8}));

    object_free(plain);
    object_free(fine);
}

TEST_F(PixelCopies, ChannelCopiesAndUnclampedBlend)
{
    t_sketch_image* src = filled(3, 3, {0, 0, 200, 255});
    t_sketch_image* dst = filled(2, 4, {100, 0, 0, 255});
    EXPECT_EQ(send(dst, "copychannel", {O(src), S("red"), S("green"), L(1)}), 0);
    // The last argument 1 inverts the value: red 200 arrives in green as 255 - 200 = 55.
    EXPECT_EQ(at(dst, 1, 2), (Bytes{100, 55, 0, 255}));
    EXPECT_EQ(at(dst, 1, 3), (Bytes{100, 0, 0, 255}));  // below the source

    // Amount 2: (200·512 + 100·(256 − 512)) >> 8 = 300, stored as its low 8 bits.
    EXPECT_EQ(send(dst, "blendchannel", {O(src), F(2), S("red"), S("blue")}), 0);
    EXPECT_EQ(at(dst, 0, 0)[0], 300 & 0xFF);
    // Channel blending scales the amount by 256, so 0.5 weighs 128, not the 127 of blendpixels.
    // The alpha becomes 58240 >> 8 = 227.
    EXPECT_EQ(send(dst, "blendchannel", {O(src), F(0.5), S("red"), S("alpha")}), 0);
    EXPECT_EQ(at(dst, 0, 0)[3], (200 * 128 + 255 * 128) >> 8);

    // One snapshot covers all four refused calls: an unknown source channel, an unknown target
    // channel, no source image and no arguments at all.
    const auto before = all(dst);
    EXPECT_EQ(send(dst, "copychannel", {O(src), S("cyan")}), -1);
    EXPECT_EQ(send(dst, "copychannel", {O(src), S("red"), S("cyan")}), -1);
    EXPECT_EQ(send(dst, "copychannel", {S("red")}), -1);
    EXPECT_EQ(send(dst, "blendchannel"), -1);
    EXPECT_EQ(all(dst), before);
}

}  // namespace
