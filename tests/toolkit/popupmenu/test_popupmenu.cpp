// Popup menus: styles, item sizes, shortcuts, menus built from menu objects, and menus shown on
// the display and answered with real key presses.
#include <gtest/gtest.h>

#include "graphics/support/console.h"
#include "kiv/jconvert.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jpopupmenu.h"
#include "popupmenu/dark_style_menu.h"
#include "popupmenu/menu_model.h"
#include "popupmenu/popupmenu.h"
#include "support/gui_window.h"
#include "support/toolkit_kernel.h"

namespace {

using kiv::toolkit::JPopupMenuLookAndFeel;
using kiv::test::ConsoleLines;
using kiv::toolkit::test::press_keys;
using kiv::toolkit::test::when_modal;

// Alpha 1 matters: jpopupmenu_setcolors ignores a colour whose alpha is 0, so only an opaque or
// translucent one changes a role.
constexpr t_jrgba kRed{1, 0, 0, 1};
// Stands for "leave this role alone" in jpopupmenu_setcolors, since its alpha is 0.
constexpr t_jrgba kNone{0, 0, 0, 0};

// Menus are released through jpopupmenu_destroy, not delete, because a menu that is still on the
// display has to close before it goes. A unique_ptr does not call its deleter when it holds null.
struct MenuDeleter {
    void operator()(t_jpopupmenu* m) const { jpopupmenu_destroy(m); }
};
using Menu = std::unique_ptr<t_jpopupmenu, MenuDeleter>;

// Gives each test three known interface colours and leaves a fourth undefined. The colour tests
// depend on both halves, so defining the fourth here would break what they expect of a missing
// colour.
class PopupMenus : public kiv::toolkit::test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        jcolor_initclass();
        define_colour("menu_text", {0.1, 0.2, 0.3, 1});
        define_colour("menu_background", {0.9, 0.9, 0.8, 1});
        define_colour("menu_highlighted_text", {1, 1, 1, 1});
        // "menu_highlighted_background" stays undefined.
    }

    // The ids are 1 to 3 and match the positions. None is 0, because the popup calls answer 0 for
    // a dismissed menu.
    static Menu three_items()
    {
        Menu m(jpopupmenu_create());
        for (long id : {1, 2, 3})
            jpopupmenu_additem(m.get(), id, ("Item " + std::to_string(id)).c_str(), nullptr, 0, 0, nullptr);
        return m;
    }

    // Copies the top-level items in order. Separators and section headers count as items, while
    // the contents of a submenu are reached only through its item's subMenu.
    static std::vector<juce::PopupMenu::Item> items_of(t_jpopupmenu* m)
    {
        std::vector<juce::PopupMenu::Item> items;
        for (juce::PopupMenu::MenuItemIterator it(*jpopupmenu_getjucemenu(m)); it.next();)
            items.push_back(it.getItem());
        return items;
    }
};

TEST_F(PopupMenus, DestroyingNullAndUnknownStylesChangeNothing)
{
    jpopupmenu_destroy(nullptr);
    // The capture has to exist before the call that posts the message.
    ConsoleLines console;
    Menu m(jpopupmenu_create());
    // A copy, not a reference: a reference would follow any change and the comparison below would
    // hold whatever happened.
    const juce::Font before = m->look.font;
    // The margin of 24 must be dropped along with the unknown style, so side_margin is still 0
    // afterwards and the height factor is still the 1.5 of a new menu.
    jpopupmenu_setstandardstyle(m.get(), 7, 24, 0);
    EXPECT_TRUE(console.contains("no menu style 7 defined"));
    EXPECT_EQ(m->look.style, 1);
    EXPECT_EQ(m->look.font, before);
    EXPECT_EQ(m->look.item_height_factor, 1.5);
    EXPECT_EQ(m->look.side_margin, 0);
}

