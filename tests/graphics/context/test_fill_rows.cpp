// A fill in bands of rows through a clip region along a slanted path paints the pixels the
// toolkit paints filling at once through the same clip, whatever the context's transform.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "context/context.h"
#include "context/fill_rows.h"
#include "graphics/support/canvas.h"

namespace {

constexpr int kFillRowsSide = 420;

// Turns a centre line into the closed outline of its stroke, so that filling the result paints the
// stroke.
juce::Path fill_rows_stroked(juce::Path p, float width)
{
    juce::Path out;
    juce::PathStrokeType(width).createStrokedPath(out, p);
    return out;
}

juce::Path fill_rows_diagonal()  // a cord's outline from the bottom right to the top left
{
    juce::Path p;
    p.startNewSubPath(390.5f, 395);
    p.cubicTo(390, 415, 20, -10, 20.5f, 8);
    return fill_rows_stroked(p, 1.5f);
}

juce::Path fill_rows_level()  // a cord's outline across the image, nearly level
{
    juce::Path p;
    p.startNewSubPath(2, 180);
    p.cubicTo(2, 200, 398, 190, 397.5f, 215);
    return fill_rows_stroked(p, 1.5f);
}

juce::Path fill_rows_ring()  // a tall closed outline, with a hole
{
    juce::Path p;
    p.addEllipse(60, 20, 300, 380);
    p.addEllipse(100, 60, 220, 300);
    // Even-odd filling: points inside both ellipses are crossed twice and stay empty. Here a row
    // meets the ring in two separate runs.
    p.setUsingNonZeroWinding(false);
    return p;
}

// Rectangles along the diagonal, as a moved cord marks them.
juce::RectangleList<int> fill_rows_staircase(int pieces)
{
    juce::RectangleList<int> r;
    for (int i = 0; i < pieces; ++i) {
        // Takes the middle of each piece. With 24 pieces the first t is 0.5/24, centred on (382,
        // 386), and the last is 23.5/24, centred on (27, 16). Centres lie about 15 by 16 pixels
        // apart, so the 28-pixel squares overlap and the clip has no gaps along the cord.
        const float t = (i + 0.5f) / pieces;
        const int x = static_cast<int>(390 - 370 * t), y = static_cast<int>(395 - 387 * t);
        r.add({x - 14, y - 14, 28, 28});
    }
    return r;
}

struct FillRowsCase {
    const char* name;
    juce::Path (*path)();
    juce::RectangleList<int> (*clip)();
    // Must hold something callable, since fill_rows_drawn calls it for each case; fill_rows_as_is
    // serves where no transform is wanted.
    std::function<void(juce::Graphics&)> place;  // the context's transform
    // The answer expected from fill_in_rows. Checking it keeps a case from passing merely because
    // banding was declined and the pixels agreed.
    bool banded;
};

// Fixes the number of pieces, because FillRowsCase::clip points to a function without arguments.
juce::RectangleList<int> fill_rows_steps()
{
    return fill_rows_staircase(24);
}

juce::RectangleList<int> fill_rows_steps_and_level()  // the steps, and the level cord's row band
{
    juce::RectangleList<int> r = fill_rows_staircase(24);
    // Rows 176 to 219 across the full width, enough for the level cord, which runs between about
    // 180 and 215.
    r.add({0, 176, 420, 44});
    return r;
}

juce::RectangleList<int> fill_rows_whole()
{
    return juce::RectangleList<int>({0, 0, kFillRowsSide, kFillRowsSide});
}

void fill_rows_as_is(juce::Graphics&) {}

// Banding is expected only for the diagonal through the steps, with or without the crossing band,
// and only when the context is unmoved or moved by whole pixels. A new case has to state its
// expected answer as well as its shape.
const FillRowsCase kFillRowsCases[] = {
    {"diagonal through its steps", fill_rows_diagonal, fill_rows_steps, fill_rows_as_is, true},
    {"diagonal through its steps, moved by whole pixels", fill_rows_diagonal, fill_rows_steps,
     [](juce::Graphics& g) { g.setOrigin(3, -5); }, true},
    {"diagonal through its steps, moved by part of a pixel", fill_rows_diagonal, fill_rows_steps,
     [](juce::Graphics& g) { g.addTransform(juce::AffineTransform::translation(0.5f, 0.25f)); }, false},
    {"diagonal through its steps, zoomed", fill_rows_diagonal, fill_rows_steps,
     [](juce::Graphics& g) { g.addTransform(juce::AffineTransform::scale(1.5f)); }, false},
    {"diagonal through the whole image", fill_rows_diagonal, fill_rows_whole, fill_rows_as_is, false},
    // The level cord leaves the steps on their right: banded, its last columns would change.
    {"level cord crossing the steps", fill_rows_level, fill_rows_steps, fill_rows_as_is, false},
    {"level cord through its row band and the steps", fill_rows_level, fill_rows_steps_and_level, fill_rows_as_is,
     false},
    {"diagonal through the steps and a crossing band", fill_rows_diagonal, fill_rows_steps_and_level, fill_rows_as_is,
     true},
    {"ring through the steps", fill_rows_ring, fill_rows_steps, fill_rows_as_is, false},
};

// Sets banded only when inRows is true; otherwise the caller's value stays. Both ways use the same
// image type, transform, clip, colour and path, so any difference in pixels comes from the
// banding.
juce::Image fill_rows_drawn(const FillRowsCase& k, bool inRows, bool& banded)
{
    // Cleared to transparent, so a pixel that is not zero afterwards was painted. The software
    // image type keeps the pixels in memory, where the test reads them.
    juce::Image image(juce::Image::ARGB, kFillRowsSide, kFillRowsSide, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    // Comes before the clip, so that the clip is given in the transformed coordinates and moves or
    // scales together with the path.
    k.place(g);
    g.reduceClipRegion(k.clip());
    // Partly transparent (alpha 0xcc), so a pixel painted twice, say where two bands meet, would
    // come out different from one painted once.
    g.setColour(juce::Colour(0xcc1a33b2));
    // A quarter-pixel shift of the path alone, apart from the context's transform. It must not
    // count against whole-pixel placement: the first case has it and still expects banding.
    const auto t = juce::AffineTransform::translation(0.25f, 0);
    if (inRows)
        banded = kiv::graphics::fill_in_rows(g, k.path(), t, true);
    else
        g.fillPath(k.path(), t);
    return image;
}

TEST(FillInRows, PaintsWhatOneFillPaints)
{
    for (const FillRowsCase& k : kFillRowsCases) {
        SCOPED_TRACE(k.name);
        bool banded = false;
        const juce::Image whole = fill_rows_drawn(k, false, banded);
        // A false answer has to leave the full fill on the image too, because the pixels are
        // compared in every case.
        const juce::Image rows = fill_rows_drawn(k, true, banded);
        EXPECT_EQ(banded, k.banded);
        const juce::Image::BitmapData a(whole, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b(rows, juce::Image::BitmapData::readOnly);
        int painted = 0, differ = 0;
        for (int y = 0; y < kFillRowsSide; ++y)
            for (int x = 0; x < kFillRowsSide; ++x) {
                // Reads the four bytes of an ARGB pixel as one number, so a difference in alpha
                // counts as much as one in colour.
                const auto u = *reinterpret_cast<const uint32_t*>(a.getPixelPointer(x, y));
                const auto v = *reinterpret_cast<const uint32_t*>(b.getPixelPointer(x, y));
                painted += u != 0;
                differ += u != v;
            }
        // Two blank images would also be equal; this makes sure the path met the clip.
        EXPECT_GT(painted, 100);
        EXPECT_EQ(differ, 0);
    }
}

// Through a context, with each kind of source: dashes through a repaint's region paint what one
// fill of their outline paints. An image turned or scaled is sampled along each run of a row,
// which bands of rows may split otherwise.
TEST(FillInRows, ContextFillsWithEachSourcePaintWhatOneFillPaints)
{
    struct Source {
        const char* name;
        // Returns a new pattern that the caller has to destroy. Sources without an image ignore
        // the texture.
        std::function<t_jpattern*(t_jsurface* texture)> make;
    };
    const Source sources[] = {
        {"colour", [](t_jsurface*) { return jgraphics_pattern_create_rgba(0.7, 0.1, 0.2, 0.8); }},
        {"gradient",
         [](t_jsurface*) {
             t_jpattern* p = jgraphics_pattern_create_linear(10, 30, 80, 250);
             jgraphics_pattern_add_color_stop_rgba(p, 0, 0.1, 0.2, 0.9, 1);
             jgraphics_pattern_add_color_stop_rgba(p, 1, 0.9, 0.8, 0.1, 0.5);
             return p;
         }},
        {"image moved by whole pixels",
         [](t_jsurface* t) {
             t_jpattern* p = jgraphics_pattern_create_for_surface(t);
             jgraphics_pattern_translate(p, 3, 5);
             return p;
         }},
        {"image turned and scaled",
         [](t_jsurface* t) {
             t_jpattern* p = jgraphics_pattern_create_for_surface(t);
             jgraphics_pattern_rotate(p, 0.3093);
             jgraphics_pattern_scale(p, 0.6911, 0.6911);
             return p;
         }},
    };
    kiv::test::Canvas texture(17, 13);
    {
        juce::Image im = jgraphics_image_from_surface(texture.surface);
        // The largest values still fit a byte: 16 * 15 = 240, 12 * 19 = 228, 16 * 12 = 192 and 100
        // + 16 * 9 = 244. Red follows the column and green the row, so sampling a neighbouring
        // pixel shows up.
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 17; ++x)
                im.setPixelAt(x, y, juce::Colour(uint8_t(x * 15), uint8_t(y * 19), uint8_t(x * y), uint8_t(100 + x * 9)));
    }
    // Square-capped dashes down a steep cord, through four squares along it.
    juce::Path cord, dashes;
    cord.startNewSubPath(54.026f, -2.908f);
    cord.cubicTo(63.276f, 6.572f, -6.38f, 232.191f, -12.88f, 247.658f);
    // Dash length, then gap length. Square caps add half the width, about 3.9, to both ends of a
    // dash; together 7.8 exceeds the gap of 6.87, so neighbouring dashes overlap slightly and must
    // still be painted as one shape.
    const float lengths[] = {18.371212f, 6.86764717f};
    juce::PathStrokeType(7.815237f, juce::PathStrokeType::mitered, juce::PathStrokeType::square)
        .createDashedStroke(dashes, cord, lengths, 2);
    // The squares share no rows (16 to 50, 76 to 110, 135 to 169, 195 to 229), and the last two
    // begin left of the image, so bands have to handle empty rows and a cut-off edge.
    juce::RectangleList<int> region;
    for (const juce::Rectangle<int>& r : {juce::Rectangle<int>(31, 16, 35, 35), {14, 76, 35, 35}, {-2, 135, 35, 35},
                                          {-17, 195, 35, 35}})
        region.add(r);
    for (const Source& k : sources) {
        SCOPED_TRACE(k.name);
        kiv::test::Canvas banded(kFillRowsSide, kFillRowsSide), once(kFillRowsSide, kFillRowsSide);
        // Both canvases get the same clip, source and path here; only the fill that follows
        // differs.
        for (kiv::test::Canvas* c : {&banded, &once}) {
            c->g->state->graphics()->reduceClipRegion(region);
            t_jpattern* p = k.make(texture.surface);
            jgraphics_set_source(c->g, p);
            // Destroyed before the fill, so the context must keep hold of what it needs from the
            // pattern.
            jgraphics_pattern_destroy(p);
            // Copies the outline element by element. Mitred joints and square caps give straight
            // edges only; a curve element would be skipped without notice, so a rounded stroke
            // style would need more branches.
            for (juce::Path::Iterator it(dashes); it.next();) {
                if (it.elementType == juce::Path::Iterator::startNewSubPath)
                    jgraphics_move_to(c->g, it.x1, it.y1);
                else if (it.elementType == juce::Path::Iterator::lineTo)
                    jgraphics_line_to(c->g, it.x1, it.y1);
                else if (it.elementType == juce::Path::Iterator::closePath)
                    jgraphics_close_path(c->g);
            }
        }
        // The side under test goes through the public fill call. The other repeats by hand what a
        // single fill needs: source installed first, then the context's path under its base
        // transform.
        jgraphics_fill(banded.g);
        juce::Graphics& g = *once.g->state->graphics();
        kiv::graphics::install_source(*once.g->state, g, 1.0);
        g.fillPath(once.g->path, once.g->state->base);
        const juce::Image a = jgraphics_image_from_surface(once.surface);
        const juce::Image b = jgraphics_image_from_surface(banded.surface);
        int painted = 0, differ = 0;
        for (int y = 0; y < kFillRowsSide; ++y)
            for (int x = 0; x < kFillRowsSide; ++x) {
                painted += a.getPixelAt(x, y).getAlpha() != 0;
                differ += a.getPixelAt(x, y) != b.getPixelAt(x, y);
            }
        EXPECT_GT(painted, 100);
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace
