// Text on a context: the current font, text drawn at the current point, text outlines.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/support/canvas.h"
#include "graphics/support/fonts.h"
#include "kiv/jfont.h"

namespace {

using kiv::test::Canvas;
using kiv::test::FontHandle;
using kiv::test::kTestFamily;
using kiv::test::test_font;

// The width comes from a toolkit font built for the call, not from a context, so the positions
// expected below are computed independently of the drawing that they check.
float width_of(const char* text, double size)
{
    return test_font(size).getStringWidthFloat(text);
}

// The current font belongs to the context, so each canvas that draws text needs its own call.
void use_test_font(t_jgraphics* g, double size)
{
    jgraphics_select_font_face(g, kTestFamily, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL);
    jgraphics_set_font_size(g, size);
}

// Compares the top left width by height pixels with a tolerance of 0 and stops at the first
// difference. Both canvases must be at least that large.
bool same_pixels(const Canvas& a, const Canvas& b, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!kiv::test::near(a.at(x, y), b.at(x, y), 0))
                return false;
    return true;
}

TEST(ContextText, SecondTextContinuesWhereTheFirstEnded)
{
    // One canvas draws "cd" straight after "ab", the other draws it after an explicit move to 10
    // plus the width of "ab". Equal pixels mean that the first text left the current point exactly
    // there.
    Canvas twice(160, 50), placed(160, 50);
    for (Canvas* c : {&twice, &placed}) {
        use_test_font(c->g, 18);
        jgraphics_move_to(c->g, 10, 30);
        jgraphics_show_text(c->g, "ab");
    }
    double x = 0, y = 0;
    // The point has to be read here, because the next text moves it again.
    jgraphics_get_current_point(twice.g, &x, &y);
    EXPECT_NEAR(x, 10 + width_of("ab", 18), 1e-3);
    EXPECT_NEAR(y, 30, 1e-6);
    jgraphics_show_text(twice.g, "cd");
    jgraphics_move_to(placed.g, 10 + width_of("ab", 18), 30);
    jgraphics_show_text(placed.g, "cd");
    EXPECT_TRUE(same_pixels(twice, placed, 160, 50));
    // Two canvases that both lost "cd" would still be equal, so this looks for ink 2 pixels past
    // the place where "cd" starts.
    EXPECT_GT(twice.column_coverage(static_cast<int>(12 + width_of("ab", 18))), 0);
}

TEST(ContextText, TextFarOffTheSurfaceIsLeftOut)
{
    // Beyond the toolkit's int arithmetic for glyphs, or at NaN.
    for (double x : {1e7, -1e12, std::nan("")}) {
        Canvas far(60, 40), plain(60, 40);
        // Both canvases get a visible "ab" first, so the comparison also notices if the far text
        // disturbs what was already drawn.
        for (Canvas* c : {&far, &plain}) {
            use_test_font(c->g, 18);
            jgraphics_move_to(c->g, 5, 30);
            jgraphics_show_text(c->g, "ab");
        }
        jgraphics_move_to(far.g, x, 30);
        jgraphics_show_text(far.g, "cd");
        EXPECT_TRUE(same_pixels(far, plain, 60, 40)) << x;
    }
}

TEST(ContextText, CurrentPointMovesInUserCoordinates)
{
    Canvas c(200, 100);
    use_test_font(c.g, 12);
    jgraphics_translate(c.g, 20, 10);
    // User (5, 20) lies at base (20 + 2 * 5, 10 + 2 * 20) = (30, 50). The current point is still
    // reported in user units, so it advances by the plain width at size 12, not by twice that.
    jgraphics_scale(c.g, 2, 2);
    jgraphics_move_to(c.g, 5, 20);
    jgraphics_text_path(c.g, "Kiv");
    double x = 0, y = 0;
    jgraphics_get_current_point(c.g, &x, &y);
    EXPECT_NEAR(x, 5 + width_of("Kiv", 12), 1e-3);
    EXPECT_NEAR(y, 20, 1e-4);
    // The outlines are kept in base coordinates: twice as large, shifted.
    t_jpath* kept = jgraphics_copy_path(c.g);
    const juce::Rectangle<float> bounds = jgraphics_juce_path_from_path(kept).getBounds();
    // The margins of 1 leave room for glyphs that reach slightly past the start point or below the
    // baseline. "Kiv" has no descender, so its bottom stays near 50.
    EXPECT_GE(bounds.getX(), 20 + 2 * 5 - 1);
    EXPECT_LE(bounds.getBottom(), 10 + 2 * 20 + 1);
    EXPECT_GT(bounds.getHeight(), 12);
    jgraphics_path_destroy(kept);
}