TEST_F(PopupMenus, StyleOneIsTheBoldSystemFontInTheMenuColours)
{
    Menu m(jpopupmenu_create());
    // Read before the style is set, because the value a new menu has for this role is not known to
    // the test, only that it must survive.
    const juce::Colour highlight_before = m->look.findColour(juce::PopupMenu::highlightedBackgroundColourId);
    jpopupmenu_setstandardstyle(m.get(), 1, 0, 0);
    const juce::Font& f = m->look.font;
    EXPECT_TRUE(f.isBold());
    EXPECT_NEAR(f.getHeightInPoints(), 10.5 * jgraphics_getfontscale(), 0.01);
    // Builds the expected font from the system font's name with the same weight and size. Only the
    // typeface names are compared, and the font is destroyed once that is done.
    t_jfont* system = jfont_create(systemfontsym()->name, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD, 10.5);
    EXPECT_EQ(f.getTypefaceName(), jfont_get_juce_font(system).getTypefaceName());
    jfont_destroy(system);
    // Channels are scaled to bytes and rounded: 0.1 * 255 = 25.5 gives 26, 0.2 gives 51 and 0.3 *
    // 255 = 76.5 gives 77.
    EXPECT_EQ(m->look.findColour(juce::PopupMenu::textColourId), juce::Colour(26, 51, 77));
    EXPECT_EQ(m->look.findColour(JPopupMenuLookAndFeel::backgroundColourId), juce::Colour(230, 230, 204));
    EXPECT_EQ(m->look.findColour(juce::PopupMenu::highlightedTextColourId), juce::Colours::white);
    // An undefined interface colour leaves its role as it was.
    EXPECT_EQ(m->look.findColour(juce::PopupMenu::highlightedBackgroundColourId), highlight_before);
    EXPECT_EQ(m->look.style, 1);
    // The reported height is a whole number, cut off and not rounded: a font height of 16.8 would
    // be reported as 16.
    EXPECT_EQ(jpopupmenu_standardstyle_fontheight(0), static_cast<long>(f.getHeight()));
}

TEST_F(PopupMenus, StyleTwoFallsBackFromAMissingFamilyAtNineAndAHalfPoints)
{
    Menu m(jpopupmenu_create());
    // Style 2 sets a font but, unlike style 1, leaves the text colour as it finds it; the check
    // below compares with this value.
    const juce::Colour text_before = m->look.findColour(juce::PopupMenu::textColourId);
    jpopupmenu_setstandardstyle(m.get(), 2, 0, 0);
    const juce::Font& f = m->look.font;
    EXPECT_FALSE(f.isBold());
    EXPECT_NEAR(f.getHeightInPoints(), 9.5 * jgraphics_getfontscale(), 0.01);
    // A width above 0 shows that the font in use really has glyphs, even when the family asked for
    // is not installed.
    EXPECT_GT(f.getStringWidth("Menu"), 0);
    EXPECT_EQ(m->look.findColour(juce::PopupMenu::textColourId), text_before);
    EXPECT_EQ(m->look.style, 2);
}

TEST_F(PopupMenus, AMarginSetsItemHeightAndWidth)
{
    Menu m(jpopupmenu_create());
    jpopupmenu_setstandardstyle(m.get(), 1, 24, 0);
    const juce::Font f = m->look.font;
    int w = 0;
    int h = 0;
    m->look.getIdealPopupMenuItemSize("Open Recent", false, 0, w, h);
    // Setting the style with a margin gives a height factor of 1.4 in place of the 1.5 of a new
    // menu. A font height of 15 would give 21.
    EXPECT_EQ(h, juce::roundToInt(f.getHeight() * 1.4));
    // The margin is added on both sides of the text: 2 * 24 = 48.
    EXPECT_EQ(w, f.getStringWidth("Open Recent") + 48);
    // A minimum width raises narrower items only.
    jpopupmenu_setfixedwidth(m.get(), 500);
    m->look.getIdealPopupMenuItemSize("Open Recent", false, 0, w, h);
    EXPECT_EQ(w, 500);
    // Without a margin the item height serves as the margin.
    Menu plain(jpopupmenu_create());
    plain->look.getIdealPopupMenuItemSize("Open", false, 0, w, h);
    EXPECT_EQ(h, juce::roundToInt(plain->look.font.getHeight() * 1.5));
    // Here h is the item height just computed and stands in for the margin on both sides. With a
    // font height of 16, h is 24 and the text gets 48 extra.
    EXPECT_EQ(w, plain->look.font.getStringWidth("Open") + 2 * h);
    // The second argument marks a separator, which has a fixed size of 50 by 10 that depends on
    // neither font nor text.
    plain->look.getIdealPopupMenuItemSize({}, true, 0, w, h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 10);
}

