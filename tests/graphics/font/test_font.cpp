// Font handles: creation, styles, sizes, null handling, measuring and the installed names.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "font/font.h"
#include "font/guarded_typeface.h"
#include "graphics/support/fonts.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jlegacyfonts.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

using kiv::test::FontHandle;
using kiv::test::kTestFamily;
using kiv::test::test_font;

TEST(Fonts, NullOrEmptyNameKeepsTheDefaultFamily)
{
    // The cast gives both list entries the type const char*. A bare nullptr has a type of its own,
    // and the loop could not deduce one common type.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(name == nullptr ? "null" : "empty");
        t_jfont* f = jfont_create(name, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 12);
        EXPECT_STREQ(jfont_get_family(f)->name, juce::Font().getTypefaceName().toRawUTF8());
        EXPECT_DOUBLE_EQ(jfont_get_font_size(f), 12);
        jfont_destroy(f);
    }
    // A handle made without a name uses the test family, which shows that a given name is not
    // replaced by the default.
    FontHandle named(12);
    EXPECT_STREQ(jfont_get_family(named)->name, kTestFamily);
}

TEST(Fonts, NamesAreDecodedAsUtf8)
{
    // The name has 17 characters in 20 bytes: the u with umlaut takes 2 bytes and the dash takes
    // 3. A hex escape absorbs any hex digits that follow it, so a letter from a to f must not come
    // directly after one.
    const char* name = "Gr\xc3\xbcne Schrift \xe2\x80\x94 A";
    t_jfont* f = jfont_create(name, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 12);
    EXPECT_STREQ(jfont_get_family(f)->name, name);
    EXPECT_EQ(f->font.getTypefaceName().length(), 17);  // characters, not bytes
    // The setter takes a symbol instead of a plain string, and its bytes must be decoded in the
    // same way.
    jfont_set_family(f, gensym("\xc3\x84"));
    EXPECT_STREQ(jfont_get_family(f)->name, "\xc3\x84");
    jfont_destroy(f);
}

TEST(Fonts, CreationTakesAnyNonZeroStyleButSettersOnlyOne)
{
    // The values 2 and 3 are not the named constants. Creation reads them as italic and bold
    // because they are not zero.
    t_jfont* f = jfont_create(kTestFamily, static_cast<t_jgraphics_font_slant>(2),
                              static_cast<t_jgraphics_font_weight>(3), 10);
    EXPECT_EQ(jfont_get_slant(f), JGRAPHICS_FONT_SLANT_ITALIC);
    EXPECT_EQ(jfont_get_weight(f), JGRAPHICS_FONT_WEIGHT_BOLD);
    // The font is italic and bold at this point, so the change is visible: an unknown value sets
    // the style back to normal instead of being ignored.
    jfont_set_slant(f, static_cast<t_jgraphics_font_slant>(2));
    jfont_set_weight(f, static_cast<t_jgraphics_font_weight>(3));
    EXPECT_EQ(jfont_get_slant(f), JGRAPHICS_FONT_SLANT_NORMAL);
    EXPECT_EQ(jfont_get_weight(f), JGRAPHICS_FONT_WEIGHT_NORMAL);
    jfont_set_slant(f, JGRAPHICS_FONT_SLANT_ITALIC);
    jfont_set_weight(f, JGRAPHICS_FONT_WEIGHT_BOLD);
    EXPECT_EQ(jfont_get_slant(f), JGRAPHICS_FONT_SLANT_ITALIC);
    EXPECT_EQ(jfont_get_weight(f), JGRAPHICS_FONT_WEIGHT_BOLD);
    // Underline is a plain flag, so 5 is stored as true and read back as 1.
    jfont_set_underline(f, 5);
    EXPECT_EQ(jfont_get_underline(f), 1);
    jfont_destroy(f);
}