TEST(ContextText, TextPathDrawsNothingUntilFilled)
{
    Canvas outlined(120, 40), shown(120, 40);
    for (Canvas* c : {&outlined, &shown}) {
        use_test_font(c->g, 20);
        jgraphics_move_to(c->g, 4, 28);
    }
    jgraphics_text_path(outlined.g, "Hi");
    // The whole surface is scanned before anything is filled, as ink found later could come from
    // the fill.
    for (int x = 0; x < 120; ++x)
        ASSERT_EQ(outlined.column_coverage(x), 0);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    jgraphics_show_text(shown.g, "Hi");
    jgraphics_get_current_point(outlined.g, &x1, &y1);
    jgraphics_get_current_point(shown.g, &x2, &y2);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
    // Filling works on the outline that the text call left in the path, so ink here shows that the
    // outline was kept.
    jgraphics_fill(outlined.g);
    EXPECT_GT(outlined.column_coverage(8), 5);
}

TEST(ContextText, ShownTextTakesTheSource)
{
    Canvas c(80, 40);
    use_test_font(c.g, 24);
    jgraphics_set_source_rgba(c.g, 0, 0.5, 0, 1);
    jgraphics_move_to(c.g, 2, 30);
    jgraphics_show_text(c.g, "II");
    int inked = 0;
    // A green of 0.5 becomes 128 of 255. Pixels on glyph edges are partly covered and hold a
    // weaker colour, so just the fully opaque ones are compared.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            if (c.alpha(x, y) == 255) {
                ++inked;
                EXPECT_TRUE(kiv::test::near(c.at(x, y), {0, 128, 0, 255}));
            }
    // Without this count the test would pass on an empty canvas, where the loop compares nothing.
    EXPECT_GT(inked, 10);
}

TEST(ContextText, CurrentFontSizeAndFace)
{
    Canvas c(10, 10);
    // The size is set before the face here, the reverse of use_test_font, so choosing a face must
    // not reset the size.
    jgraphics_set_font_size(c.g, 17);
    jgraphics_select_font_face(c.g, kTestFamily, JGRAPHICS_FONT_SLANT_ITALIC, JGRAPHICS_FONT_WEIGHT_BOLD);
    FontHandle expected(17);
    jfont_set_slant(expected, JGRAPHICS_FONT_SLANT_ITALIC);
    jfont_set_weight(expected, JGRAPHICS_FONT_WEIGHT_BOLD);
    double w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    jgraphics_text_measure(c.g, "Size", &w1, &h1);
    jfont_text_measure(expected, "Size", &w2, &h2);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);

    jgraphics_save(c.g);
    FontHandle other(30, "DejaVu Serif");
    jgraphics_select_jfont(c.g, other);
    jgraphics_set_underline(c.g, 1);
    t_jgraphics_font_extents e1, e2;
    jgraphics_font_extents(c.g, &e1);
    jfont_extents(other, &e2);
    EXPECT_EQ(e1.ascent, e2.ascent);
    jgraphics_restore(c.g);
    // w2 still holds the width from the bold italic font of size 17, so equality shows that
    // restore brought that font back.
    jgraphics_text_measure(c.g, "Size", &w1, &h1);
    EXPECT_EQ(w1, w2);

    long lines = 0;
    // A limit of 1000 is far wider than the text, so it stays on one line and its height equals
    // that of the unwrapped measure.
    jgraphics_text_measuretext_wrapped(c.g, "one two", 1000, 0, &w1, &h1, &lines);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(h1, h2);
}

}  // namespace