TEST_F(PopupMenus, ColoursOfAlphaZeroKeepTheirRoleAndChannelsAreClamped)
{
    Menu m(jpopupmenu_create());
    const juce::Colour bg_before = m->look.findColour(JPopupMenuLookAndFeel::backgroundColourId);
    // The colours are text, background, highlighted text and highlighted background, in that
    // order. In the first, 1.5 is clamped to 1 and -0.2 to 0, and 0.5 * 255 = 127.5 rounds to 128,
    // which gives (255, 0, 128).
    jpopupmenu_setcolors(m.get(), t_jrgba{1.5, -0.2, 0.5, 1}, kNone, kRed, t_jrgba{0, 0, 1, 0.5});
    EXPECT_EQ(m->look.findColour(juce::PopupMenu::textColourId), juce::Colour(255, 0, 128));
    EXPECT_EQ(m->look.findColour(JPopupMenuLookAndFeel::backgroundColourId), bg_before);
    EXPECT_EQ(m->look.findColour(juce::PopupMenu::highlightedTextColourId), juce::Colours::red);
    EXPECT_EQ(m->look.findColour(juce::PopupMenu::highlightedBackgroundColourId),
              juce::Colour::fromRGBA(0, 0, 255, 128));
}

TEST_F(PopupMenus, OnlyTheLastCharacterOfAShortcutCountsWithCommand)
{
    Menu m(jpopupmenu_create());
    // All three strings end in K and must give the same shortcut; whatever stands before the last
    // character, even a spelled-out modifier, is ignored.
    for (const char* shortcut : {"K", "Cmd-K", "xyzK"})
        jpopupmenu_additemwithshortcut(m.get(), 1, "Keep", nullptr, 0, 0, nullptr, nullptr, shortcut);
    // The two flags set to 1 make the item ticked and disabled, as checked below. A null shortcut
    // adds the item without one.
    jpopupmenu_additemwithshortcut(m.get(), 2, "None", nullptr, 1, 1, nullptr, nullptr, nullptr);
    // A lone lead byte decodes to no character: no shortcut.
    jpopupmenu_additemwithshortcut(m.get(), 3, "Broken", nullptr, 0, 0, nullptr, nullptr, "\xc0");
    const auto items = items_of(m.get());
    // Fatal on failure, since the checks below index up to items[4].
    ASSERT_EQ(items.size(), 5u);
    // Command is the Ctrl key here.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(items[i].shortcutKeyDescription, "shortcut: ctrl + K") << i;
    EXPECT_TRUE(items[3].shortcutKeyDescription.isEmpty());
    EXPECT_TRUE(items[3].isTicked);
    EXPECT_FALSE(items[3].isEnabled);
    EXPECT_TRUE(items[4].shortcutKeyDescription.isEmpty());
}

