// Text layouts: placement, cutting and ellipses, justification, measuring and glyph queries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "graphics/support/canvas.h"
#include "graphics/support/fonts.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics_juce.h"

namespace {

using kiv::test::Canvas;
using kiv::test::FontHandle;
using kiv::test::test_font;

// A layout released at the end of the scope.
struct Layout {
    // The layout is created with the object and destroyed with it, so a test that stops at a
    // failed ASSERT still releases it.
    Layout() : layout(jtextlayout_create()) {}
    ~Layout() { jtextlayout_destroy(layout); }
    // A copy would hold the same pointer, and both destructors would then destroy one layout.
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    // Lets a Layout be handed straight to the jtextlayout calls; ownership stays here, so the
    // pointer must not be kept past the scope.
    operator t_jtextlayout*() const { return layout; }

    long count() const { return jtextlayout_getnumchars(layout); }
    long char_at(long i) const
    {
        // A refused query is recorded as a failure but does not stop the test: the zero set here
        // is then what the caller gets.
        long ch = 0;
        EXPECT_EQ(jtextlayout_getchar(layout, i, &ch), 0);
        return ch;
    }
    t_rect box(long i) const
    {
        // Zeroed first, so that a refused query gives an empty box rather than indeterminate
        // numbers.
        t_rect r{};
        EXPECT_EQ(jtextlayout_getcharbox(layout, i, &r), 0);
        return r;
    }
    t_jtextlayout* layout;
};

// The width the toolkit itself gives for UTF-8 text in the test font. Expected values come from
// here and not from the layout calls under test.
float width_of(const char* text, double size = 12)
{
    return test_font(size).getStringWidthFloat(juce::String::fromUTF8(text));
}

TEST(TextLayouts, ZeroWidthOrHeightLeavesTheLayoutEmpty)
{
    FontHandle f(12);
    Layout l;
    for (double w : {0.0, 100.0}) {
        // Each pass makes just one side zero: 0 x 50 first, then 100 x 0.
        jtextlayout_set(l, "Hello", f, 0, 0, w, w == 0 ? 50 : 0, JGRAPHICS_TEXT_JUSTIFICATION_LEFT,
                        static_cast<t_jgraphics_textlayout_flags>(0));
        EXPECT_EQ(l.count(), 0);
    }
    // Centring in a rectangle that is not finite would place the glyphs at NaN or infinity.
    const double nan = std::nan(""), inf = HUGE_VAL;
    // The justification 36 is 32 + 4, centred both ways in the toolkit's flags. Each pair spoils
    // one side only, so a check of the width alone or the height alone would not pass.
    for (auto [w, h] : {std::pair{nan, 50.0}, std::pair{inf, 50.0}, std::pair{100.0, nan}, std::pair{100.0, -inf}}) {
        jtextlayout_set(l, "Hello", f, 0, 0, w, h, static_cast<t_jgraphics_text_justification>(36),
                        static_cast<t_jgraphics_textlayout_flags>(0));
        EXPECT_EQ(l.count(), 0) << w << " x " << h;
    }
}

TEST(TextLayouts, FirstBaselineIsTheRoundedAscentBelowTheTop)
{
    FontHandle f(12);
    const float ascent = test_font(12).getAscent();
    // The tops include fractions and a negative value, where cutting off the fraction and rounding
    // to the nearest whole number can differ.
    for (double y : {10.3, 10.7, -4.5}) {
        SCOPED_TRACE(y);
        Layout l;
        jtextlayout_set(l, "Hi", f, 3.6, y, 200, 40, JGRAPHICS_TEXT_JUSTIFICATION_LEFT,
                        static_cast<t_jgraphics_textlayout_flags>(0));
        ASSERT_EQ(l.count(), 2);
        const t_rect b = l.box(0);
        // A box starts one ascent above its baseline, so adding the ascent gives the baseline
        // back. It is the whole number from floor(v + 0.5), while the box's own top usually keeps
        // a fraction.
        EXPECT_FLOAT_EQ(static_cast<float>(b.y + ascent), std::floor(y + ascent + 1.5e-8 + 0.5));
        EXPECT_FLOAT_EQ(static_cast<float>(b.x), 4.0f);  // x rounded as well
        EXPECT_FLOAT_EQ(static_cast<float>(b.height), test_font(12).getHeight());
        EXPECT_EQ(l.char_at(1), 'i');
    }
}

TEST(TextLayouts, CentredLayoutSitsInTheMiddleOfItsRectangle)
{
    FontHandle f(12);
    Layout l;
    // The word fits on one line, so both flag values must give the same placement.
    for (int flags : {1, 0}) {
        SCOPED_TRACE(flags);
        jtextlayout_set(l, "Middle", f, 10, 20, 200, 100, JGRAPHICS_TEXT_JUSTIFICATION_CENTERED,
                        static_cast<t_jgraphics_textlayout_flags>(flags));
        ASSERT_EQ(l.count(), 6);
        const t_rect first = l.box(0), last = l.box(5);
        // The middle of the rectangle is 10 + 200 / 2 = 110 across and 20 + 100 / 2 = 70 down.
        // Half a unit is allowed on either side. The horizontal middle is taken from the left of
        // the first glyph to the right of the last.
        EXPECT_NEAR((first.x + last.x + last.width) / 2, 110, 0.5);
        EXPECT_NEAR(first.y + first.height / 2, 70, 0.5);
    }
}

TEST(TextLayouts, OneLineIsCutAtTheWidth)
{
    FontHandle f(12);
    const char* text = "Hello wonderful world";
    // The limit falls inside the second word, so the text cannot fit, yet several glyphs do.
    const double width = width_of("Hello wo");
    Layout l;
    jtextlayout_set(l, text, f, 5, 0, width, 30, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, JGRAPHICS_TEXTLAYOUT_NOWRAP);
    ASSERT_GT(l.count(), 0);
    EXPECT_LT(l.count(), static_cast<long>(std::strlen(text)));
    // The line starts at x 5, so its right end may reach 5 + width; one more unit is allowed for
    // rounding.
    const t_rect end = l.box(l.count() - 1);
    EXPECT_LE(end.x + end.width, 5 + width + 1);
    // Cutting without the ellipsis flag must not add dots.
    EXPECT_NE(l.char_at(l.count() - 1), '.');

    // Wrapping instead keeps every glyph, on more lines.
    long lines = 0;
    jtextlayout_set(l, text, f, 5, 0, width, 30, JGRAPHICS_TEXT_JUSTIFICATION_LEFT,
                    static_cast<t_jgraphics_textlayout_flags>(0));
    // Start 0 with count -1 covers all glyphs, and the outputs passed as null are not wanted.
    jtextlayout_measuretext(l, 0, -1, 1, nullptr, nullptr, &lines);
    EXPECT_EQ(l.count(), static_cast<long>(std::strlen(text)));
    EXPECT_GT(lines, 1);
}

TEST(TextLayouts, CutLineEndsWithDotsUnlessTheTextIsShort)
{
    FontHandle f(12);
    struct Case {
        const char* text;
        double width;
        bool dots;
    };
    // The long text has room for about nine characters and gets dots. "WWW" has room for one W and
    // two units more, and must be cut without them.
    for (const Case& c : {Case{"Hello wonderful world", width_of("Hello won"), true},
                          Case{"WWW", width_of("W") + 2, false}}) {
        SCOPED_TRACE(c.text);
        Layout l;
        jtextlayout_set(l, c.text, f, 5, 0, c.width, 30, JGRAPHICS_TEXT_JUSTIFICATION_LEFT,
                        JGRAPHICS_TEXTLAYOUT_USEELLIPSIS);
        ASSERT_GE(l.count(), 1);
        // Dots may add three glyphs, but at least one character must have gone: below 21 + 3 = 24
        // for the long text, below 3 for "WWW".
        EXPECT_LT(l.count(), static_cast<long>(std::strlen(c.text)) + (c.dots ? 3 : 0));
        const long n = l.count();
        if (c.dots) {
            // Without three glyphs, the index n - 3 below would be negative.
            ASSERT_GE(n, 3);
            for (long i = n - 3; i < n; ++i)
                EXPECT_EQ(l.char_at(i), '.');
            const t_rect end = l.box(n - 1);
            // Only the left edge of the last dot is held to the limit; the dot itself may stick
            // out beyond it.
            EXPECT_LE(end.x, 5 + c.width);
        } else {
            EXPECT_EQ(l.char_at(n - 1), 'W');
        }
    }
}

TEST(TextLayouts, GlyphQueriesRefuseNullsAndIndicesOutsideTheGlyphs)
{
    FontHandle f(12);
    Layout l;
    jtextlayout_settext(l, "ab", f);
    // The outputs start at -7, a value no query here would give, so the checks at the end show
    // that refused calls left them alone.
    t_rect r{-7, -7, -7, -7};
    long ch = -7;
    // With two glyphs the valid indices are 0 and 1, so 2 is the first one past the end.
    for (long index : {-1L, 2L, 1000L}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(jtextlayout_getcharbox(l, index, &r), -1);
        EXPECT_EQ(jtextlayout_getchar(l, index, &ch), -1);
    }
    EXPECT_EQ(jtextlayout_getcharbox(nullptr, 0, &r), -1);
    EXPECT_EQ(jtextlayout_getcharbox(l, 0, nullptr), -1);
    EXPECT_EQ(jtextlayout_getchar(nullptr, 0, &ch), -1);
    EXPECT_EQ(jtextlayout_getchar(l, 0, nullptr), -1);
    EXPECT_EQ(r.x, -7);
    EXPECT_EQ(ch, -7);

    // settext places the first glyph at x 0 on baseline 0.
    const t_rect first = l.box(0);
    // With the baseline at 0 the box reaches one ascent above it, which makes its top negative.
    EXPECT_EQ(first.x, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(first.y), -test_font(12).getAscent());
    EXPECT_EQ(l.char_at(0), 'a');
}

// Malformed UTF-8 (bad lead bytes, a cut sequence, overlong forms, stray continuation bytes) is
// read within its bytes: no more glyphs than bytes, the characters before it kept. Each form
// comes several times, so that reading past the text would pass the block's padding.
TEST(TextLayouts, MalformedUtf8IsReadWithinItsBytes)
{
    FontHandle f(12);
    Layout l;
    for (const char* form : {"\xff\xfe\xfd", "\xc1\xbf", "\xe2\x8c", "\xe0\x80\x80", "\x80\x80", "\xc0\x80"}) {
        std::string text = "a";
        for (int i = 0; i < 16; ++i)
            text += std::string(form) + "z ";
        // A lead byte at the very end announces a second byte, but the terminator follows. A
        // reader that skips two bytes here would step over the terminator.
        text += "\xc3";
        SCOPED_TRACE(text);
        jtextlayout_set(l, text.c_str(), f, 0, 0, 20, 100, JGRAPHICS_TEXT_JUSTIFICATION_LEFT,
                        static_cast<t_jgraphics_textlayout_flags>(0));
        ASSERT_GE(l.count(), 1);
        // The size counts bytes, so this bound holds however the malformed bytes are split into
        // glyphs.
        EXPECT_LE(l.count(), static_cast<long>(text.size()));
        EXPECT_EQ(l.char_at(0), 'a');
        double w = -1, h = -1;
        long lines = -1;
        // The wrapped measurement takes the same bytes without a layout, so it is checked on them
        // too.
        jfont_text_measuretext_wrapped(f, text.c_str(), 20, 0, &w, &h, &lines);
        EXPECT_GE(lines, 1);
        EXPECT_GT(w, 0);
    }
}

TEST(TextLayouts, MeasuringCountsWhitespaceOnlyWhenAsked)
{
    FontHandle f(12);
    Layout l;
    jtextlayout_settext(l, "ab  ", f);
    double w = 0, h = 0;
    long lines = 0;
    jtextlayout_measuretext(l, 0, -1, 0, &w, &h, &lines);
    EXPECT_NEAR(w, width_of("ab"), 1e-3);
    EXPECT_FLOAT_EQ(static_cast<float>(h), test_font(12).getHeight());
    EXPECT_EQ(lines, 1);
    jtextlayout_measuretext(l, 0, -1, 1, &w, nullptr, nullptr);
    EXPECT_NEAR(w, width_of("ab  "), 1e-3);
    // Start 1 and count 1 select the "b" alone. Its expected width is a difference, since the
    // glyph is measured where it stands after the "a".
    jtextlayout_measuretext(l, 1, 1, 0, &w, nullptr, nullptr);
    EXPECT_NEAR(w, width_of("ab") - width_of("a"), 1e-3);
}

TEST(TextLayouts, MeasuringKeepsStartAndCountWithinTheGlyphs)
{
    FontHandle f(12);
    Layout l;
    jtextlayout_settext(l, "abcd", f);
    const double to_end = width_of("abcd") - width_of("a");
    struct Case {
        long start, count;
        double width;
    };
    // Counts past the last glyph (start + count beyond an int, or a long beyond an int) measure to
    // the end; a start beyond an int measures nothing.
    for (const Case& c : {Case{1, INT_MAX, to_end}, Case{1, LONG_MAX, to_end}, Case{1, 4294967297L, to_end},
                          Case{4294967296L, 2, 0}, Case{4, -1, 0}}) {
        double w = -1;
        jtextlayout_measuretext(l, c.start, c.count, 1, &w, nullptr, nullptr);
        EXPECT_NEAR(w, c.width, 1e-3) << c.start << ", " << c.count;
    }
}

TEST(TextLayouts, WrappedMeasureCountsLines)
{
    FontHandle f(12);
    // Halfway between the two widths, "Hello" fits and "Hello world" does not, so the break must
    // come at the space.
    const double wrap = (width_of("Hello") + width_of("Hello world")) / 2;
    double w = -1, h = -1;
    long lines = -1;
    jfont_text_measuretext_wrapped(f, "Hello world", wrap, 0, &w, &h, &lines);
    EXPECT_EQ(lines, 2);
    // The width reported is that of the widest line, here "world", not the wrapping width.
    EXPECT_NEAR(w, width_of("world"), 1e-3);
    EXPECT_NEAR(h, 2 * test_font(12).getHeight(), 1e-3);

    jfont_text_measuretext_wrapped(f, "Hello world", 1000, 0, &w, &h, &lines);
    EXPECT_EQ(lines, 1);
    EXPECT_NEAR(w, width_of("Hello world"), 1e-3);

    // A wrapping width of 0 gives zero for all three results. They still hold the values of the
    // call before, so the zeros must have been written.
    jfont_text_measuretext_wrapped(f, "Hello world", 0, 1, &w, &h, &lines);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(lines, 0);
}

// Text in one font wraps as the toolkit wraps it: the same glyphs at the same places.
TEST(TextLayouts, WrappedTextIsPlacedAsTheToolkitPlacesIt)
{
    const juce::Font font = test_font(12);
    const float word = font.getStringWidthFloat("Hello");
    const char* texts[] = {
        "Hello world, a few words to wrap here",
        "one\ntwo\r\nthree\rfour",
        "\n\nafter two empty lines",
        "trailing spaces   \n  and leading ones",
        "Averyveryverylongwordwiderthanthelineitself and more",
        "hyphen-joined-words wrap\u00a0only at\u00a0spaces",
    };
    FontHandle f(12);
    Layout l;
    for (const char* text : texts) {
        // From one and a half times the width of "Hello", which makes the texts wrap, to forty
        // times, where only line breaks in the text split it.
        for (float width : {word * 1.5f, word * 3.2f, word * 40.0f}) {
            // In the toolkit's flags 1 is left, 2 right, 4 centred across, 8 top, 16 bottom, 32
            // centred down and 64 justified; the sums combine one of each direction.
            for (int just : {1, 2, 4, 64, 8 + 2, 16 + 4, 32 + 1, 64 + 32}) {
                SCOPED_TRACE(::testing::Message() << text << " | width " << width << " | justification " << just);
                const juce::String s = juce::String::fromUTF8(text);
                juce::GlyphArrangement expected;
                // The mask 112 is 64 + 32 + 16. For 16 + 4 it leaves 16, so the text is placed as
                // a block; for 8 + 2 = 10 it leaves 0, and the first baseline decides the height.
                const bool block = (just & 112) != 0;
                const float baseline =
                    block ? 0.0f : static_cast<float>(std::floor(7.0 + font.getAscent() + 1.5e-8 + 0.5));
                // A block is laid out from baseline 0, because justifyGlyphs then moves it into
                // the rectangle at 3, 7. Other text gets its final baseline at once, from top 7
                // plus the ascent, rounded.
                expected.addJustifiedText(font, s, 3, baseline, width, juce::Justification(just));
                if (block)
                    expected.justifyGlyphs(0, expected.getNumGlyphs(), 3, 7, width, 200, juce::Justification(just));
                jtextlayout_set(l, text, f, 3, 7, width, 200, static_cast<t_jgraphics_text_justification>(just),
                                static_cast<t_jgraphics_textlayout_flags>(0));
                // The counts must agree before the loop, which uses the toolkit's indices on the
                // layout.
                ASSERT_EQ(l.count(), expected.getNumGlyphs());
                for (int i = 0; i < expected.getNumGlyphs(); ++i) {
                    const juce::PositionedGlyph& g = expected.getGlyph(i);
                    const juce::Rectangle<float> b = g.getBounds();
                    const t_rect box = l.box(i);
                    ASSERT_EQ(l.char_at(i), static_cast<long>(g.getCharacter())) << i;
                    ASSERT_FLOAT_EQ(static_cast<float>(box.x), b.getX()) << i;
                    ASSERT_FLOAT_EQ(static_cast<float>(box.y), b.getY()) << i;
                    ASSERT_FLOAT_EQ(static_cast<float>(box.width), b.getWidth()) << i;
                }
            }
        }
    }
}

TEST(TextLayouts, EllipsifiedTextFitsItsWidthAndBuffer)
{
    FontHandle f(12);
    const std::string text = "A rather long line of text";
    const std::string ellipsis = "\xe2\x80\xa6";
    // Unchanged, shortened to end with the ellipsis, or emptied when not even the ellipsis fits.
    enum Result { Same, Shortened, Emptied };
    struct Case {
        std::string text;
        double width;
        long size;
        Result result;
    };
    const double full = width_of(text.c_str());
    // A buffer just holding its text: a dot fewer and an ellipsis of three bytes would not fit.
    const std::string tight = "abcdefgh";
    // Text exactly as wide as the limit is already shortened; one unit more leaves it alone. A
    // size of 6 holds five bytes and the terminator, so at most two bytes stay before the three of
    // the ellipsis. The last literal is split in two because the "c" after \xbf would otherwise be
    // read as part of the hex escape.
    for (const Case& c : {Case{text, full + 1, 64, Same}, Case{text, full, 64, Shortened},
                          Case{text, full / 2, 64, Shortened}, Case{tight, width_of(tight.c_str()) - 0.5, 9, Shortened},
                          Case{text, 1, 64, Emptied}, Case{"abc", 1, 3, Emptied}, Case{text, 0, 64, Emptied},
                          Case{text, width_of("A rat"), 6, Shortened},
                          // Overlong sequences are shorter once decoded than as stored.
                          Case{"ab\xc1\xbf\xc1\xbf\xc1\xbf"
                               "cdefghijklmn",
                               40, 64, Shortened}}) {
        SCOPED_TRACE(testing::Message() << c.text << ": " << c.width << " in " << c.size);
        // The array is larger than each text; the size passed on is the limit that the call has to
        // keep, as small as 3 bytes for "abc".
        char buffer[64];
        std::memcpy(buffer, c.text.c_str(), c.text.size() + 1);
        jfont_ellipsifytext(f, buffer, c.size, c.width);
        const std::string result = buffer;
        if (c.result != Shortened) {
            EXPECT_EQ(result, c.result == Same ? c.text : std::string());
            continue;
        }
        ASSERT_GT(result.size(), ellipsis.size());
        EXPECT_EQ(result.substr(result.size() - ellipsis.size()), ellipsis);
        // Strictly less, since the terminator needs a byte as well.
        EXPECT_LT(static_cast<long>(result.size()), c.size);
        EXPECT_LE(width_of(result.c_str()), c.width + 1e-3);
        // What stands before the ellipsis must be the start of the original, byte for byte.
        const size_t kept = result.size() - ellipsis.size();
        EXPECT_EQ(c.text.compare(0, kept, result, 0, kept), 0);
    }
}

TEST(TextLayouts, DrawingUsesTheTextColourAndLeavesTheContextAlone)
{
    FontHandle f(20);
    Canvas plain(120, 40), with_bg(120, 40);
    t_jrgba red{1, 0, 0, 1}, bg{0, 1, 0, 1};
    t_jtextlayout* a = jtextlayout_create();
    // The second layout carries a green background colour; the pixel comparison below requires its
    // drawing to equal that of the first.
    t_jtextlayout* b = jtextlayout_withbgcolor(with_bg.g, &bg);
    for (t_jtextlayout* l : {a, b}) {
        jtextlayout_set(l, "Kiv", f, 2, 2, 116, 36, JGRAPHICS_TEXT_JUSTIFICATION_LEFT,
                        static_cast<t_jgraphics_textlayout_flags>(0));
        jtextlayout_settextcolor(l, &red);
    }
    // Blue source and a current point are set before drawing, so that a colour or path left behind
    // by the text would show.
    jgraphics_set_source_rgba(plain.g, 0, 0, 1, 1);
    jgraphics_move_to(plain.g, 7, 9);
    jtextlayout_draw(a, plain.g);
    jtextlayout_draw(b, with_bg.g);
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            const kiv::test::Rgba p = plain.at(x, y);
            ASSERT_TRUE(kiv::test::near(p, with_bg.at(x, y), 0)) << x << "," << y;
            // Only fully opaque pixels are compared with pure red; those on the edges of a glyph
            // are partly covered.
            if (p.a == 255) {
                ++inked;
                EXPECT_TRUE(kiv::test::near(p, {255, 0, 0, 255}, 0));
            }
        }
    // Two blank canvases would be equal as well, so some solid pixels are required.
    EXPECT_GT(inked, 20);
    // The source and the current path are as before.
    jgraphics_rectangle(plain.g, 0, 0, 1, 1);
    // The text starts at 2, 2, so the corner pixel is free. It turns blue only if the red of the
    // text did not stay as the source.
    jgraphics_fill(plain.g);
    EXPECT_TRUE(kiv::test::near(plain.at(0, 0), {0, 0, 255, 255}));
    double x = 0, y = 0;
    jgraphics_move_to(with_bg.g, 7, 9);
    jgraphics_get_current_point(with_bg.g, &x, &y);
    EXPECT_EQ(x, 7);
    jtextlayout_destroy(a);
    jtextlayout_destroy(b);
    // Destroying a null layout must be accepted.
    jtextlayout_destroy(nullptr);
}

