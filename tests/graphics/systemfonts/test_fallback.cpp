// Glyphs of characters a font lacks come from a substitute face; italics a family lacks are
// slanted; the fixed-width trait. All on the pinned fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/font.h"
#include "font/font_extensions.h"
#include "font/slanted_typeface.h"
#include "kiv/jfont.h"
#include "textlayout/textlayout.h"

namespace {

// A font and a layout of a text in it, on one line or wrapped at a width, released at the end of
// the scope.
struct Line {
    Line(const char* family, const char* text, t_jgraphics_font_slant slant = JGRAPHICS_FONT_SLANT_NORMAL,
         double wrap = 0)
        : font(jfont_create(family, slant, JGRAPHICS_FONT_WEIGHT_NORMAL, 12)), layout(jtextlayout_create())
    {
        if (wrap > 0)
            jtextlayout_set(layout, text, font, 0, 0, wrap, 100, JGRAPHICS_TEXT_JUSTIFICATION_LEFT,
                            static_cast<t_jgraphics_textlayout_flags>(0));
        else
            jtextlayout_settext(layout, text, font);
    }
    ~Line()
    {
        jtextlayout_destroy(layout);
        jfont_destroy(font);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    int count() const { return layout->glyphs.getNumGlyphs(); }
    const juce::PositionedGlyph& glyph(int i) const { return layout->glyphs.getGlyph(i); }
    juce::Rectangle<float> outline_bounds() const
    {
        juce::Path p;
        layout->glyphs.createPath(p);
        return p.getBounds();
    }

    t_jfont* font;
    t_jtextlayout* layout;
};

// The glyph's outline and its outline when drawn in the font.
juce::Path outline(const juce::PositionedGlyph& g)
{
    juce::Path p;
    g.createPath(p);
    return p;
}

// Glyph numbers of the faces here are the characters.
juce::Path outline_in(const juce::Font& font, const juce::PositionedGlyph& g)
{
    return outline(juce::PositionedGlyph(font, g.getCharacter(), static_cast<int>(g.getCharacter()), g.getLeft(), g.getBaselineY(),
                                         g.getRight() - g.getLeft(), g.isWhitespace()));
}

TEST(GlyphFallback, EachGlyphCarriesTheFontThatHasIt)
{
    struct Case {
        const char* family;
        const char* text;  // UTF-8
        int substituted;   // the glyph drawn in a substitute, or -1
        const char* substitute;
        bool default_has_it;  // the toolkit's one stand-in face (the default family) has it
    } cases[] = {
        {"DejaVu Sans Mono", "abc", -1, "", true},
        {"DejaVu Sans", "a\xe2\x8c\x92z", 1, "DejaVu Sans Mono", false},  // U+2312
        {"DejaVu Sans Mono", "a\xcb\xafz", 1, "DejaVu Serif", false},      // U+02EF
        {"DejaVu Serif", "x\xd7\x90", 1, "DejaVu Sans", true},             // U+05D0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + c.text);
        const Line line(c.family, c.text);
        const juce::Font& asked = line.font->font;
        ASSERT_EQ(line.count(), juce::String::fromUTF8(c.text).length());
        float x = 0;
        for (int i = 0; i < line.count(); ++i) {
            SCOPED_TRACE(i);
            const juce::PositionedGlyph& g = line.glyph(i);
            EXPECT_FLOAT_EQ(g.getLeft(), x);
            x = g.getRight();
            const juce::Path drawn = outline(g);
            EXPECT_FALSE(drawn.isEmpty());
            if (i != c.substituted) {
                EXPECT_TRUE(drawn == outline_in(asked, g));
                EXPECT_EQ(g.getBounds(), asked.getStringWidthFloat(juce::String::charToString(g.getCharacter())) > 0
                                             ? juce::Rectangle<float>(g.getLeft(), -asked.getAscent(),
                                                                      g.getRight() - g.getLeft(), asked.getHeight())
                                             : g.getBounds());
                continue;
            }
            // The font alone draws its missing-glyph box there.
            if (!c.default_has_it) {
                EXPECT_FALSE(outline_in(asked, g) == drawn);
            }
            const juce::Font substitute = juce::Font(c.substitute, 12.0f, 0).withPointHeight(12.0f);
            EXPECT_TRUE(drawn == outline_in(substitute, g));
            const float width = substitute.getStringWidthFloat(juce::String::charToString(g.getCharacter()));
            EXPECT_GT(width, 0.0f);
            EXPECT_FLOAT_EQ(g.getRight() - g.getLeft(), width);
            t_rect box{};
            ASSERT_EQ(jtextlayout_getcharbox(line.layout, i, &box), 0);
            EXPECT_FLOAT_EQ(static_cast<float>(box.y), -substitute.getAscent());
            EXPECT_FLOAT_EQ(static_cast<float>(box.height), substitute.getHeight());
            EXPECT_FLOAT_EQ(static_cast<float>(box.width), width);
        }
    }
}

// Two words with U+2312, which DejaVu Sans lacks and DejaVu Sans Mono has.
constexpr const char* kTwoWords = "a\xe2\x8c\x92z a\xe2\x8c\x92z";

TEST(GlyphFallback, WrappedLinesPlaceEachGlyphInTheFontThatHasIt)
{
    const Line line("DejaVu Sans", kTwoWords);
    ASSERT_EQ(line.count(), 7);
    // Room for the first word and its space, not for the second word.
    const double wrap = (line.glyph(2).getRight() + line.glyph(6).getRight()) / 2;
    const Line wrapped("DejaVu Sans", kTwoWords, JGRAPHICS_FONT_SLANT_NORMAL, wrap);
    ASSERT_EQ(wrapped.count(), 7);
    const juce::Font& asked = line.font->font;
    const juce::Font mono = juce::Font("DejaVu Sans Mono", 12.0f, 0).withPointHeight(12.0f);
    const float first = wrapped.glyph(0).getBaselineY();
    const float second_x = line.glyph(4).getLeft();
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const juce::PositionedGlyph& g = wrapped.glyph(i);
        const juce::PositionedGlyph& in_line = line.glyph(i);
        // The second word starts the second line; each glyph keeps its width.
        const bool second = i >= 4;
        EXPECT_FLOAT_EQ(g.getBaselineY(), second ? first + asked.getHeight() : first);
        EXPECT_FLOAT_EQ(g.getLeft(), second ? in_line.getLeft() - second_x : in_line.getLeft());
        EXPECT_FLOAT_EQ(g.getRight() - g.getLeft(), in_line.getRight() - in_line.getLeft());
        const juce::Font& face = g.getCharacter() == 0x2312 ? mono : asked;
        EXPECT_TRUE(outline(g) == outline_in(face, g));
        t_rect box{};
        ASSERT_EQ(jtextlayout_getcharbox(wrapped.layout, i, &box), 0);
        EXPECT_FLOAT_EQ(static_cast<float>(box.y), g.getBaselineY() - face.getAscent());
        EXPECT_FLOAT_EQ(static_cast<float>(box.height), face.getHeight());
    }
    EXPECT_FALSE(outline(wrapped.glyph(1)) == outline_in(asked, wrapped.glyph(1)));