TEST_F(PopupMenus, AMenuObjectsTextColourReachesEveryItemButTheSubmenus)
{
    // Held by a unique_ptr because add_submenu takes the inner menu over. The outer one can live
    // on the stack and is used again for the plain menu at the end.
    auto inner = std::make_unique<t_jmenu>();
    inner->add_command("Inner", 20);
    t_jmenu outer;
    outer.add_command("First", 10);
    outer.add_submenu("More", std::move(inner), false);
    outer.add_command("Third", 30, true, true);
    outer.add_separator();
    outer.add_header("Section");
    t_jrgba red = kRed;
    Menu m(jpopupmenu_makefromjmenu_idbased(&outer, &red, nullptr));
    const auto items = items_of(m.get());
    // First, More, Third, the separator and the header make five; the command inside the submenu
    // is not counted here.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].itemID, 10);
    EXPECT_EQ(items[0].colour, juce::Colours::red);
    ASSERT_NE(items[1].subMenu, nullptr);
    EXPECT_FALSE(items[1].isEnabled);
    // The iterator refers to the submenu held by the items vector, so the vector must stay alive
    // while it is used.
    juce::PopupMenu::MenuItemIterator sub(*items[1].subMenu);
    ASSERT_TRUE(sub.next());
    EXPECT_EQ(sub.getItem().itemID, 20);
    // A default juce::Colour is transparent black, which is how an item without a colour of its
    // own looks.
    EXPECT_EQ(sub.getItem().colour, juce::Colour());
    // The item after the submenu keeps the caller's colour.
    EXPECT_EQ(items[2].itemID, 30);
    EXPECT_EQ(items[2].colour, juce::Colours::red);
    EXPECT_TRUE(items[2].isTicked);
    EXPECT_TRUE(items[3].isSeparator);
    EXPECT_TRUE(items[4].isSectionHeader);
    // Without a colour no item has one.
    Menu plain(jpopupmenu_makefromjmenu_idbased(&outer, nullptr, nullptr));
    EXPECT_EQ(items_of(plain.get())[0].colour, juce::Colour());
}

TEST_F(PopupMenus, TheDarkStyleMenuIsInTheMenuColoursAndTakesCopiedItems)
{
    const t_jrgba header{0, 1, 0, 1};
    // A null header makes the menu look up the interface colour for headers; a pointer to a colour
    // overrides it.
    struct Case {
        const t_jrgba* header;
        juce::Colour expected_header;
    };
    // "menu_headertext" is not defined: transparent black.
    for (const Case c : {Case{&header, juce::Colours::lime}, Case{nullptr, juce::Colours::transparentBlack}}) {
        kiv::toolkit::DarkStylePopupMenu menu(0, c.header);
        auto& look = menu.look();
        EXPECT_EQ(look.findColour(JPopupMenuLookAndFeel::backgroundColourId), juce::Colour(230, 230, 204));
        EXPECT_EQ(look.findColour(juce::PopupMenu::textColourId), juce::Colour(26, 51, 77));
        // The undefined colour becomes transparent black here, whereas setting style 1 on an
        // ordinary menu keeps the role's earlier value.
        EXPECT_EQ(look.findColour(juce::PopupMenu::highlightedBackgroundColourId), juce::Colours::transparentBlack);
        EXPECT_EQ(look.findColour(juce::PopupMenu::headerTextColourId), c.expected_header);
        EXPECT_TRUE(look.font.isBold());
        EXPECT_NEAR(look.font.getHeightInPoints(), 10.5 * jgraphics_getfontscale(), 0.01);
        Menu source = three_items();
        // Assigning a plain juce menu replaces the items. The source is destroyed before the menu
        // at the end of each pass, so the items must be copies.
        menu = *jpopupmenu_getjucemenu(source.get());
        EXPECT_EQ(menu.getNumItems(), 3);
    }
}

// A submenu added as owned is freed once with its owner, however it was added; one destroyed
// first leaves its owner's list.
TEST_F(PopupMenus, OwnedSubmenusAreFreedOnce)
{
    // Raw pointers, because the menus own each other here: a Menu holder around a submenu would
    // free it a second time.
    t_jpopupmenu* menu = jpopupmenu_create();
    t_jpopupmenu* twice = jpopupmenu_create();
    t_jpopupmenu* shared = jpopupmenu_create();
    t_jpopupmenu* gone_first = jpopupmenu_create();
    t_jpopupmenu* other = jpopupmenu_create();
    jpopupmenu_addsubmenu_owned(menu, "Twice", twice, 0);
    jpopupmenu_addsubmenu_owned(menu, "Twice again", twice, 0);
    jpopupmenu_addsubmenu_owned(menu, "Shared", shared, 0);
    jpopupmenu_addsubmenu_owned(other, "Shared", shared, 0);
    jpopupmenu_addsubmenu_owned(menu, "Gone", gone_first, 0);
    // A menu never owns itself, nor a menu that owns it.
    jpopupmenu_addsubmenu_owned(menu, "Itself", menu, 0);
    jpopupmenu_addsubmenu_owned(twice, "Its owner", menu, 0);
    // Twice, Twice again, Shared, Gone and Itself. The refused ownership of "Itself" still adds
    // its item, while "Its owner" was added to the submenu and is not counted.
    EXPECT_EQ(menu->getNumItems(), 5);
    // The order is the point: a submenu goes before its owner, then one of the two menus that were
    // given "shared", then the menu that still lists the rest. A second free would show up as a
    // crash in these calls.
    jpopupmenu_destroy(gone_first);
    jpopupmenu_destroy(other);
    jpopupmenu_destroy(menu);
}