TEST(Fonts, SizesArePointHeights)
{
    FontHandle f(12);
    // 20.5 is exact in single precision, so the size survives the toolkit's float and can be
    // compared as a double.
    jfont_set_font_size(f, 20.5);
    EXPECT_DOUBLE_EQ(jfont_get_font_size(f), 20.5);
    EXPECT_FLOAT_EQ(f.font->font.getHeightInPoints(), 20.5f);
    EXPECT_DOUBLE_EQ(jgraphics_getfontscale(), 1.0);
    // NaN, which the toolkit's height limits let through, leaves the size alone.
    jfont_set_font_size(f, std::nan(""));
    EXPECT_DOUBLE_EQ(jfont_get_font_size(f), 20.5);
    // A new font has no earlier size to fall back on, so the test asks just that its size is a
    // number, not which one.
    t_jfont* made = jfont_create(nullptr, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, std::nan(""));
    EXPECT_FALSE(std::isnan(jfont_get_font_size(made)));
    jfont_destroy(made);
}

TEST(Fonts, EqualityAndReferences)
{
    FontHandle a(12), b(12), c(13);
    // Two separate handles count as equal when their fonts match, so the comparison is by value
    // and not by pointer.
    EXPECT_EQ(jfont_isequalto(a, b), 1);
    EXPECT_EQ(jfont_isequalto(a, c), 0);
    EXPECT_EQ(jfont_isequalto(a, nullptr), 0);
    jfont_set_family(b, gensym("DejaVu Serif"));
    EXPECT_EQ(jfont_isequalto(a, b), 0);
    // A null family is ignored, so the name set two lines above stays.
    jfont_set_family(b, nullptr);
    EXPECT_STREQ(jfont_get_family(b)->name, "DejaVu Serif");
    // Taking a reference returns the same handle and adds one owner, which the destroy call below
    // has to balance.
    EXPECT_EQ(jfont_reference(a), a.font);
    jfont_destroy(a);  // the reference just added; the handle lives on
    EXPECT_DOUBLE_EQ(jfont_get_font_size(a), 12);
}

TEST(Fonts, NullFontsAnswerDefaultsAndWriteNothing)
{
    // The answer is the empty symbol and not null, so a caller can read its name without a check.
    // gensym returns the same symbol for the same text, which is why pointers can be compared.
    EXPECT_EQ(jfont_get_family(nullptr), gensym(""));
    EXPECT_EQ(jfont_get_font_size(nullptr), 0);
    EXPECT_EQ(jfont_get_heighttocharheightratio(nullptr), 1.0);
    EXPECT_EQ(jfont_get_slant(nullptr), 0);
    EXPECT_EQ(jfont_get_weight(nullptr), 0);
    EXPECT_EQ(jfont_get_underline(nullptr), 0);
    EXPECT_EQ(jfont_reference(nullptr), nullptr);
    jfont_destroy(nullptr);
    jfont_set_font_size(nullptr, 3);
    // -7 is no plausible measure, so finding it afterwards proves that the calls with a null font
    // left the outputs alone.
    double w = -7, h = -7;
    jfont_get_em_dimensions(nullptr, &w, &h);
    jfont_text_measure(nullptr, "x", &w, &h);
    t_jgraphics_font_extents e = {-7, -7, -7, -7, -7};
    jfont_extents(nullptr, &e);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
    EXPECT_EQ(e.ascent, -7);
}

TEST(Fonts, MeasuringFollowsTheToolkitFont)
{
    FontHandle f(15);
    const juce::Font expected = test_font(15);
    double w = -7, h = -7;
    // Without text the height is still written, since it depends on the font alone.
    jfont_text_measure(f, nullptr, &w, &h);
    EXPECT_EQ(w, -7);  // no text: the width is left alone
    EXPECT_FLOAT_EQ(static_cast<float>(h), expected.getHeight());
    // Either output pointer may be null, and the other value is still delivered.
    jfont_text_measure(f, "Hello, w\xc3\xb6rld", &w, nullptr);
    EXPECT_FLOAT_EQ(static_cast<float>(w), expected.getStringWidthFloat(juce::String::fromUTF8("Hello, w\xc3\xb6rld")));

    t_jgraphics_font_extents e;
    jfont_extents(f, &e);
    EXPECT_FLOAT_EQ(static_cast<float>(e.ascent), expected.getAscent());
    EXPECT_FLOAT_EQ(static_cast<float>(e.descent), expected.getDescent());
    // The height is exactly the sum of the two parts, with no line gap added.
    EXPECT_DOUBLE_EQ(e.height, e.ascent + e.descent);
    EXPECT_EQ(e.max_x_advance, 0);
    EXPECT_EQ(e.max_y_advance, 0);

    // The typeface measures for a font of height 1, so its width for "M" has to be multiplied by
    // the height of the font.
    jfont_get_em_dimensions(f, &w, &h);
    EXPECT_FLOAT_EQ(static_cast<float>(w),
                    expected.getTypefacePtr()->getStringWidth("M") * expected.getHeight());
    EXPECT_FLOAT_EQ(static_cast<float>(h), expected.getHeight());
    EXPECT_DOUBLE_EQ(jfont_get_heighttocharheightratio(f),
                     1.0 / expected.getTypefacePtr()->getHeightToPointsFactor());
}