    // Measured wrapped, the text is as wide as its glyphs.
    double width = 0, height = 0;
    long lines = 0;
    jfont_text_measuretext_wrapped(line.font, kTwoWords, 1000, 0, &width, &height, &lines);
    EXPECT_EQ(lines, 1);
    EXPECT_FLOAT_EQ(static_cast<float>(width), line.glyph(6).getRight());
    jfont_text_measuretext_wrapped(line.font, kTwoWords, wrap, 0, &width, &height, &lines);
    EXPECT_EQ(lines, 2);
    EXPECT_FLOAT_EQ(static_cast<float>(width), line.glyph(2).getRight());
}

// The fallback switch, set for the scope.
class FallbackSwitch {
public:
    explicit FallbackSwitch(long on) : was_(jfont_getfallbackenabled()) { jfont_setfallbackenabled(on); }
    ~FallbackSwitch() { jfont_setfallbackenabled(was_); }
    FallbackSwitch(const FallbackSwitch&) = delete;
    FallbackSwitch& operator=(const FallbackSwitch&) = delete;

private:
    long was_;
};

TEST(GlyphFallback, WithFallbackOffEveryGlyphStaysInTheAskedFont)
{
    EXPECT_EQ(jfont_getfallbackenabled(), 1);
    const juce::Font mono = juce::Font("DejaVu Sans Mono", 12.0f, 0).withPointHeight(12.0f);
    for (long on : {0L, 1L, 7L}) {
        const FallbackSwitch fallback(on);
        EXPECT_EQ(jfont_getfallbackenabled(), on != 0 ? 1 : 0);
        for (double wrap : {0.0, 1000.0}) {
            SCOPED_TRACE(::testing::Message() << "on " << on << ", wrap " << wrap);
            const Line line("DejaVu Sans", kTwoWords, JGRAPHICS_FONT_SLANT_NORMAL, wrap);
            ASSERT_EQ(line.count(), 7);
            const juce::PositionedGlyph& arc = line.glyph(1);
            const juce::Font& expected = on != 0 ? mono : line.font->font;
            EXPECT_TRUE(outline(arc) == outline_in(expected, arc));
            EXPECT_FLOAT_EQ(arc.getBounds().getHeight(), expected.getHeight());
            EXPECT_FLOAT_EQ(arc.getRight() - arc.getLeft(),
                            expected.getStringWidthFloat(juce::String::charToString(0x2312)));
            // A wrapped measure asked again after the switch follows it as the layout does.
            if (wrap > 0) {
                double width = 0;
                jfont_text_measuretext_wrapped(line.font, kTwoWords, wrap, 0, &width, nullptr, nullptr);
                EXPECT_FLOAT_EQ(static_cast<float>(width), line.glyph(6).getRight());
            }
        }
    }
    EXPECT_EQ(jfont_getfallbackenabled(), 1);
}

TEST(GlyphFallback, ACharacterNoFaceHasStaysInTheFont)
{
    const Line line("DejaVu Sans", "a\xe4\xb8\x80" "b");  // U+4E00
    ASSERT_EQ(line.count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(outline(line.glyph(i)) == outline_in(line.font->font, line.glyph(i))) << i;
}

TEST(GlyphFallback, AFamilyNotInstalledIsDrawnInASubstitute)
{
    const Line line("No Such Family", "ab");
    ASSERT_EQ(line.count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(outline(line.glyph(i)).isEmpty()) << i;
        EXPECT_GT(line.glyph(i).getRight() - line.glyph(i).getLeft(), 0.0f) << i;
    }
}

TEST(GlyphFallback, ItalicOfAFamilyWithoutItalicFaceIsTheUprightSlanted)
{
    const Line upright("DejaVu Sans", "l");
    const Line italic("DejaVu Sans", "l", JGRAPHICS_FONT_SLANT_ITALIC);
    const juce::Rectangle<float> u = upright.outline_bounds(), s = italic.outline_bounds();
    ASSERT_FALSE(u.isEmpty());
    // The stem stands on the baseline: its foot stays, its top leans right by 0.1 of its height.
    EXPECT_NEAR(s.getX(), u.getX(), 0.01);
    EXPECT_NEAR(s.getWidth(), u.getWidth() + 0.1f * u.getHeight(), 0.01);
    EXPECT_NEAR(s.getHeight(), u.getHeight(), 0.01);
    EXPECT_FLOAT_EQ(italic.glyph(0).getRight(), upright.glyph(0).getRight());

    // A family with an italic face uses it as it is.
    t_jfont* serif = jfont_create("DejaVu Serif", JGRAPHICS_FONT_SLANT_ITALIC, JGRAPHICS_FONT_WEIGHT_NORMAL, 12);
    juce::Typeface::Ptr face = serif->font.getTypefacePtr();
    EXPECT_EQ(face->getStyle(), "Italic");
    EXPECT_EQ(dynamic_cast<kiv::graphics::SlantedTypeface*>(face.get()), nullptr);
    jfont_destroy(serif);
}

TEST(GlyphFallback, FixedWidthFamilies)
{
    for (const auto& [family, fixed] : {std::pair{"DejaVu Sans Mono", 1L}, std::pair{"DejaVu Sans", 0L},
                                        std::pair{"DejaVu Serif", 0L}})
        EXPECT_EQ(jfont_isfixedwidth(family), fixed) << family;
    const char* name = jfont_get_default_fixedwidth_name();
    EXPECT_STREQ(name, "DejaVu Sans Mono");
    EXPECT_EQ(jfont_get_default_fixedwidth_name(), name);
}

TEST(GlyphFallback, AnUnderlineRunsUnderASubstitutedGlyph)
{
    t_jfont* font = jfont_create("DejaVu Sans", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 40);
    t_jtextlayout* layout = jtextlayout_create();
    for (long underline : {1L, 0L}) {
        SCOPED_TRACE(underline);
        jfont_set_underline(font, underline);
        jtextlayout_settext(layout, "a\xe2\x8c\x92z", font);  // U+2312 from DejaVu Sans Mono
        const float baseline = 60;
        juce::Image image(juce::Image::ARGB, 200, 100, true);
        {
            juce::Graphics g(image);
            g.setColour(juce::Colours::black);
            layout->glyphs.draw(g, juce::AffineTransform::translation(0, baseline));
        }
        // The arc stays above the baseline; only an underline inks the column below it.
        const juce::PositionedGlyph& arc = layout->glyphs.getGlyph(1);
        const int x = juce::roundToInt((arc.getLeft() + arc.getRight()) / 2);
        int inked = 0;
        for (int y = juce::roundToInt(baseline) + 1; y < juce::roundToInt(baseline) + 20; ++y)
            inked += image.getPixelAt(x, y).getAlpha() > 128 ? 1 : 0;
        EXPECT_EQ(inked > 0, underline == 1);
    }
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

TEST(GlyphFallback, LocalizedNamesAreThoseOfThePickedFace)
{
    using kiv::graphics::localized_family;
    using kiv::graphics::localized_style;
    const juce::Font serif_italic = juce::Font("DejaVu Serif", 12.0f, juce::Font::italic);
    EXPECT_EQ(localized_family(serif_italic), "DejaVu Serif");
    EXPECT_EQ(localized_style(serif_italic), "Italic");
    // A style the family lacks: the face the toolkit picks instead.
    EXPECT_EQ(localized_style(juce::Font("DejaVu Sans Mono", "Oblique", 12.0f)), "Book");
}

}  // namespace
