// Markup text parsed by the layout class into the runs and links of a component.
#include <cstring>

#include "kiv/hashtab.h"
#include "kiv/sysmem.h"
#include "markup_fixture.h"

namespace kiv::test::markup {
namespace {

const t_jrgba kInk{0.2, 0.2, 0.2, 1};
const Shown kInitial{"DejaVu Sans", 12.0f, juce::Colour(0xff333333)};

// A component filled from markup text with a table of element definitions.
class Layout : public ::testing::Test {
protected:
    Layout()
    {
        elements_ = hashtab_new(0);
        hashtab_flags(elements_, HASHTAB_FLAG_MEMORY);
    }
    ~Layout() override { object_free(elements_); }

    void define(const char* name, const char* format, long islink, long bold, long italic, long underline,
                const t_jrgba* colour = nullptr)
    {
        hashtab_store(elements_, gensym(name),
                      element_new(gensym(name), gensym(format), islink, bold, italic, underline, colour));
    }
    // Whether the text parsed; what it shows is in component.
    bool parse(const std::string& text)
    {
        object* layout = static_cast<object*>(object_new(gensym("nobox"), gensym("layout")));
        EXPECT_NE(layout, nullptr);
        const t_jrgba link{0, 0, 1, 1};
        layout_setcomponent(layout, &component);
        layout_setinitialfont(layout, gensym("DejaVu Sans"), 12, &kInk);
        layout_setlinkstyle(layout, 0, 1, &link);
        layout_initparsing(layout, text.c_str(), elements_);
        const bool ok = layout_parse(layout) != 0;
        object_free(layout);
        return ok;
    }
    std::string shown() const { return describe(*component.getLayout(), kInitial); }

    MarkupComponent component{nullptr, false};

private:
    t_hashtab* elements_;
};

struct Case {
    const char* markup;
    const char* shown;
};

TEST_F(Layout, TagsGiveRunsInTheirFontsColoursAndLinks)
{
    define("o", "object %s", 1, 0, 0, 0);
    const t_jrgba green{0, 1, 0, 1};
    define("em", "", 0, 0, 1, 0, &green);
    define("fmt", "go %d %s %n", 1, 1, 0, 0);
    const Case cases[] = {
        {"a <b>bold</b> c", "'a ' | 'bold' b | ' c'"},
        // The component puts a space between runs that meet without one (runs of the same font
        // and colour show as one).
        {"<B>x</B>y", "'x' b | ' y'"},
        {"<i><u>iu</u></i>", "'iu' i u"},
        {"<font color='#FF0000'>red</font>", "'red' #FFFF0000"},
        {"<font color='ff0000'>red</font>", "'red' #FFFF0000"},
        {"<font color='#F00'>x</font>", "'x' #FF000000"},
        {"<font color='#GG0000'>x</font>", "'x' #FF000000"},
        {"<font face='DejaVu Serif'><font size='20'>x</font>y</font>z",
         "'x' DejaVu Serif 20pt | ' y' DejaVu Serif | ' z'"},
        {"<font color='#FF0000'><font size='20'>x</font></font>", "'x' 20pt #FFFF0000"},
        {"<a href='open foo' title='Open'>click</a>", "'click' u #FF0000FF -> open foo (Open)"},
        {"<a HREF='x'>k</a>", "'k' u #FF0000FF -> x"},
        {"<link help='some text'>see</link>", "'see' u #FF0000FF -> link help \"some text\" "},
        {"<o>print</o>", "'print' #FF0000FF -> object print"},
        {"<em>hi  </em>", "'hi' i #FF00FF00"},
        // A link format is not a print format: only its first %s is replaced.
        {"<fmt>x</fmt>", "'x' b #FF0000FF -> go %d x %n"},
        {"<zz>shown</zz>", "'shown'"},
        {"one\ntwo", "'one two'"},
        {"one<br/>two", "'one\\rtwo'"},
        {"x &lt; y", "'x < y'"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(parse(c.markup)) << c.markup;
        EXPECT_EQ(shown(), c.shown) << c.markup;
    }
}

TEST_F(Layout, MalformedTextStopsWhereItFailsKeepingTheRunsBefore)
{
    EXPECT_FALSE(parse("x < y"));
    EXPECT_FALSE(parse("ok <b>x</b> y < z"));
    EXPECT_EQ(shown(), "'ok ' | 'x' b");
    EXPECT_FALSE(parse("<b>x</i>"));
    EXPECT_FALSE(parse("<!DOCTYPE x [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><b>&e;</b>"));
    EXPECT_EQ(shown(), "");
}

// Each buffer keeps 2,047 bytes, cut before a character that does not fit whole.
TEST_F(Layout, LongTextsAreCutAtACharacterBoundary)
{
    ASSERT_TRUE(parse(std::string(3000, 'x')));
    EXPECT_EQ(component.getLayout()->getText().getText().getNumBytesAsUTF8(), 2047u);
    std::string accented;
    for (int i = 0; i < 1500; ++i)
        accented += "\xc3\xa9";
    ASSERT_TRUE(parse("<a href='t'>" + accented + "</a>"));
    const juce::String text = component.getLayout()->getText().getText();
    EXPECT_EQ(text.getNumBytesAsUTF8(), 2046u);
    EXPECT_EQ(text.getLastCharacter(), juce::juce_wchar(0xe9));
    ASSERT_EQ(component.getLayout()->getLinks().size(), 1u);
    // Nothing after a character left out shows, though it would fit (the parser hands "&" over
    // on its own).
    ASSERT_TRUE(parse(std::string(2046, 'x') + "\xc3\xa9 &amp; y"));
    const juce::String cut = component.getLayout()->getText().getText();
    EXPECT_EQ(cut.getNumBytesAsUTF8(), 2046u);
    EXPECT_EQ(cut.getLastCharacters(2), "xx");
}

TEST(MarkupEscape, EscapesOnlyTheMarkupCharactersAndAlwaysCopies)
{
    const Case cases[] = {{"a&b<c>", "a&#0038;b&#0060;c&#0062;"}, {"abc", "abc"}, {"", ""}};
    for (const Case& c : cases) {
        char* out = nullptr;
        ASSERT_EQ(markup_escapedtext_util(c.markup, &out), 0);
        EXPECT_STREQ(out, c.shown);
        EXPECT_NE(out, c.markup);
        sysmem_freeptr(out);
    }
}

TEST_F(Layout, EscapedTextShowsAsItWas)
{
    char* escaped = nullptr;
    ASSERT_EQ(markup_escapedtext_util("x < y && <b>", &escaped), 0);
    EXPECT_TRUE(parse(escaped));
    sysmem_freeptr(escaped);
    EXPECT_EQ(shown(), "'x < y && <b>'");
}

// Links take the pointer only over their own text.
TEST_F(Layout, AnEmptyLinkIsNotClickable)
{
    ASSERT_TRUE(parse("text <a href='x'> </a>"));
    EXPECT_TRUE(component.getLayout()->getLinks().empty());
}

}  // namespace
}  // namespace kiv::test::markup