// Fonts asked again with the same family, slant, weight and size are the ones made before:
// each is equal to a font made anew and measures every text exactly as it does, and a change
// made to one handle reaches no other.
TEST(Fonts, FontsAskedAgainMeasureAsFontsMadeAnew)
{
    struct Asked {
        const char* name;
        long slant;
        long weight;
        double size;
    };
    // The first row is the plain case, and others change its slant, weight, size or family, so a
    // font kept under an incomplete key would come back for the wrong row. The empty, null and
    // uninstalled names check that substitution gives the same face both ways.
    const Asked asked[] = {
        {kTestFamily, 0, 0, 12},    {kTestFamily, 1, 0, 12},    {kTestFamily, 0, 1, 12},
        {kTestFamily, 1, 1, 12},    {kTestFamily, 0, 0, 12.5},  {kTestFamily, 0, 0, 9},
        {"DejaVu Serif", 0, 0, 12}, {"DejaVu Sans Mono", 0, 1, 10}, {"", 0, 0, 12},
        {nullptr, 1, 0, 14},        {"No Such Family", 0, 0, 12},   {kTestFamily, 0, 0, 0.5},
    };
    const char* const texts[] = {"", "M", "print hello world", "a longer text, wrapped at the box's width",
                                 "Gr\xc3\xbc\xc3\x9f \xe2\x80\x94 \xe6\xbc\xa2\xe5\xad\x97", "two\nlines"};
    // The first round may still build the fonts. The second asks for all of them again, after the
    // other rows have been asked in between.
    for (int round = 0; round < 2; ++round)
        for (const Asked& a : asked) {
            SCOPED_TRACE(std::string(a.name ? a.name : "(null)") + " " + std::to_string(a.slant) +
                         std::to_string(a.weight) + " " + std::to_string(a.size) + " round " + std::to_string(round));
            const juce::Font made = kiv::graphics::make_font(a.name, a.slant, a.weight, a.size);
            const juce::Font anew = kiv::graphics::make_font_uncached(a.name, a.slant, a.weight, a.size);
            // These comparisons are exact, since a reused font has to behave identically and not
            // just similarly.
            EXPECT_TRUE(made == anew);
            EXPECT_EQ(made.getTypefaceName(), anew.getTypefaceName());
            EXPECT_EQ(made.getTypefaceStyle(), anew.getTypefaceStyle());
            EXPECT_EQ(made.getHeight(), anew.getHeight());
            EXPECT_EQ(kiv::graphics::typeface_family(made), kiv::graphics::typeface_family(anew));
            t_jgraphics_font_extents e1{}, e2{};
            kiv::graphics::font_extents(made, &e1);
            kiv::graphics::font_extents(anew, &e2);
            EXPECT_EQ(e1.ascent, e2.ascent);
            EXPECT_EQ(e1.descent, e2.descent);
            // A wrap of 1e9 keeps a line whole, 60 breaks the longer texts, and 5 is narrower than
            // a single word.
            for (const char* text : texts)
                for (const double wrap : {1e9, 60.0, 5.0}) {
                    // The two sets start from different values, so a call that writes nothing
                    // fails the comparison instead of matching by chance.
                    double w1 = -1, h1 = -1, w2 = -2, h2 = -2;
                    long n1 = -1, n2 = -2;
                    kiv::graphics::font_measure_wrapped(made, text, wrap, 1, &w1, &h1, &n1);
                    kiv::graphics::font_measure_wrapped(anew, text, wrap, 1, &w2, &h2, &n2);
                    EXPECT_EQ(w1, w2) << text << " at " << wrap;
                    EXPECT_EQ(h1, h2) << text << " at " << wrap;
                    EXPECT_EQ(n1, n2) << text << " at " << wrap;
                }
        }

    // This handle and the one made below ask for the same family, style and size. All the setters
    // run in between, so if they reached a shared font, the second handle would show the changes.
    t_jfont* changed = jfont_create(kTestFamily, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 11);
    jfont_set_underline(changed, 1);
    jfont_set_font_size(changed, 20);
    jfont_set_weight(changed, JGRAPHICS_FONT_WEIGHT_BOLD);
    jfont_set_family(changed, gensym("DejaVu Serif"));
    t_jfont* again = jfont_create(kTestFamily, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 11);
    EXPECT_TRUE(again->font == kiv::graphics::make_font_uncached(kTestFamily, 0, 0, 11));
    EXPECT_EQ(jfont_get_underline(again), 0);
    EXPECT_DOUBLE_EQ(jfont_get_font_size(again), 11);
    EXPECT_STREQ(jfont_get_family(again)->name, kTestFamily);
    jfont_destroy(changed);
    jfont_destroy(again);
}

