// Drawing with a box's fill attribute: the drawing object's "attr_setfill" and the transformed
// fill of the drawing interface.
#include <gmock/gmock.h>

#include <vector>

#include "fills_fixture.h"
#include "kiv/jgraphics_attrfill.h"
#include "kiv/jrgba.h"
#include "kiv/mgraphics.h"

namespace kiv::test {
namespace {

using Pixel = std::vector<int>;

// Pixels compare within one step per channel (8-bit rounding).
MATCHER_P(NearPixel, want, "")
{
    for (std::size_t i = 0; i < 4; ++i)
        if (arg[i] < want[i] - 1 || arg[i] > want[i] + 1)
            return false;
    return true;
}

Pixel pixel(t_jsurface* s, int x, int y)
{
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, x, y, &c);
    auto byte = [](double v) { return static_cast<int>(v * 255 + 0.5); };
    return {byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha)};
}

void send(void* x, const char* selector, std::vector<atom> av)
{
    object_method_typed(x, gensym(selector), static_cast<long>(av.size()), av.data(), nullptr);
}

atom num(double v)
{
    atom a;
    atom_setfloat(&a, v);
    return a;
}

atom name(const char* s)
{
    atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

// A box with a fill, and a drawing object attached to it painting into a 20 by 10 image.
class FillDrawing : public FillTest {
protected:
    void SetUp() override
    {
        FillTest::SetUp();
        mgraphics_initclass();
        box = filled();
        ASSERT_NE(box, nullptr);
        surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 20, 10);
        g = jgraphics_create(surface);
        atom owner;
        atom_setobj(&owner, box);
        drawing = object_new_typed(gensym("nobox"), gensym("mgraphics"), 1, &owner);
        ASSERT_NE(drawing, nullptr);
        object_attr_setobj(drawing, gensym("jgraphics"), g);
        atom size[2];
        atom_setlong(size, 20);
        atom_setlong(size + 1, 10);
        object_attr_setvalueof(drawing, gensym("size"), 2, size);
    }
    void TearDown() override
    {
        object_free(drawing);
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
        object_free(box);
        FillTest::TearDown();
    }

    void set_fill(const std::string& json)
    {
        t_dictionary* d = parse(json);
        atom a;
        atom_setobj(&a, d);
        object_attr_setvalueof(box, sym("bgfillcolor"), 1, &a);
        object_free(d);
    }
    // Clears the image, then fills it whole with the current source.
    void paint()
    {
        jgraphics_image_surface_clear(surface, 0, 0, 20, 10);
        send(drawing, "rectangle", {num(0), num(0), num(20), num(10)});
        send(drawing, "fill", {});
    }

    tfilled* box = nullptr;
    t_jsurface* surface = nullptr;
    t_jgraphics* g = nullptr;
    void* drawing = nullptr;
};

const char* const kGradient = R"({"type": "gradient", "color1": [1.0, 0.0, 0.0, 1.0], "color2": [0.0, 0.0, 1.0, 1.0],)"
                              R"( "color": [1.0, 0.0, 0.0, 1.0], "angle": 0.0, "proportion": 0.5})";

TEST_F(FillDrawing, DrawingObjectPaintsWithItsOwnersFill)
{
    set_fill(R"({"type": "color", "color": [0.0, 1.0, 0.0, 1.0]})");
    send(drawing, "attr_setfill", {name("bgfillcolor")});
    paint();
    EXPECT_EQ(pixel(surface, 10, 5), (Pixel{0, 255, 0, 255}));

    // The gradient runs left to right over the recorded size, or over the rectangle given.
    set_fill(kGradient);
    send(drawing, "attr_setfill", {name("bgfillcolor")});
    paint();
    const Pixel left = pixel(surface, 0, 5);
    const Pixel right = pixel(surface, 19, 5);
    EXPECT_GT(left[0], 230);
    EXPECT_GT(right[2], 230);
    send(drawing, "attr_setfill", {name("bgfillcolor"), num(0), num(0), num(40), num(10)});
    paint();
    EXPECT_NEAR(pixel(surface, 19, 5)[0], 128, 12);
    EXPECT_NEAR(pixel(surface, 19, 5)[2], 128, 12);

    // A missing attribute is no colour at all; an empty name leaves the source as it was.
    send(drawing, "set_source_rgba", {num(0), num(0), num(1), num(1)});
    send(drawing, "attr_setfill", {name("")});
    paint();
    EXPECT_EQ(pixel(surface, 10, 5), (Pixel{0, 0, 255, 255}));
    send(drawing, "attr_setfill", {name("nosuchfill")});
    paint();
    EXPECT_EQ(pixel(surface, 10, 5), (Pixel{0, 0, 0, 0}));
}

