// The program's look and feel, drawn into images off screen after the program's own start-up.
#include <gtest/gtest.h>

#include <algorithm>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/patcherview_neighbours.h"
#include "shell/startup.h"
#include "window/kiv_look_and_feel.h"

namespace {

using kiv::app::createRoundedPath;
using kiv::app::KivLookAndFeel;
using kiv::app::PatcherLookAndFeel;
using kiv::app::theme_colour;

// Fixture for drawing a look and feel without showing a window. The program's layers are started
// once for the whole suite, since the default look and the theme colours are looked up from them.
// Each test then gets its own look, draws into a cleared image and reads pixels back, or asks the
// look for a size directly.
class LookAndFeel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0); }
    static void TearDownTestSuite() { kiv::app::stop_layers(); }

    // The last argument clears the image, so every pixel starts with alpha 0 and anything above
    // that was painted by the test.
    static juce::Image blank(int w, int h) { return {juce::Image::ARGB, w, h, true}; }

    // Counts pixels of any opacity, so an antialiased edge counts as much as a solid fill. The
    // right and bottom edges of the area are exclusive.
    static int painted_pixels(const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    }

    // Built anew for each test, so a changed textIndent or menuStyle does not carry over to the
    // next one.
    KivLookAndFeel look;
};

TEST_F(LookAndFeel, IsTheProgramsDefaultAfterStartUp)
{
    EXPECT_NE(dynamic_cast<KivLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

// A text editor's caret, whatever the font, is one pixel wide.
TEST_F(LookAndFeel, CaretIsOnePixelWideAtEveryFontSize)
{
    for (const float height : {9.0f, 14.0f, 48.0f}) {
        juce::TextEditor editor;
        editor.setLookAndFeel(&look);
        editor.setSize(300, 80);
        editor.setFont(juce::Font(height));
        editor.setText("WWW");
        editor.setCaretPosition(2);
        juce::CaretComponent* caret = nullptr;
        // The lambda is held in a std::function captured by reference so that it can call itself.
        // It searches every level, because the caret need not be a direct child of the editor; if
        // there were several, the last one visited would win.
        std::function<void(juce::Component&)> find = [&](juce::Component& c) {
            for (auto* child : c.getChildren()) {
                if (auto* found = dynamic_cast<juce::CaretComponent*>(child))
                    caret = found;
                find(*child);
            }
        };
        find(editor);
        ASSERT_NE(caret, nullptr) << height;
        // Shows that the caret came from the look set on the editor and is not the toolkit's stock
        // one.
        EXPECT_NE(dynamic_cast<kiv::app::KivCaretComponent*>(caret), nullptr);
        EXPECT_EQ(caret->getWidth(), 1) << height;
        EXPECT_GT(caret->getHeight(), static_cast<int>(height) / 2) << height;
        editor.setLookAndFeel(nullptr);
    }
}

TEST_F(LookAndFeel, PopupMenuItemSizes)
{
    struct Case {
        bool separator;
        int standard;
        int width, height;  // -1: computed below
    };
    int w = 0, h = 0;
    // A separator is half the standard height, so 24 gives 12, and falls back to 10 when there is
    // no standard height. An ordinary item takes the standard height as it is; its width depends
    // on the font, so -1 skips that check here.
    for (const Case c : {Case{true, 0, 50, 10}, Case{true, 24, 50, 12}, Case{false, 30, -1, 30}}) {
        look.getIdealPopupMenuItemSize("Open", c.separator, c.standard, w, h);
        if (c.width >= 0) {
            EXPECT_EQ(w, c.width);
        }
        EXPECT_EQ(h, c.height);
    }
    // Without a standard height: the font height times the factor; the indent is the height.
    look.getIdealPopupMenuItemSize("Open", false, 0, w, h);
    const juce::Font font = look.getPopupMenuFont();
    EXPECT_EQ(h, juce::roundToInt(font.getHeight() * 1.5f));
    // The indent counts once on each side. With a font height of 16, h is 24 and the width is the
    // text plus 48.
    EXPECT_EQ(w, font.getStringWidth("Open") + 2 * h);
    // A textIndent that is set replaces the height as the indent, so the width becomes the text
    // plus 7 on either side, whatever h is.
    look.textIndent = 7;
    look.getIdealPopupMenuItemSize("Open", false, 0, w, h);
    EXPECT_EQ(w, font.getStringWidth("Open") + 14);
}

TEST_F(LookAndFeel, TabWidthFollowsTheNameLength)
{
    // The expected widths are measured in this font, so its name, size and weight must agree with
    // what the look uses for tab text.
    const juce::Font font("Lucida Grande", 13.6f, juce::Font::bold);
    juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel(&look);
    for (const char* name : {"i", "W", "ab", "Il", "A longer name"}) {
        bar.clearTabs();
        bar.addTab(name, juce::Colours::grey, -1);
        const int text = font.getStringWidth(juce::String(name).trim());
        // The minimum of 60 applies only from two characters up. A text 20 wide gives 50 for a
        // one-letter name but 60 for a longer one; a text 45 wide gives 75 either way.
        const int expected = juce::String(name).length() >= 2 ? std::max(text + 30, 60) : text + 30;
        EXPECT_EQ(look.getTabButtonBestWidth(*bar.getTabButton(0), 24), expected) << name;
    }
    bar.setLookAndFeel(nullptr);
}

// Non-fading bars are drawn only when the content does not fit; fading ones always.
TEST_F(LookAndFeel, ScrollBarIsDrawnOnlyWhenItScrolls)
{
    long mode = 1;
    // The hook's lambda captures nothing, so it reaches the local mode through this static
    // pointer. The pointer is good only while this test runs, which is why the saved hook has to
    // be put back at the end.
    static long* s_mode = nullptr;
    s_mode = &mode;
    auto& n = kiv::patcherview::neighbours();
    const auto saved = n.preference_long;
    n.preference_long = [](const char*) -> t_atom_long { return *s_mode; };
    // One object serves all the cases, so they pass only if the mode is read at drawing time and
    // not kept from construction.
    PatcherLookAndFeel patcher;
    struct Case {
        long mode;
        double content;
        bool drawn;
    };
    for (const Case c : {Case{1, 100.0, false}, Case{1, 400.0, true}, Case{0, 100.0, true}, Case{0, 400.0, true}}) {
        mode = c.mode;
        juce::ScrollBar bar(true);
        bar.setRangeLimits(0.0, c.content);
        bar.setCurrentRange(0.0, 100.0);
        bar.setSize(15, 200);
        juce::Image image = blank(15, 200);
        juce::Graphics g(image);
        // The thumb is the visible share of the 200 pixel track: content of 400 gives 50, and
        // content of 100 gives the full 200.
        const int thumb = static_cast<int>(200.0 * 100.0 / std::max(100.0, c.content));
        patcher.drawScrollbar(g, bar, 0, 0, 15, 200, true, 0, thumb, false, false);
        EXPECT_EQ(painted_pixels(image, image.getBounds()) > 0, c.drawn) << c.mode << " " << c.content;
    }
    n.preference_long = saved;
}

TEST_F(LookAndFeel, ScrollBarModeSetsWidthAndFading)
{
    static long s_mode = 0, s_system = 0;
    auto& n = kiv::patcherview::neighbours();
    const auto saved = n.preference_long;
    // Only the scroll bar mode is answered from the case; any other preference reads as 0.
    n.preference_long = [](const char* name) -> t_atom_long {
        return std::string(name) == "setscrollbarmode" ? s_mode : 0;
    };
    kiv::app::set_system_scrollbar_preference([] { return s_system; });
    struct Case {
        long mode, system;
        int width, fade;
    };
    PatcherLookAndFeel patcher;
    // Mode 1 is wide and does not fade, mode 0 is narrow and fades, and each is paired with the
    // system value that would say the opposite. Mode 2 follows the system: 0 gives the narrow
    // fading bar, 1 the wide fixed one.
    for (const Case c : {Case{1, 0, 15, 0}, Case{0, 1, 11, 700}, Case{2, 0, 11, 700}, Case{2, 1, 15, 0}}) {
        s_mode = c.mode;
        s_system = c.system;
        EXPECT_EQ(patcher.getDefaultScrollbarWidth(), c.width) << c.mode << " " << c.system;
        EXPECT_EQ(patcher.getScrollbarFadeOutTime(), c.fade) << c.mode << " " << c.system;
    }
    // Both hooks are global and read this test's statics, so they are reset before later tests ask
    // for a scroll bar.
    kiv::app::set_system_scrollbar_preference({});
    n.preference_long = saved;
    // The application's look never fades.
    EXPECT_EQ(look.getDefaultScrollbarWidth(), 15);
    EXPECT_EQ(look.getScrollbarFadeOutTime(), 0);
}

// The outline's colour: the posted-text colour at half alpha when disabled, 0.85 in an inactive
// window, unchanged in an active one.
TEST_F(LookAndFeel, ButtonOutlineAlphaFollowsStateAndWindow)
{
    const juce::Colour text = theme_colour("kivwindow_posttext");
    struct Case {
        bool enabled, in_inactive_window;
        float alpha;
    };
    // Being disabled wins over the inactive window: the second case expects 0.5, not 0.5 times
    // 0.85. The full-alpha case uses a button that sits in no window at all.
    for (const Case c : {Case{false, false, 0.5f}, Case{false, true, 0.5f}, Case{true, true, 0.85f},
                         Case{true, false, 1.0f}}) {
        // The window is not added to the desktop, so it cannot be the active one.
        juce::DocumentWindow window("w", juce::Colours::white, 0, false);
        juce::TextButton button("OK");
        button.setSize(80, 40);
        button.setEnabled(c.enabled);
        if (c.in_inactive_window)
            window.setContentNonOwned(&button, false);
        juce::Image image = blank(80, 40);
        juce::Graphics g(image);
        look.drawButtonBackground(g, button, juce::Colours::red, false, false);
        // The top edge runs along row 2 (y = 2.5, one pixel wide).
        const juce::Colour got = image.getPixelAt(40, 2);
        // The factor multiplies the theme colour's own alpha, which need not be 1. The tolerance
        // of 0.02 is about five steps of an 8-bit alpha.
        EXPECT_NEAR(got.getFloatAlpha(), text.getFloatAlpha() * c.alpha, 0.02f) << c.enabled << c.in_inactive_window;
        // An 8-bit premultiplied pixel keeps the channel to about 255 / alpha steps.
        EXPECT_NEAR(got.getRed(), text.getRed(), 1.0 + 512.0 / std::max(1, int(got.getAlpha())))
            << c.enabled << c.in_inactive_window;
        EXPECT_EQ(image.getPixelAt(40, 20).getAlpha(), 0) << "the background is not filled";
        // The window does not own the button, which lives on the stack, so it is taken out before
        // either is destroyed.
        if (c.in_inactive_window)
            window.clearContentComponent();
    }
}

// A table header given colours of its own (a data view's) is drawn in them: background,
// column lines and caption; without them in the theme's.
TEST_F(LookAndFeel, TableHeadersTakeTheirOwnColoursElseTheThemes)
{
    const juce::Colour light(0xffd9d9d6), line(0xffb3b3b3), ink(0xff203080);
    struct Case {
        bool own;
        juce::Colour background, caption;
    };
    for (const Case& c : {Case{false, theme_colour("toolbar_background_active"), theme_colour("kivwindow_posttext")},
                          Case{true, light, ink}}) {
        SCOPED_TRACE(c.own);
        juce::TableHeaderComponent header;
        // Two columns of 100 put the first one's right edge at x = 99, where the column line is
        // looked for; x = 50 is well clear of it.
        header.addColumn("Count", 1, 100);
        header.addColumn("Value", 2, 100);
        header.setSize(200, 20);
        if (c.own) {
            header.setColour(juce::TableHeaderComponent::backgroundColourId, light);
            header.setColour(juce::TableHeaderComponent::outlineColourId, line);
            header.setColour(juce::TableHeaderComponent::textColourId, ink);
        }
        juce::Image image = blank(200, 20);
        {
            juce::Graphics g(image);
            look.drawTableHeaderBackground(g, header);
        }
        EXPECT_EQ(image.getPixelAt(50, 5), c.background);
        if (c.own)
            EXPECT_EQ(image.getPixelAt(99, 5), line) << "the column line";
        juce::Image column = blank(100, 20);
        {
            juce::Graphics g(column);
            g.fillAll(c.background);
            look.drawTableHeaderColumn(g, header, "MMMM", 1, 100, 20, false, false, 0);
        }
        // Starts at the sum for white and keeps the darkest pixel, since glyph edges blend towards
        // the background and only a fully covered pixel shows the ink. For the ink 203080 the sum
        // is 32 + 48 + 128 = 208. This works only while the caption is darker than its background.
        int darkest = 255 * 3;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x) {
                const juce::Colour p = column.getPixelAt(x, y);
                darkest = std::min(darkest, p.getRed() + p.getGreen() + p.getBlue());
            }
        const juce::Colour& k = c.caption;
        EXPECT_NEAR(darkest, k.getRed() + k.getGreen() + k.getBlue(), 12) << "the caption's ink";
    }
}

TEST_F(LookAndFeel, FlatMenusDrawNoTickMarks)
{
    const juce::Colour black = juce::Colours::black;
    for (const int style : {1, 2}) {
        look.menuStyle = style;
        juce::Image image = blank(200, 22);
        juce::Graphics g(image);
        look.drawPopupMenuItem(g, {0, 0, 200, 22}, false, true, false, true, false, "", "", nullptr, &black);
        // The item is ticked in both styles, and the tick is looked for in the square at its left
        // end, as wide as the item is high.
        EXPECT_EQ(painted_pixels(image, {0, 0, 22, 22}) > 0, style != 2) << style;
    }
}

TEST_F(LookAndFeel, MenuWindowFlagsFollowTheStyle)
{
    // Style 2 differs from the other two only in having the 0x100 bit clear.
    for (const auto& [style, flags] : {std::pair{1, 0x40000100}, std::pair{2, 0x40000000}, std::pair{3, 0x40000100}}) {
        look.menuStyle = style;
        EXPECT_EQ(look.getMenuWindowFlags(), flags) << style;
    }
}

// Each flagged corner is cut by an arc of the corner radius; the path starts on the left edge of
// a rounded top-left corner and runs clockwise.
TEST_F(LookAndFeel, RoundedPathRoundsOnlyFlaggedCorners)
{
    // Each point lies one unit in from both edges. From the arc's centre at (10, 10), the point
    // (1, 1) is about 12.7 away, beyond the radius of 10, so rounding cuts it off while a square
    // corner keeps it.
    const juce::Point<float> corners[4] = {{1, 1}, {99, 1}, {1, 49}, {99, 49}};  // tl tr bl br
    for (int mask = 0; mask < 16; ++mask) {
        // The bits follow the order of the corners array and of the function's flags: mask 5 is 1
        // + 4, which rounds top left and bottom left.
        const bool f[4] = {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0};
        juce::Path path;
        createRoundedPath(path, 0, 0, 100, 50, 10, f[0], f[1], f[2], f[3]);
        EXPECT_EQ(path.getBounds(), juce::Rectangle<float>(0, 0, 100, 50)) << mask;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(path.contains(corners[i]), !f[i]) << mask << " corner " << i;
        EXPECT_TRUE(path.contains(50, 25));
        juce::Path::Iterator it(path);
        ASSERT_TRUE(it.next());
        EXPECT_EQ(it.elementType, juce::Path::Iterator::startNewSubPath);
        EXPECT_NEAR(it.x1, 0.0f, 1e-3f);
        EXPECT_NEAR(it.y1, f[0] ? 10.0f : 0.0f, 1e-3f) << mask;
    }
}

TEST_F(LookAndFeel, DisclosureTrianglePointsRightWhenClosedAndDownWhenOpen)
{
    struct Case {
        bool open;
        juce::Point<int> inside, outside;
    };
    // Height 20: c = 10. Closed (10, 5.5) (17, 10) (10, 14.5); open (9, 6) (13.5, 14) (18, 6).
    for (const Case c : {Case{false, {11, 10}, {16, 6}}, Case{false, {15, 10}, {9, 10}}, Case{true, {13, 7}, {13, 15}},
                         Case{true, {10, 6}, {9, 12}}}) {
        juce::Image image = blank(30, 20);
        juce::Graphics g(image);
        // The outside points tell the two directions apart: (16, 6) is outside the closed triangle
        // but would be inside the open one.
        look.drawDisclosureTriangle(g, juce::Colours::black, 30, 20, c.open, false);
        // The limit is below 255 because an edge may cross the pixel: at (15, 10) the lower edge
        // cuts off about a tenth, leaving an alpha near 230.
        EXPECT_GT(image.getPixelAt(c.inside.x, c.inside.y).getAlpha(), 200) << c.open << " " << c.inside.toString();
        EXPECT_EQ(image.getPixelAt(c.outside.x, c.outside.y).getAlpha(), 0) << c.open << " " << c.outside.toString();
    }
}

// "Sans Serif", and the desktop names the fonts here lack, become the default sans serif.
TEST_F(LookAndFeel, GenericFontNamesAreReplacedByTheDefaultSansSerifFont)
{
    for (const char* name : {"Sans Serif", "Lucida Grande", "Arial"}) {
        const juce::Font asked(name, 14.0f, juce::Font::bold);
        juce::Font replaced(asked);
        // Only the typeface name changes, so height and bold carry over, and the style comparison
        // below would catch a replacement that dropped the weight.
        replaced.setTypefaceName(juce::Font::getDefaultSansSerifFontName());
        const auto got = look.getTypefaceForFont(asked);
        const auto expected = juce::Font::getDefaultTypefaceForFont(replaced);
        ASSERT_NE(got, nullptr);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(got->getName(), expected->getName()) << name;
        EXPECT_EQ(got->getStyle(), expected->getStyle()) << name;
    }
    // A name outside the replaced set must resolve just as the toolkit would resolve it alone.
    const juce::Font other("DejaVu Serif", 14.0f, juce::Font::plain);
    EXPECT_EQ(look.getTypefaceForFont(other)->getName(), juce::Font::getDefaultTypefaceForFont(other)->getName());
}

}  // namespace