// Wrapped measures asked again are answered from the ones kept: every font, text, width and
// whitespace flag, asked in turn and again, measures as a layout made anew, so that no measure
// answers for another font or size of the same text, another width or the other flag.
TEST(Fonts, WrappedMeasuresAskedAgainMatchNewLayouts)
{
    struct Made {
        const char* name;
        // Underline is not an argument of make_font and is set on the returned font afterwards, so
        // two fonts that were asked for identically can still differ when measured.
        bool italic, bold, underline;
        double size;
    };
    // Sizes 12, 12.25 and 13 lie close together, so a key that rounds the size would mix up their
    // measures.
    const Made fonts[] = {
        {kTestFamily, false, false, false, 12}, {kTestFamily, false, true, false, 12},
        {kTestFamily, true, false, false, 12},  {kTestFamily, false, false, true, 12},
        {kTestFamily, false, false, false, 13}, {kTestFamily, false, false, false, 12.25},
        {"DejaVu Serif", false, false, false, 12}, {"DejaVu Sans Mono", false, false, false, 12},
    };
    // "+ 1" and "+ 1 " differ by a trailing space alone, which makes the whitespace flag matter.
    // Null and empty text are separate entries because both must be accepted.
    const char* const texts[] = {nullptr, "", "+ 1", "+ 1 ", "print hello world", "two\nlines",
                                 "Gr\xc3\xbc\xc3\x9f \xe2\x80\x94 \xe6\xbc\xa2\xe5\xad\x97"};
    // The widths 60 and 59 would collide if the key were coarse. NaN is not equal even to itself,
    // so a lookup by plain comparison would never find its entry.
    const double wraps[] = {1e9, 60.0, 59.0, 5.0, 0.0, std::nan("")};
    for (int round = 0; round < 2; ++round)
        for (const char* text : texts)
            for (const double wrap : wraps)
                for (const long whitespace : {0L, 1L})
                    for (const Made& m : fonts) {
                        // The font changes in the innermost loop, so consecutive calls share the
                        // text, width and flag. A measure kept without regard to the font would be
                        // wrong at the very next call.
                        juce::Font font = kiv::graphics::make_font(m.name, m.italic, m.bold, m.size);
                        font.setUnderline(m.underline);
                        double w1 = -1, h1 = -1, w2 = -2, h2 = -2;
                        long n1 = -1, n2 = -2;
                        kiv::graphics::font_measure_wrapped(font, text, wrap, whitespace, &w1, &h1, &n1);
                        // This call builds a new layout and gives the reference values, whatever
                        // the call above took from its kept measures.
                        kiv::graphics::font_measure_wrapped_uncached(font, text, wrap, whitespace, &w2, &h2, &n2);
                        SCOPED_TRACE(testing::Message() << (text ? text : "(null)") << " at " << wrap << " ws "
                                                        << whitespace << " " << m.name << " " << m.size << " round "
                                                        << round);
                        EXPECT_EQ(w1, w2);
                        EXPECT_EQ(h1, h2);
                        EXPECT_EQ(n1, n2);
                        // The same question is asked for the width alone. The answer must not
                        // depend on which outputs the earlier caller wanted.
                        double w3 = -3;
                        kiv::graphics::font_measure_wrapped(font, text, wrap, whitespace, &w3, nullptr, nullptr);
                        EXPECT_EQ(w3, w2);
                    }
}