// Colour operations apply to a solid colour, or to both colours of a gradient.
TEST_F(FillDrawing, TransformedFillRecolours)
{
    struct Case {
        const char* fill;
        const char* transforms;
        Pixel at_left;
        Pixel at_right;
    };
    const char* const red = R"({"type": "color", "color": [1.0, 0.0, 0.0, 1.0]})";
    const Case cases[] = {
        {red, R"({"interpolated": [0.0, 0.0, 1.0, 1.0], "proportion": 0.25})", {191, 0, 64, 255}, {191, 0, 64, 255}},
        {red, R"({"interpolated": [0.0, 0.0, 1.0, 1.0]})", {128, 0, 128, 255}, {128, 0, 128, 255}},
        {red, R"({"overlay": [0.0, 1.0, 0.0, 1.0]})", {0, 255, 0, 255}, {0, 255, 0, 255}},
        {red, R"({"overlay": [0.0, 1.0, 0.0, 1.0], "withalpha": 0.0})", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {red, R"({"contrastwith": "nothing"})", {255, 0, 0, 255}, {255, 0, 0, 255}},
        // Entries that are not numbers are no entries: no alpha, the default proportion.
        {red, R"({"withalpha": "none", "darker": "much"})", {255, 0, 0, 255}, {255, 0, 0, 255}},
        {red, R"({"interpolated": [0.0, 0.0, 1.0, 1.0], "proportion": "half"})", {128, 0, 128, 255},
         {128, 0, 128, 255}},
        {kGradient, R"({"interpolated": [0.0, 1.0, 0.0, 1.0], "proportion": 1.0})", {0, 255, 0, 255},
         {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transforms);
        set_fill(c.fill);
        t_dictionary* transforms = parse(c.transforms);
        t_rect r{0, 0, 20, 10};
        t_jpattern* pattern = jgraphics_attr_setfill_transformed(box, g, sym("bgfillcolor"), &r, transforms);
        object_free(transforms);
        EXPECT_EQ(pattern != nullptr, c.fill == kGradient);
        paint();
        if (pattern)
            jgraphics_pattern_destroy(pattern);
        EXPECT_THAT(pixel(surface, 1, 5), NearPixel(c.at_left));
        EXPECT_THAT(pixel(surface, 18, 5), NearPixel(c.at_right));
    }
}

// The operations run in one fixed order, whatever the order of the keys in the dictionary:
// each pair below gives another colour when run the other way round.
TEST_F(FillDrawing, TransformsRunInTheirFixedOrder)
{
    using Op = void (*)(t_jrgba&);
    struct Step {
        const char* entry;  // the dictionary entry, as JSON
        Op op;
    };
    static const t_jrgba s_blue{0.0, 0.0, 1.0, 1.0};
    const Step darker{R"("darker": 0.4)", [](t_jrgba& c) { jgraphics_jrgba_darker(&c, &c, 0.4); }};
    const Step brighter{R"("brighter": 0.4)", [](t_jrgba& c) { jgraphics_jrgba_brighter(&c, &c, 0.4); }};
    const Step contrasting{R"("contrasting": 0.3)", [](t_jrgba& c) { jgraphics_jrgba_contrasting(&c, &c, 0.3); }};
    const Step contrastwith{R"("contrastwith": [0.0, 0.0, 1.0, 1.0])",
                            [](t_jrgba& c) { jgraphics_jrgba_contrastwith(&c, &c, &s_blue); }};
    const Step interpolated{R"("interpolated": [0.0, 0.0, 1.0, 1.0], "proportion": 0.5)",
                            [](t_jrgba& c) { jgraphics_jrgba_interpolate(&c, &c, &s_blue, 0.5); }};
    const Step overlay{R"("overlay": [0.0, 1.0, 0.0, 0.5])", [](t_jrgba& c) {
                           const t_jrgba top{0.0, 1.0, 0.0, 0.5};
                           jgraphics_jrgba_overlay(&c, &c, &top);
                       }};
    const Step withalpha{R"("withalpha": 0.0)", [](t_jrgba& c) { c.alpha = 0.0; }};
    const std::pair<Step, Step> pairs[] = {
        {darker, brighter},       {brighter, contrasting}, {contrasting, contrastwith}, {contrastwith, interpolated},
        {interpolated, overlay},  {overlay, withalpha},    {darker, overlay},
    };
    const t_jrgba start{0.6, 0.3, 0.2, 1.0};
    auto bytes = [](const t_jrgba& c) {
        auto byte = [](double v) { return static_cast<int>(v * 255 + 0.5); };
        return c.alpha <= 0 ? Pixel{0, 0, 0, 0} : Pixel{byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha)};
    };
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(std::string(first.entry) + " then " + second.entry);
        t_jrgba want = start;
        first.op(want);
        second.op(want);
        t_jrgba other = start;
        second.op(other);
        first.op(other);
        ASSERT_NE(bytes(want), bytes(other)) << "the case does not depend on the order";
        set_fill(R"({"type": "color", "color": [0.6, 0.3, 0.2, 1.0]})");
        // The later operation's key comes first.
        t_dictionary* transforms = parse(std::string("{") + second.entry + ", " + first.entry + "}");
        t_rect r{0, 0, 20, 10};
        EXPECT_EQ(jgraphics_attr_setfill_transformed(box, g, sym("bgfillcolor"), &r, transforms), nullptr);
        object_free(transforms);
        paint();
        EXPECT_THAT(pixel(surface, 10, 5), NearPixel(bytes(want)));
    }
}