// Menus on the display, answered by the keyboard.
class ShownMenus : public PopupMenus {
protected:
    void SetUp() override
    {
        PopupMenus::SetUp();
        // A pointer resting over the menu could highlight an item by itself and upset the count of
        // arrow presses.
        kiv::toolkit::test::park_pointer();
        // The key presses need a window of this program that has the focus.
        window = kiv::toolkit::test::focused_window();
    }
    void TearDown() override
    {
        // The window goes first, while everything the base fixture set up is still there.
        window.reset();
        PopupMenus::TearDown();
    }
    std::unique_ptr<kiv::toolkit::test::TestWindow> window;
    kiv::toolkit::test::ModalWatchdog watchdog;
};

TEST_F(ShownMenus, TheChosenItemIsAnsweredAndDismissalAnswersZero)
{
    Menu m = three_items();
    // The answer has to be arranged beforehand, because the popup call below blocks until the menu
    // closes. Nothing is highlighted at first, so three presses of Down reach the third item,
    // whose id is 3.
    when_modal([](juce::Component&) { press_keys({XK_Down, XK_Down, XK_Down, XK_Return}); });
    EXPECT_EQ(jpopupmenu_popup(m.get(), 0, t_pt{150, 150}), 3);
    // Escape wins over the highlighted item: item 1 is highlighted but the answer is 0.
    when_modal([](juce::Component&) { press_keys({XK_Down, XK_Escape}); });
    EXPECT_EQ(jpopupmenu_popup(m.get(), 0, t_pt{150, 150}), 0);
    // The menu can be shown again after each answer.
    when_modal([](juce::Component&) { jpopupmenu_closeall(); });
    EXPECT_EQ(jpopupmenu_popup_belowrect(m.get(), 2, t_rect{150, 150, 40, 20}), 0);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}

// A menu destroyed while it is shown closes; it goes once its modal loop has returned, and
// answers 0. An owned submenu destroyed with its owner goes then too.
TEST_F(ShownMenus, AMenuDestroyedWhileShownClosesAndGoesAfterwards)
{
    // The first pass destroys the shown menu itself, the second destroys its owner and the menu
    // with it.
    for (const bool by_owner : {false, true}) {
        t_jpopupmenu* owner = jpopupmenu_create();
        Menu shown = three_items();
        // Ownership leaves the holder here, since the menu is destroyed from within its own modal
        // loop and must not be freed again at the end of the pass.
        t_jpopupmenu* m = shown.release();
        jpopupmenu_addsubmenu_owned(owner, "Sub", m, 0);
        when_modal([&](juce::Component&) { jpopupmenu_destroy(by_owner ? owner : m); });
        // The menu is gone once this returns, so m must not be used after it.
        EXPECT_EQ(jpopupmenu_popup(m, 0, t_pt{150, 150}), 0) << by_owner;
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << by_owner;
        if (!by_owner)
            jpopupmenu_destroy(owner);
    }
}