// The texts kept for their measures are held to a budget of bytes: a long text edited a
// character at a time keeps no thousands of copies of itself.
TEST(Fonts, WrappedMeasuresKeepLongTextsWithinABudget)
{
    const juce::Font font = kiv::graphics::make_font(kTestFamily, false, false, 12);
    // Each text is 1 MiB long, so the 16 of them come to 16 MiB, twice the budget of 8 MiB checked
    // below. Keeping them all would fail.
    std::string text(std::size_t(1) << 20, 'a');
    for (int i = 0; i < 16; ++i) {
        // Changing one letter makes each text different from those before it, so none can be
        // answered from an earlier measure.
        text[0] = static_cast<char>('a' + i);
        double width = -1;
        kiv::graphics::font_measure_wrapped(font, text.c_str(), 0.0, 0, &width, nullptr, nullptr);
        EXPECT_EQ(width, 0);
        // The budget is checked after each text, so going over it for a moment counts as well, not
        // just the final total.
        EXPECT_LE(kiv::graphics::font_measures_kept_text_bytes(), std::size_t(8) << 20) << "text " << i;
    }
}

// A family may name its slanted faces "Oblique": bold italic draws and measures with its bold
// slanted face, not with the plain one.
TEST(Fonts, BoldItalicChoosesTheFamilysBoldObliqueFace)
{
    struct Case {
        t_jgraphics_font_slant slant;
        t_jgraphics_font_weight weight;
        // The style name expected from the typeface that was really chosen, not the style that was
        // asked for.
        const char* face;
    } cases[] = {
        {JGRAPHICS_FONT_SLANT_ITALIC, JGRAPHICS_FONT_WEIGHT_BOLD, "Bold Oblique"},
        {JGRAPHICS_FONT_SLANT_ITALIC, JGRAPHICS_FONT_WEIGHT_NORMAL, "Oblique"},
        {JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD, "Bold"},
    };
    jfont_init();  // as the program starts
    double widths[3] = {};
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.face);
        t_jfont* f = jfont_create("DejaVu Sans", c.slant, c.weight, 20);
        juce::Typeface::Ptr typeface = jfont_get_juce_font(f).getTypefacePtr();
        // The style is read through this pointer next, so the test has to stop here if there is no
        // face.
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getStyle(), c.face);
        double h = 0;
        jfont_text_measure(f, "Wide bold words", &widths[i], &h);
        jfont_destroy(f);
    }
    // Both entries are slanted and use the same text and size, so the weight is the one thing that
    // can make the first wider.
    EXPECT_GT(widths[0], widths[1]);  // bold glyphs are wider
}

TEST(Fonts, ListEntriesNameRegularStylesByFamilyAlone)
{
    const juce::StringArray families{"Alpha", "Beta", "Gamma"};
    // The styles come from a function passed in, so this test does not depend on the fonts
    // installed on the machine.
    const auto styles = [](const juce::String& family) {
        if (family == "Alpha")
            return juce::StringArray{"Regular"};
        if (family == "Beta")
            return juce::StringArray{"Bold", "Italic"};
        return juce::StringArray{"regular", "Bold Italic"};
    };
    // "Regular" is dropped whatever its case, which turns "regular" of Gamma into plain "Gamma".
    // Beta has no regular style, so it gets no entry under its bare name. The order follows the
    // families, then their styles.
    const std::vector<juce::String> expected{"Alpha", "Beta Bold", "Beta Italic", "Gamma", "Gamma Bold Italic"};
    EXPECT_EQ(kiv::graphics::font_list_entries(families, styles), expected);
}

