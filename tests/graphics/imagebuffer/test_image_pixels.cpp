// The image buffer's store, single pixels, fills, alpha conversions, the size attribute and
// reading from other images and files.
#include <cmath>
#include <limits>

#include "graphics/imagebuffer/image_fixture.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"

namespace {

using kiv::test::Bytes;
using kiv::test::F;
using kiv::test::ImageBuffer;
using kiv::test::L;
using kiv::test::O;
using kiv::test::S;

// Asks through the typed message, whose answer is an object atom holding an array of red, green,
// blue and alpha from 0 to 1. The bytes {127, 0, 255, 255}, for example, come back as 1, 0,
// 127/255, 1.
std::vector<double> getpixel(t_sketch_image* x, long px, long py)
{
    atom args[2] = {L(px), L(py)}, rv;
    EXPECT_EQ(object_method_typed(x, gensym("getpixel"), 2, args, &rv), 0);
    auto* array = static_cast<t_atomarray*>(atom_getobj(&rv));
    std::vector<double> out;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(array, &ac, &av);
    for (long i = 0; i < ac; ++i)
        out.push_back(atom_getfloat(av + i));
    // The array is the caller's to free, and this waits until the loop has copied the values out
    // of it.
    object_free(array);
    return out;
}

TEST_F(ImageBuffer, CreationSizesAndOpaqueBlack)
{
    struct Case {
        const char* name;
        std::vector<atom> args;
        long w, h;
    };
    // One number sets both sides, and a side below 1 is raised to 1, so {1, -7} gives 1 by 1.
    const Case cases[] = {
        {"no arguments", {}, 32, 32},
        {"width and height", {L(4), L(3)}, 4, 3},
        {"width alone", {L(5)}, 5, 5},
        {"below 2 becomes 1", {L(1), L(-7)}, 1, 1},
        {"zero", {L(0)}, 1, 1},
    };
    for (const Case& c : cases) {
        t_sketch_image* x = make(c.args);
        ASSERT_NE(x, nullptr) << c.name;
        EXPECT_EQ(x->width, c.w) << c.name;
        EXPECT_EQ(x->height, c.h) << c.name;
        EXPECT_EQ(jgraphics_image_surface_get_width(x->surface), c.w) << c.name;
        for (const Bytes& b : all(x))
            ASSERT_EQ(b, (Bytes{0, 0, 0, 255})) << c.name;
    }
    t_sketch_image* x = make();
    EXPECT_EQ(getpixel(x, 0, 0), (std::vector<double>{0, 0, 0, 1}));
    // Column 32 is one past the last of a 32 wide buffer; reading there answers opaque black
    // instead of failing.
    EXPECT_EQ(getpixel(x, 32, 0), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(object_method(x, gensym("getsurface")), x->surface);
    EXPECT_EQ(object_method(x, gensym("get_image_surface")), x->surface);
}

TEST_F(ImageBuffer, SetPixelConvertsAndRefusesPointsOutside)
{
    t_sketch_image* x = make({L(4), L(3)});
    // The values after the point are red, green, blue, alpha. Red 1.5 is limited to 1 and green
    // -0.2 to 0, while blue 0.5 gives 127.5, cut to 127.
    EXPECT_EQ(send(x, "setpixel", {L(1), L(2), F(1.5), F(-0.2), F(0.5), F(1)}), 0);
    EXPECT_EQ(at(x, 1, 2), (Bytes{127, 0, 255, 255}));
    // Not-a-number counts as 0, so the red byte is 0 and the other three values are still stored.
    EXPECT_EQ(send(x, "setpixel", {L(0), L(0), F(std::numeric_limits<double>::quiet_NaN()), F(1), F(0), F(0.5)}), 0);
    EXPECT_EQ(at(x, 0, 0), (Bytes{0, 255, 0, 127}));
    const auto before = all(x);
    // Valid columns are 0 to 3 and rows 0 to 2, so each point lies one step beyond a different
    // edge.
    for (const std::vector<atom>& where : {std::vector<atom>{L(4), L(0)}, {L(0), L(3)}, {L(-1), L(0)}, {L(0), L(-1)}})
        EXPECT_EQ(send(x, "setpixel", {where[0], where[1], F(1), F(1), F(1), F(1)}), -1);
    EXPECT_EQ(all(x), before);

    const std::vector<double> read = getpixel(x, 1, 2);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_FLOAT_EQ(static_cast<float>(read[0]), 1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(read[2]), 127.0f / 255.0f);
}

TEST_F(ImageBuffer, ClearPremultiplyAndBack)
{
    t_sketch_image* x = make({L(3), L(2)});
    // Clear stores the colour as given: red stays 255 beside alpha 127 until "premultiply" brings
    // it to 255 * 127 / 255 = 127.
    EXPECT_EQ(send(x, "clear", {F(1), F(0), F(0), F(0.5)}), 0);
    for (const Bytes& b : all(x))
        ASSERT_EQ(b, (Bytes{0, 0, 255, 127}));
    send(x, "premultiply");
    EXPECT_EQ(at(x, 2, 1), (Bytes{0, 0, 127, 127}));

    set(x, 0, 0, {10, 20, 200, 128});
    set(x, 1, 0, {10, 20, 200, 0});
    set(x, 2, 0, {10, 20, 200, 255});
    send(x, "premultiply");
    // 200 * 128 / 255 is 100.4, stored as 100. Alpha 0 wipes the colour, which no later step can
    // bring back, and alpha 255 leaves it as it was.
    EXPECT_EQ(at(x, 0, 0), (Bytes{5, 10, 100, 128}));
    EXPECT_EQ(at(x, 1, 0), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(at(x, 2, 0), (Bytes{10, 20, 200, 255}));
    send(x, "unpremultiply");
    // 100 returns to 200 although 100 * 255 / 128 is 199.2, so cutting or rounding to the nearest
    // number would fail here.
    EXPECT_EQ(at(x, 0, 0), (Bytes{10, 20, 200, 128}));
    EXPECT_EQ(at(x, 2, 0), (Bytes{10, 20, 200, 255}));

    set(x, 0, 0, {250, 250, 250, 10});  // more colour than alpha: capped
    send(x, "unpremultiply");
    // 250 * 255 / 10 is 6375, far above what a byte holds; without the cap it would wrap to an
    // unrelated colour.
    EXPECT_EQ(at(x, 0, 0), (Bytes{255, 255, 255, 10}));
}

TEST_F(ImageBuffer, ClearChannelSetsOneByteOrRefusesUnknownNames)
{
    t_sketch_image* x = filled(2, 2, {1, 2, 3, 4});
    // 0.5 becomes 127, and the 7 given for alpha below is limited to 1, hence 255. Blue and red
    // keep their bytes.
    EXPECT_EQ(send(x, "clearchannel", {S("green"), F(0.5)}), 0);
    EXPECT_EQ(send(x, "clearchannel", {S("alpha"), F(7)}), 0);
    for (const Bytes& b : all(x))
        ASSERT_EQ(b, (Bytes{1, 127, 3, 255}));
    EXPECT_EQ(send(x, "clearchannel", {S("hue"), F(0)}), -1);
    EXPECT_EQ(send(x, "clearchannel"), 0);  // red to 1
    for (const Bytes& b : all(x))
        ASSERT_EQ(b, (Bytes{1, 127, 255, 255}));
}

TEST_F(ImageBuffer, SizeAttributeRebuildsAndRefusesSizesBelowOne)
{
    t_sketch_image* x = filled(2, 2, {9, 9, 9, 9});
    atom one = L(5);
    // A single value sets both sides. The rebuild drops the old pixels, so the 9s give way to
    // opaque black.
    EXPECT_EQ(object_attr_setvalueof(x, gensym("size"), 1, &one), 0);
    EXPECT_EQ(x->width, 5);
    EXPECT_EQ(x->height, 5);
    EXPECT_EQ(at(x, 0, 0), (Bytes{0, 0, 0, 255}));
    t_atom_long size[2] = {};
    EXPECT_EQ(object_attr_getlong_array(x, gensym("size"), 2, size), 2);
    EXPECT_EQ(size[1], 5);

    set(x, 4, 4, {1, 2, 3, 4});
    // Each pair has one usable side, which must not be applied alone: {4, 0} may not leave the
    // buffer 4 wide. The marked pixel at (4, 4) would turn black if the store were rebuilt.
    for (std::vector<atom> bad : {std::vector<atom>{L(-3), L(2)}, {L(4), L(0)}}) {
        object_attr_setvalueof(x, gensym("size"), 2, bad.data());
        EXPECT_EQ(x->width, 5);
        EXPECT_EQ(x->height, 5);
        EXPECT_EQ(at(x, 4, 4), (Bytes{1, 2, 3, 4}));
    }
}

TEST_F(ImageBuffer, SizesTooLargeForAnImageLeaveNoStore)
{
    // 1048576 pixels a side at 4 bytes each would take 4 TiB. The object is still made, with a
    // null surface, so each message has to cope with that: "getpixel" answers black, "setpixel"
    // and "flip" answer -1, and "clear" answers 0.
    t_sketch_image* x = make({L(1L << 20), L(1L << 20)});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->surface, nullptr);
    EXPECT_EQ(getpixel(x, 0, 0), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(send(x, "setpixel", {L(0), L(0)}), -1);
    EXPECT_EQ(send(x, "flip"), -1);
    EXPECT_EQ(send(x, "clear"), 0);
}

TEST_F(ImageBuffer, ReadsAnotherBufferIncludingItself)
{
    t_sketch_image* a = filled(3, 2, {1, 2, 3, 4});
    set(a, 2, 1, {50, 60, 70, 80});
    t_sketch_image* b = make({O(a)});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 3);
    EXPECT_EQ(b->height, 2);
    EXPECT_EQ(all(b), all(a));
    // Equal pixels on different surfaces show that the image was copied and is not shared.
    EXPECT_NE(b->surface, a->surface);

    const auto before = all(a);
    // With the same buffer as source and target, the old store must not be given up before its
    // pixels are taken.
    EXPECT_EQ(kiv::graphics::imagebuffer::fromobject(a, a), 0);
    EXPECT_EQ(all(a), before);

    // An object that holds no image: nothing read, the store kept.
    t_atomarray* other = atomarray_new(0, nullptr);
    // The answer is 0 just as after a successful read, so the pixels have to show that nothing
    // changed.
    EXPECT_EQ(kiv::graphics::imagebuffer::fromobject(a, other), 0);
    EXPECT_EQ(all(a), before);
    object_free(other);
}

TEST_F(ImageBuffer, MissingFileAnswersMinusOneAndChangesNothing)
{
    t_sketch_image* x = filled(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(send(x, "read", {S("no_such_image_here.png")}), -1);
    EXPECT_EQ(send(x, "read"), -1);
    EXPECT_EQ(at(x, 1, 1), (Bytes{1, 2, 3, 4}));
    t_sketch_image* y = make({S("no_such_image_here.png")});
    ASSERT_NE(y, nullptr);
    // A failed read at creation still gives an object, but one without a surface, whereas the
    // failed message above kept the old image.
    EXPECT_EQ(y->surface, nullptr);
}

}  // namespace
