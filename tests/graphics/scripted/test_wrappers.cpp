// Pattern, path and SVG wrappers: what they hold, answer and draw.
#include "graphics/scripted/mgraphics_fixture.h"

namespace {

using namespace kiv::test;
using kiv::graphics::scripted::SvgWrapper;

// Holds "</", so setsvg and svg_render read it as markup and not as a file name. The rectangle
// fills the whole 20 by 10 drawing, so an untouched pixel inside it is pure red.
const char* const kRedSquare = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">
  <rect x="0" y="0" width="20" height="10" fill="#ff0000"/></svg>)svg";

TEST_F(Mgraphics, PatternExtendAndTypeNames)
{
    // Made with no arguments, the wrapper still answers both names but gives no matrix.
    auto* empty = make<void>("mgraphics_pattern");
    EXPECT_EQ(ask_sym(empty, "get_extend"), "none");
    EXPECT_EQ(ask_sym(empty, "get_type"), "solid");
    EXPECT_EQ(ask(empty, "get_matrix").a_type, atomtype_none);  // nothing answered

    t_mgraphics* x = standalone(10, 10);
    void* linear = ask(x, "pattern_create_linear", {L(0), L(0), L(10), L(0)}).a_w.w_obj;
    EXPECT_EQ(ask_sym(linear, "get_type"), "linear");
    // The unknown name comes right after "reflect", so the answer "none" shows that it resets the
    // extend; had it been ignored, "reflect" would still stand.
    const std::pair<const char*, const char*> extends[] = {{"reflect", "reflect"}, {"foo", "none"}, {"pad", "pad"}};
    for (const auto& [given, answered] : extends) {
        send(linear, "set_extend", {S(given)});
        EXPECT_EQ(ask_sym(linear, "get_extend"), answered) << given;
    }
    // The offsets land in the last two of the six matrix numbers; the first four stay those of the
    // identity.
    send(linear, "translate", {L(3), L(4)});
    EXPECT_EQ(ask_floats(linear, "get_matrix"), (std::vector<double>{1, 0, 0, 1, 3, 4}));
}

TEST_F(Mgraphics, ColourStopOfOneNumberIsOpaqueBlack)
{
    // 101 pixels over a gradient of length 100 put the centre of pixel 50 at 50.5, just past the
    // middle stop. That is about 1% of the way back to red, roughly 3 of 255, hence the limit of
    // 8.
    t_mgraphics* x = standalone(101, 4);
    atom gradient = ask(x, "pattern_create_linear", {L(0), L(0), L(100), L(0)});
    void* p = gradient.a_w.w_obj;
    send(p, "add_color_stop_rgba", {L(0), L(1), L(0), L(0), L(1)});
    // Only the offset is given. Red on both sides makes the black middle visible, and the alpha
    // check shows that the missing alpha counts as 1, not 0.
    send(p, "add_color_stop_rgba", {F(0.5)});
    send(p, "add_color_stop_rgba", {L(1), L(1), L(0), L(0), L(1)});
    send(x, "set_source", {gradient});
    send(x, "paint");
    const Pixel mid = pixel(x->surface, 50, 1);
    EXPECT_LE(mid.r, 8);
    EXPECT_EQ(mid.a, 255);
    EXPECT_GE(pixel(x->surface, 0, 1).r, 245);
}

TEST_F(Mgraphics, PathsTravelAsWrappers)
{
    t_mgraphics* from = standalone(20, 20);
    send(from, "rectangle", {L(2), L(3), L(4), L(5)});
    atom path = ask(from, "copy_path");
    ASSERT_EQ(path.a_type, atomtype_object);

    t_mgraphics* to = standalone(20, 20);
    send(to, "append_path", {path});
    // Extents are two corners, not a size: 2 + 4 = 6 and 3 + 5 = 8.
    EXPECT_EQ(extents(to->context), (std::vector<double>{2, 3, 6, 8}));
    send(to, "append_path", {O(to)});  // not a path: ignored
    EXPECT_EQ(extents(to->context), (std::vector<double>{2, 3, 6, 8}));
}