TEST(Fonts, ListOfInstalledFonts)
{
    long count = -1;
    symbol** names = nullptr;
    // Both outputs are required: without either one the call returns -1 and gives no list.
    EXPECT_EQ(jfont_getfontlist(nullptr, &names), -1);
    EXPECT_EQ(jfont_getfontlist(&count, nullptr), -1);
    ASSERT_EQ(jfont_getfontlist(&count, &names), 0);
    // The set is for looking up names and merges duplicates, so the number of entries is checked
    // against count instead.
    std::set<std::string> listed;
    for (long i = 0; i < count; ++i)
        listed.insert(names[i]->name);
    // The array belongs to the caller and is freed here, after the names have been copied into
    // strings. The symbols it points to are not freed.
    sysmem_freeptr(names);
    size_t expected = 0;
    // One entry is expected for each style of each family, regular ones included, since those are
    // listed under the family name and not left out.
    for (const juce::String& family : juce::Font::findAllTypefaceNames())
        expected += static_cast<size_t>(juce::Font::findAllTypefaceStyles(family).size());
    EXPECT_EQ(static_cast<size_t>(count), expected);
    EXPECT_TRUE(listed.count(std::string(kTestFamily) + " Bold")) << "the pinned font set is installed";
}

TEST(Fonts, DefaultFamiliesAndFixedWidth)
{
    const char* mono = jfont_get_default_fixedwidth_name();
    // This compares pointers, not text: repeated calls must return the same string, so a caller
    // may hold on to it.
    EXPECT_EQ(mono, jfont_get_default_fixedwidth_name());
    EXPECT_STRNE(mono, "");
    EXPECT_EQ(jfont_isfixedwidth(mono), 1);
    EXPECT_EQ(jfont_isfixedwidth(kTestFamily), 0);

    // A null buffer of size 0 must be accepted without a write.
    jfont_copy_juce_platform_fontname(nullptr, 0);
    char name[128] = "";
    jfont_copy_juce_platform_fontname(name, sizeof name);
    const juce::String expected = juce::Font().getTypefacePtr()->getName();
    EXPECT_STREQ(name, expected.toRawUTF8());
    // Four bytes leave room for three characters and the terminator, so the name is cut short but
    // still ends properly. The comparison counts characters, so it relies on the name starting
    // with three single-byte ones.
    char small[4] = "xyz";
    jfont_copy_juce_platform_fontname(small, sizeof small);
    EXPECT_STREQ(small, expected.substring(0, 3).toRawUTF8());
}

TEST(Fonts, NormalisedNamesAreConcrete)
{
    symbol* family = nullptr;
    symbol* style = nullptr;
    jfont_normalizefontname(gensym(kTestFamily), &family, &style);
    EXPECT_STREQ(family->name, kTestFamily);
    EXPECT_STREQ(style->name, "Regular");
    // The toolkit's default sans serif name is a placeholder and not a real family, so it must
    // come back as the name of the face it resolves to. The null style pointer shows that this
    // output is optional.
    jfont_normalizefontname(gensym(juce::Font::getDefaultSansSerifFontName().toRawUTF8()), &family, nullptr);
    EXPECT_STREQ(family->name, juce::Font().getTypefacePtr()->getName().toRawUTF8());
}

TEST(Fonts, LegacyFontNumbersGiveTheirNames)
{
    // The legacy font table is set up before a number is looked up in it.
    fontinfo_init();
    // 65536 + 10 has 10 in its low 16 bits, so the font gets size 10.
    t_jfont* f = jfont_create_from_kivfont(4, 65536 + 10);  // the size is taken as 16 bits
    EXPECT_STREQ(jfont_get_family(f)->name, "Courier New");
    EXPECT_DOUBLE_EQ(jfont_get_font_size(f), 10);
    EXPECT_EQ(jfont_get_slant(f), 0);
    jfont_destroy(f);
}