TEST_F(ShownMenus, LeftOfAPointTheMenuIsCentredAndKeepsLargerItems)
{
    Menu m = three_items();
    juce::Rectangle<int> shown;
    // The bounds are taken while the menu is open, because its component no longer exists when the
    // popup call returns.
    when_modal([&shown](juce::Component& menu) {
        shown = menu.getScreenBounds();
        jpopupmenu_closeall();
    });
    EXPECT_EQ(jpopupmenu_popup_leftofpt(m.get(), 0, 1, t_pt{400, 300}), 0);
    // The call changes the look for good: the factor goes from 1.5 to 1.3 and the margin from 0 to
    // 5. The size below must therefore be measured after the popup, not before.
    EXPECT_EQ(m->look.item_height_factor, 1.3);
    EXPECT_EQ(m->look.side_margin, 5);
    const juce::Point<int> size = kiv::toolkit::popup_menu_size(m.get());
    EXPECT_EQ(shown.getRight(), 400);
    // Integer division rounds the half height down: a menu 61 high starts at 300 - 30 = 270.
    EXPECT_EQ(shown.getY(), 300 - size.y / 2);
    EXPECT_EQ(shown.getHeight(), size.y);
}

TEST_F(ShownMenus, ACentredMenuHasItsMiddleAtThePoint)
{
    Menu m = three_items();
    juce::Rectangle<int> shown;
    when_modal([&shown](juce::Component& menu) {
        shown = menu.getScreenBounds();
        jpopupmenu_closeall();
    });
    EXPECT_EQ(jpopupmenu_popup_centered(m.get(), 0, t_pt{300, 300}), 0);
    EXPECT_EQ(shown.getY(), 300 - kiv::toolkit::popup_menu_size(m.get()).y / 2);
    // Only the vertical middle is at the point; the left edge starts at its x.
    EXPECT_EQ(shown.getX(), 300);
}

TEST_F(ShownMenus, PointsFarOffOrNotANumberStillOpenAMenu)
{
    Menu m = three_items();
    const double nan = std::nan("");
    using Popup = int (*)(t_jpopupmenu*, t_pt);
    const Popup ways[] = {
        [](t_jpopupmenu* menu, t_pt p) { return jpopupmenu_popup(menu, 0, p); },
        [](t_jpopupmenu* menu, t_pt p) { return jpopupmenu_popup_leftofpt(menu, 0, 1, p); },
        [](t_jpopupmenu* menu, t_pt p) { return jpopupmenu_popup_centered(menu, 0, p); },
        [](t_jpopupmenu* menu, t_pt p) { return jpopupmenu_popup_belowrect(menu, 0, t_rect{p.x, p.y, 1e300, -1e300}); },
        [](t_jpopupmenu* menu, t_pt p) { return jpopupmenu_popup_aboverect(menu, 0, t_rect{p.x, p.y, std::nan(""), 2e9}); },
    };
    // Not a number, far beyond the range of int, exactly the largest int, where adding even 1
    // would overflow, and just outside the range on both sides.
    for (const t_pt p : {t_pt{nan, nan}, t_pt{1e300, -1e300}, t_pt{2147483647.0, 2147483647.0}, t_pt{-3e9, 3e9}}) {
        for (size_t way = 0; way < std::size(ways); ++way) {
            // An answer of 0 alone would also fit a menu that never opened, so the callback
            // records that it ran.
            bool shown = false;
            when_modal([&shown](juce::Component&) {
                shown = true;
                jpopupmenu_closeall();
            });
            EXPECT_EQ(ways[way](m.get(), p), 0) << p.x << " " << way;
            EXPECT_TRUE(shown) << p.x << " " << way;
        }
    }
}

TEST_F(ShownMenus, AboveARectangleTheMenuEndsAtItsTop)
{
    Menu m = three_items();
    juce::Rectangle<int> shown;
    when_modal([&shown](juce::Component& menu) {
        shown = menu.getScreenBounds();
        jpopupmenu_closeall();
    });
    EXPECT_EQ(jpopupmenu_popup_aboverect(m.get(), 0, t_rect{200, 300, 50, 20}), 0);
    // The menu's lower edge may touch the rectangle's top at y 300 or lie above it.
    EXPECT_LE(shown.getBottom(), 300);
    // An untouched rectangle has its bottom at 0 and would pass the check above, so this shows
    // that the bounds were really recorded.
    EXPECT_GT(shown.getHeight(), 0);
}

}  // namespace