TEST_F(Mgraphics, SvgLoadingAndItsFailures)
{
    auto* svg = make<SvgWrapper>("mgraphics_svg");
    EXPECT_EQ(ask(svg, "setsvg", {S(kRedSquare)}).a_w.w_long, 1);
    EXPECT_EQ(object_attr_getlong(svg, gensym("loaded")), 1);

    // "</" marks markup: parsed (and refused), not looked up as a file.
    EXPECT_EQ(ask(svg, "setsvg", {S("broken</x")}).a_w.w_long, 0);
    EXPECT_TRUE(console_.contains("could not create svg object from XML string"));
    EXPECT_FALSE(console_.contains("could not locate svg file"));
    EXPECT_EQ(object_attr_getlong(svg, gensym("loaded")), 0);
    // Filled with -1 so that the zeroes below must have been written by the getter. The failed
    // load has also dropped the drawing loaded before it.
    double size[2] = {-1, -1};
    EXPECT_EQ(object_attr_getdouble_array(svg, gensym("size"), 2, size), 2);
    EXPECT_EQ(size[0], 0);
    EXPECT_EQ(size[1], 0);

    // Kept last, since it posts the very message whose absence is checked above.
    ask(svg, "setsvg", {S("no_such_drawing.svg")});
    EXPECT_TRUE(console_.contains("could not locate svg file: no_such_drawing.svg"));
}

TEST_F(Mgraphics, ColourMapsNeedEightNumbersAndGoWithTheirDrawable)
{
    auto* svg = make<SvgWrapper>("mgraphics_svg", {S(kRedSquare)});
    ASSERT_NE(svg->drawable, nullptr);
    // One number short of a full map, which is four for the colour to replace and four for its
    // replacement. With all eight, opaque red becomes opaque blue.
    send(svg, "mapcolor", {L(1), L(0), L(0), L(1), L(0), L(0), L(1)});
    EXPECT_EQ(svg->colormap, nullptr);
    send(svg, "mapcolor", {L(1), L(0), L(0), L(1), L(0), L(0), L(1), L(1)});
    ASSERT_NE(svg->colormap, nullptr);

    t_mgraphics* x = standalone(20, 10);
    send(x, "svg_render", {O(svg)});
    EXPECT_EQ(pixel(x->surface, 5, 5).b, 255);
    EXPECT_EQ(pixel(x->surface, 5, 5).r, 0);

    // A new drawable drops the map made for the old one, and is drawn in its own colours.
    ask(svg, "setsvg", {S(kRedSquare)});
    EXPECT_EQ(svg->colormap, nullptr);
    t_mgraphics* y = standalone(20, 10);
    send(y, "svg_render", {O(svg)});
    EXPECT_EQ(pixel(y->surface, 5, 5).r, 255);

    // With no drawable loaded, even eight numbers make no map.
    auto* unloaded = make<SvgWrapper>("mgraphics_svg");
    send(unloaded, "mapcolor", {L(1), L(0), L(0), L(1), L(0), L(0), L(1), L(1)});
    EXPECT_EQ(unloaded->colormap, nullptr);
}

TEST_F(Mgraphics, SvgRenderOfMarkupFitsTheRectangle)
{
    t_mgraphics* x = standalone(40, 40);
    // The rectangle is twice the drawing's size, covering y 20 to 40. Pixel (20, 30) would lie
    // outside the drawing at its own size, so red there proves the scaling.
    send(x, "svg_render", {S(kRedSquare), L(0), L(20), L(40), L(20)});
    EXPECT_EQ(pixel(x->surface, 20, 30).r, 255);
    EXPECT_EQ(pixel(x->surface, 20, 10).a, 0);
}

}  // namespace