// A thread other than the main one measures while the main thread draws with the same face:
// each loads glyphs the face had not loaded yet. ThreadSanitizer reports the race when the
// glyph lock is missing; the address sanitizer build fails only where it corrupts memory.
TEST(Fonts, MeasuresOnAnotherThreadWhileTheMainThreadDraws)
{
    // Builds n strings of one character each, encoded as UTF-8, from consecutive code points
    // starting at first.
    const auto letters = [](juce::juce_wchar first, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(juce::String::charToString(first + i).toStdString());
        return out;
    };
    // Cyrillic measured, Greek drawn: none of them is loaded before this test.
    const std::vector<std::string> measured = letters(0x0410, 64);
    const std::vector<std::string> drawn = letters(0x0391, 56);
    jfont_init();  // as the program starts
    // A size no other case asks for: a font made anew.
    FontHandle f(13.25);
    const juce::Font toolkit = test_font(13.25);
    // The handle's face, through a font of its own.
    const juce::Font& handle = static_cast<t_jfont*>(f)->font;
    // The two threads use separate font objects but must share one typeface, since that is where
    // glyphs get loaded. The assertion below confirms the sharing, without which the test would
    // prove nothing.
    const juce::Font drawing(handle.getTypefaceName(), handle.getTypefaceStyle(), handle.getHeight());
    ASSERT_EQ(drawing.getTypefacePtr(), handle.getTypefacePtr());
    EXPECT_NE(dynamic_cast<kiv::graphics::GuardedTypeface*>(handle.getTypefacePtr().get()), nullptr);
    // Holds the measuring thread back until the main thread is ready to draw, so that the two
    // loops overlap.
    std::atomic<bool> go{false};
    // Both vectors have their full size before the thread starts, so it writes to existing
    // elements and nothing is reallocated while it runs.
    std::vector<double> widths(measured.size(), -1), wrapped(measured.size(), -1);
    // The lambda uses the locals by reference, so they must outlive the thread. No ASSERT may
    // stand between here and the join: it would return early and destroy a thread that is still
    // joinable, which ends the program.
    std::thread measurer([&] {
        while (!go.load())
            std::this_thread::yield();
        for (std::size_t i = 0; i < measured.size(); ++i) {
            jfont_text_measure(f, measured[i].c_str(), &widths[i], nullptr);
            jfont_text_measuretext_wrapped(f, (measured[i] + " " + measured[i]).c_str(), 1000, 1, &wrapped[i], nullptr,
                                           nullptr);
        }
    });
    juce::Image image(juce::Image::ARGB, 64, 32, true);
    {
        juce::Graphics g(image);
        g.setFont(drawing);
        // The flag is set last, after the image, the graphics object and the font are in place, so
        // drawing starts at once.
        go.store(true);
        for (const std::string& s : drawn)
            g.drawSingleLineText(juce::String::fromUTF8(s.c_str()), 2, 20);
    }
    // The results may be read only after the join, which also makes the thread's writes visible
    // here.
    measurer.join();
    for (std::size_t i = 0; i < measured.size(); ++i) {
        const juce::String text = juce::String::fromUTF8(measured[i].c_str());
        EXPECT_FLOAT_EQ(static_cast<float>(widths[i]), toolkit.getStringWidthFloat(text)) << i;
        // The wrapped text is the letter twice with a space between, on one line of up to 1000, so
        // it has to be wider than the letter alone.
        EXPECT_GT(wrapped[i], widths[i]) << i;
    }
}

}  // namespace

// The toolkit asks the fallback face for a glyph a face lacks, unless the fallback face is that
// face: a fallback face lacking the glyph too (here a family not installed, so no glyph at all)
// gives nothing rather than asking itself again.
TEST(Fonts, AGlyphTheFallbackFaceLacksMeasuresAsNothing)
{
    jfont_init();
    // The fallback name is shared by the whole process, so it is saved here and put back at the
    // end. The checks in between are all EXPECT, which carries on after a failure, so the restore
    // is still reached.
    const juce::String before = juce::Font::getFallbackFontName();
    const juce::String missing = "Kiv Test Family Not Installed";
    juce::Font::setFallbackFontName(missing);
    // The font asks for the same missing family that is now the fallback, which makes its face its
    // own fallback.
    const juce::Font font(missing, 12.0f, juce::Font::plain);
    EXPECT_NE(dynamic_cast<kiv::graphics::GuardedTypeface*>(font.getTypefacePtr().get()), nullptr);
    EXPECT_EQ(font.getStringWidthFloat("ab"), 0.0f);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions("ab", glyphs, offsets);
    // Both characters still get an entry even though neither has a glyph, so positions stay in
    // step with the text.
    EXPECT_EQ(glyphs.size(), 2);
    juce::Path outline;
    // A missing glyph is reported as false for the outline and as null for the edge table, so code
    // that draws has to handle both.
    EXPECT_FALSE(font.getTypefacePtr()->getOutlineForGlyph('a', outline));
    EXPECT_EQ(font.getTypefacePtr()->getEdgeTableForGlyph('a', juce::AffineTransform(), 12.0f), nullptr);
    juce::Font::setFallbackFontName(before);
}