TEST(TextLayouts, GlyphsFarOffTheSurfaceAreLeftOut)
{
    FontHandle f(20);
    Layout l;
    jtextlayout_settext(l, "ab", f);
    for (double dx : {1e7, -1e9}) {
        Canvas c(60, 40);
        // The layout's baseline is at 0, so moving down by 30 brings the glyphs onto the 40 high
        // surface, while dx takes them far off it sideways.
        jgraphics_translate(c.g, dx, 30);
        jtextlayout_draw(l, c.g);
        // Only dx is taken back and the 30 stays. The second drawing must leave ink in column 5,
        // which shows that the canvas still works after the first.
        jgraphics_translate(c.g, -dx, 0);
        jtextlayout_draw(l, c.g);
        EXPECT_GT(c.column_coverage(5), 0) << dx;
    }
}

TEST(TextLayouts, PathHoldsTheGlyphOutlines)
{
    FontHandle f(20);
    Layout l;
    jtextlayout_settext(l, "H", f);
    t_jpath* path = jtextlayout_createpath(l);
    const juce::Rectangle<float> bounds = jgraphics_juce_path_from_path(path).getBounds();
    // An "H" has no parts that reach outside its box or below its baseline, so its outline can be
    // held to both.
    const t_rect box = l.box(0);
    EXPECT_GT(bounds.getWidth(), 0);
    EXPECT_GE(bounds.getX(), box.x);
    EXPECT_LE(bounds.getRight(), box.x + box.width);
    EXPECT_LE(bounds.getBottom(), 0.5f);  // above the baseline
    // The caller owns the path and has to destroy it, apart from the layout.
    jgraphics_path_destroy(path);
    // A null layout still yields a path, empty but not null, which has to be destroyed like the
    // other.
    t_jpath* empty = jtextlayout_createpath(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(jgraphics_juce_path_from_path(empty).isEmpty());
    jgraphics_path_destroy(empty);
}

}  // namespace