// A rectangle filled with the box's fill: only the rectangle is painted, a gradient runs across
// the rectangle itself, and the context's origin is as before.
TEST_F(FillDrawing, AttrFillRectPaintsTheRectangleWithTheFill)
{
    struct Case {
        const char* fill;
        Pixel at_left;   // inside, at the rectangle's left edge
        Pixel at_right;  // inside, at its right edge
    };
    const Case cases[] = {
        {R"({"type": "color", "color": [0.0, 1.0, 0.0, 1.0]})", {0, 255, 0, 255}, {0, 255, 0, 255}},
        {kGradient, {255, 0, 0, 255}, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        set_fill(c.fill);
        jgraphics_image_surface_clear(surface, 0, 0, 20, 10);
        t_rect r{6, 2, 8, 6};
        jgraphics_attr_fillrect(box, g, sym("bgfillcolor"), &r);
        const Pixel left = pixel(surface, 6, 4);
        const Pixel right = pixel(surface, 13, 4);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(left[i], c.at_left[i], 40) << i;
            EXPECT_NEAR(right[i], c.at_right[i], 40) << i;
        }
        for (auto [x, y] : {std::pair{5, 4}, std::pair{14, 4}, std::pair{8, 1}, std::pair{8, 8}})
            EXPECT_EQ(pixel(surface, x, y), (Pixel{0, 0, 0, 0})) << x << "," << y;
        // The origin is back where it was.
        jgraphics_set_source_rgba(g, 1, 1, 1, 1);
        jgraphics_rectangle_fill_fast(g, 0, 0, 1, 1);
        EXPECT_EQ(pixel(surface, 0, 0), (Pixel{255, 255, 255, 255}));
    }
    t_rect r{0, 0, 4, 4};
    jgraphics_attr_fillrect(box, nullptr, sym("bgfillcolor"), &r);
    jgraphics_attr_fillrect(box, g, sym("bgfillcolor"), nullptr);
}

}  // namespace
}  // namespace kiv::test
