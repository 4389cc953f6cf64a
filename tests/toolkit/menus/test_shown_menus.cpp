// Menus on the display, answered with real key presses: typing selects items, every highlight
// reaches the hover callback, a zoomed menu is larger, and a menu object pops up at the mouse.
#include <X11/keysym.h>

#include <algorithm>
#include <memory>

#include "kiv/jpopupmenu.h"
#include "menus/jm_popup.h"
#include "menus/menu_window.h"
#include "menus_fixture.h"
#include "support/gui_window.h"
#include "support/toolkit_kernel.h"
#include "support/xtest_input.h"

namespace {

using kiv::toolkit::KivMenuModel;
using kiv::toolkit::MenuOptions;
using kiv::toolkit::MenuWindowLook;
using kiv::toolkit::show_menu;
using kiv::toolkit::test::make_menu;
using kiv::toolkit::test::MenuTest;
using kiv::toolkit::test::ModalWatchdog;
using kiv::toolkit::test::press_keys;
using kiv::toolkit::test::when;
using kiv::toolkit::test::when_modal;

// The ids are what show_menu answers for a chosen item. The disabled "Mango" and the header "Main
// course" stand before "Main" and also begin with "Ma", so a search that failed to skip them would
// not land on item 3.
juce::PopupMenu fruit_menu()
{
    juce::PopupMenu m;
    m.addItem(1, "Mango", false);  // disabled
    m.addSectionHeader("Main course");
    m.addItem(2, "Apple");
    m.addSeparator();
    m.addItem(3, "Main");
    m.addItem(4, "Map", true, true);
    m.addItem(5, "Markup");
    // JUCE disables a submenu entry that holds no items, so typing "c" has to pass over it to
    // "Cheeses".
    m.addSubMenu("Crackers", juce::PopupMenu());  // empty
    juce::PopupMenu cheeses;
    cheeses.addItem(6, "Brie");
    m.addSubMenu("Cheeses", cheeses);
    return m;
}

juce::PopupMenu::Options at(int x, int y)
{
    return juce::PopupMenu::Options().withTargetScreenArea({x, y, 1, 1});
}

// The window lives between the base class's set-up and tear-down: made after the first, released
// before the second.
class ShownMenus : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        kiv::toolkit::test::park_pointer();
        window = kiv::toolkit::test::focused_window();
    }
    void TearDown() override
    {
        window.reset();
        MenuTest::TearDown();
    }
    std::unique_ptr<kiv::toolkit::test::TestWindow> window;
    ModalWatchdog watchdog;
    MenuWindowLook look;
};

TEST_F(ShownMenus, TypingHighlightsTheFirstEnabledItemWithThePrefix)
{
    // Letters typed one after another join into a prefix: "MA" first fits "Main" (3), and "MAR"
    // fits just "Markup" (5). For "Z" the scores decide: "Main" gets 256 - 13 = 243 and "Apple"
    // 256 - 25 = 231; "Map" and "Markup" tie with "Main", and the earliest wins.
    struct Case {
        std::vector<KeySym> keys;
        int chosen;
    } cases[] = {
        {{XK_m, XK_a, XK_Return}, 3},         // not the disabled "Mango", not the header
        {{XK_M, XK_A, XK_R, XK_Return}, 5},   // either case
        {{XK_m, XK_a, XK_Down, XK_Return}, 4},  // the arrow moves on from the typed item
        {{XK_a, XK_Return}, 2},
        {{XK_c, XK_Right, XK_Return}, 6},  // a submenu, not the empty one
        {{XK_z, XK_Return}, 3},  // nothing starts with "Z": the best score, the first "M" item
    };
    for (const Case& c : cases) {
        juce::PopupMenu menu = fruit_menu();
        // The keys are arranged before the menu opens, because show_menu returns only once the
        // menu has been answered.
        when_modal([keys = c.keys](juce::Component&) { press_keys(keys); });
        EXPECT_EQ(show_menu(menu, look, MenuOptions{at(200, 150)}), c.chosen);
    }
    EXPECT_EQ(look.openWindows(), 0);
}

struct Highlight {
    std::string text;
    int id;
    bool enabled, ticked, separator;
    bool operator==(const Highlight&) const = default;
};

// A function-local static gives the plain C callback a list it can reach without captures, and its
// address doubles as the data pointer to check. The list outlives a test, so it is cleared before
// use.
std::vector<Highlight>& highlights()
{
    static std::vector<Highlight> seen;
    return seen;
}

void record_highlight(void* data, const char* text, long id, long enabled, long ticked, long separator)
{
    EXPECT_EQ(data, &highlights());
    highlights().push_back({text, static_cast<int>(id), enabled != 0, ticked != 0, separator != 0});
}

TEST_F(ShownMenus, EveryHighlightReachesTheHoverCallback)
{
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_additem(menu, 7, "Crème", nullptr, 0, 0, nullptr);
    jpopupmenu_addseparator(menu);
    jpopupmenu_additem(menu, 8, "Ticked", nullptr, 1, 0, nullptr);
    jpopupmenu_additem(menu, 9, "Off", nullptr, 0, 1, nullptr);

    highlights().clear();
    jpopupmenu_setitemcallback(&record_highlight, &highlights());
    // Each key once the one before has moved the highlight.
    const auto seen = [](size_t n) { return [n] { return highlights().size() >= n; }; };
    // Nesting makes each key wait for the highlight count to grow, so Escape cannot close the menu
    // before the third record. The lambdas refer to locals of this test, which stay alive because
    // jpopupmenu_popup returns only after the menu closes.
    when_modal([&](juce::Component&) {
        press_keys({XK_Down});
        when(seen(1), [&] {
            press_keys({XK_Down});
            when(seen(2), [&] {
                press_keys({XK_Up});
                when(seen(3), [] { press_keys({XK_Escape}); });
            });
        });
    });
    EXPECT_EQ(jpopupmenu_popup(menu, 0, t_pt{220, 160}), 0);
    // The second Down steps over the separator to item 8, and Up steps back over it to 7; the
    // separator itself leaves no record.
    EXPECT_EQ(highlights(), (std::vector<Highlight>{{"Crème", 7, true, false, false},
                                                    {"Ticked", 8, true, true, false},
                                                    {"Crème", 7, true, false, false}}));

    // A callback without a function is as none.
    jpopupmenu_setitemcallback(nullptr, nullptr);
    highlights().clear();
    when_modal([](juce::Component&) { press_keys({XK_Down, XK_Return}); });
    EXPECT_EQ(jpopupmenu_popup(menu, 0, t_pt{220, 160}), 7);
    EXPECT_TRUE(highlights().empty());
    jpopupmenu_destroy(menu);
}

struct NullCallback : kiv::toolkit::PopupMenuCallback {
    void mouseOverMenuItem(const juce::String&, int, bool, bool, bool, juce::Component*) override {}
};

TEST_F(ShownMenus, AZoomedMenuKeepsItsCallbackAndGrows)
{
    NullCallback callback;
    const MenuOptions plain = MenuOptions{at(200, 150)}.withCallback(&callback);
    const MenuOptions zoomed = plain.withZoomFactor(2.0f);
    EXPECT_EQ(zoomed.callback, &callback);
    EXPECT_EQ(zoomed.zoom, 2.0f);
    EXPECT_EQ(plain.zoom, 1.0f);

    // Measures the menu while it is open, then dismisses it, hence the answer 0. If no menu came
    // up, the rectangle would stay empty.
    auto shown_size = [this](const MenuOptions& options) {
        juce::Rectangle<int> bounds;
        juce::PopupMenu menu = fruit_menu();
        when_modal([&bounds](juce::Component& window) {
            bounds = window.getScreenBounds();
            press_keys({XK_Escape});
        });
        EXPECT_EQ(show_menu(menu, look, options), 0);
        return bounds;
    };
    const auto one = shown_size(plain);
    const auto two = shown_size(zoomed);
    // Two empty rectangles would pass the checks below, since 0 is twice 0.
    ASSERT_GT(one.getWidth(), 0);
    EXPECT_NEAR(two.getWidth(), 2 * one.getWidth(), 4);
    EXPECT_NEAR(two.getHeight(), 2 * one.getHeight(), 4);
}

TEST_F(ShownMenus, ABarMenuTellsTheShellOfHighlightsAndOfItsClosing)
{
    t_jm* menu = make_menu("Edit", {{"Undo", 80}, {"Redo", 81}});
    jm_insertmenu(menu, 0);
    KivMenuModel& bar = *kiv::toolkit::made_menu_model();
    juce::PopupMenu shown = bar.getMenuForIndex(0, "Edit");
    // Each key once the one before has reached the shell.
    const auto told = [](size_t n) { return [n] { return kiv::toolkit::test::shell_log().size() >= n; }; };
    when_modal([&](juce::Component&) {
        press_keys({XK_Down});
        when(told(1), [&] {
            press_keys({XK_Down});
            when(told(2), [] { press_keys({XK_Escape}); });
        });
    });
    EXPECT_EQ(show_menu(shown, bar.look(), MenuOptions{at(200, 150)}), 0);
    // The whole log is compared: inserting and building the menu must add nothing, each Down gives
    // one clue, and Escape gives only "clearclue", with no command run.
    EXPECT_EQ(kiv::toolkit::test::shell_log(), (std::vector<std::string>{"clue 80", "clue 81", "clearclue"}));
    jm_delete(menu);
}

TEST_F(ShownMenus, AnOpenBarMenuClosesWithItsModel)
{
    kiv::toolkit::test::PlainWindow shown;
    t_jm* menu = make_menu("File", {{"New", 90}, {"Open", 91}});
    jm_setshortcut(nullptr, 90, 1, 'n', 0, 0);
    jm_insertmenu(menu, 0);
    jm_setbar(jm_getbar());
    shown.setBounds(100, 100, 300, 200);
    shown.addToDesktop();
    shown.juce::Component::setVisible(true);
    ASSERT_TRUE(kiv::toolkit::test::settle_window(shown));
    auto* bar = dynamic_cast<juce::MenuBarComponent*>(shown.getMenuBarComponent());
    ASSERT_NE(bar, nullptr);
    // Unlike show_menu, this returns while the menu is still open, so the test itself runs the
    // event loop from here on and can shut the model down under the menu.
    bar->showMenu(0);
    auto* modals = juce::ModalComponentManager::getInstance();
    ASSERT_TRUE(kiv::toolkit::test::run_until([&] { return modals->getNumModalComponents() == 1; }));
    press_keys({XK_Down});
    EXPECT_TRUE(kiv::toolkit::test::run_until([] { return !kiv::toolkit::test::shell_log().empty(); }));
    jm_shutdown();
    EXPECT_TRUE(kiv::toolkit::test::run_until([&] { return modals->getNumModalComponents() == 0; }));
    // Nothing is left to choose the command item with. The server sends the key before the
    // exposures of settle_window: once they are handled, so is the key.
    press_keys({XK_Return});
    ASSERT_TRUE(kiv::toolkit::test::settle_window(shown));
    // Only the highlight is logged: closing through jm_shutdown sends no "clearclue", and the late
    // Return runs no command.
    EXPECT_EQ(kiv::toolkit::test::shell_log(), (std::vector<std::string>{"clue 90"}));
    jm_delete(menu);
}

// A shortcut typed with the real keyboard into a window that shows the bar runs its command
// through the shell, in windows made before and after the bar is installed.
TEST_F(ShownMenus, AShortcutTypedIntoAWindowRunsItsCommand)
{
    t_jm* menu = make_menu("File", {{"Save", 93}, {"Close", 94}});
    jm_setshortcut(nullptr, 93, 1, 's', 0, 0);
    // Stored as a capital but typed below as XK_w without Shift: letter case must not decide the
    // match.
    jm_setshortcut(nullptr, 94, 1, 'W', 0, 0);
    jm_insertmenu(menu, 0);
    auto before = std::make_unique<kiv::toolkit::test::PlainWindow>();
    jm_setbar(jm_getbar());
    auto after = std::make_unique<kiv::toolkit::test::PlainWindow>();
    struct Typed {
        kiv::toolkit::test::PlainWindow* window;
        KeySym key;
        const char* expected;
    } typed[] = {{before.get(), XK_s, "process 93"}, {after.get(), XK_w, "process 94"}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.expected);
        kiv::toolkit::test::shell_log().clear();
        t.window->setBounds(100, 100, 300, 200);
        t.window->setWantsKeyboardFocus(true);
        t.window->addToDesktop();
        t.window->juce::Component::setVisible(true);
        t.window->toFront(true);
        ASSERT_TRUE(kiv::toolkit::test::run_until([&] { return t.window->hasKeyboardFocus(true); }));
        ASSERT_TRUE(kiv::toolkit::test::settle_window(*t.window));
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        // Control must be down before the letter goes down and stay down until it is up again.
        // XCloseDisplay then syncs the connection, which sends out requests still queued.
        kiv::toolkit::test::set_key(d, XK_Control_L, true);
        kiv::toolkit::test::set_key(d, t.key, true);
        kiv::toolkit::test::set_key(d, t.key, false);
        kiv::toolkit::test::set_key(d, XK_Control_L, false);
        XCloseDisplay(d);
        const auto& log = kiv::toolkit::test::shell_log();
        EXPECT_TRUE(kiv::toolkit::test::run_until(
            [&] { return std::find(log.begin(), log.end(), t.expected) != log.end(); }));
        t.window->removeFromDesktop();
    }
    before.reset();
    after.reset();
    jm_delete(menu);
}

TEST_F(ShownMenus, AMenuObjectPopsUpWithItsItemIdsAtDepthZero)
{
    t_jm* menu = make_menu("Context", {{"Copy", 70}, {"Untitled"}, {"Paste", 71}});
    jm_setshortcut(nullptr, 70, 1, 'c', 0, 0);
    when_modal([](juce::Component&) { press_keys({XK_Down, XK_Return}); });
    EXPECT_EQ(jm_popup(menu, nullptr, 0, 0), 70);

    // Inside the menu's loop the event-context depth starts again from 0.
    auto* mm = juce::MessageManager::getInstance();
    // A depth other than 0 makes both steps visible: the reset inside the popup and the return to
    // 3 afterwards.
    mm->setEventContextDepth(3);
    int depth_inside = -1;
    std::vector<int> ids;
    // Takes the place of showing the menu: it inspects what jm_popup built and answers 71 as if
    // that item had been chosen.
    kiv::toolkit::set_jm_popup_runner([&](juce::PopupMenu& built, MenuWindowLook&, const MenuOptions&) {
        depth_inside = mm->getEventContextDepth();
        for (juce::PopupMenu::MenuItemIterator it(built); it.next();) {
            // With a command manager set, JUCE would run the command itself on a choice; here the
            // id is just returned.
            EXPECT_EQ(it.getItem().commandManager, nullptr);
            ids.push_back(it.getItem().itemID);
        }
        return 71;
    });
    EXPECT_EQ(jm_popup(menu, nullptr, 0, 0), 71);
    // The runner holds references to this test's locals, so it is taken out before they go.
    kiv::toolkit::set_jm_popup_runner({});
    EXPECT_EQ(depth_inside, 0);
    EXPECT_EQ(mm->getEventContextDepth(), 3);
    // The message manager is shared by the whole process, so the made-up depth must not reach
    // later tests.
    mm->setEventContextDepth(0);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], 70);
    // An item without an id gets one from a separate range, which keeps it apart from 0, the
    // answer for no choice.
    EXPECT_GE(ids[1], 3000);
    EXPECT_EQ(ids[2], 71);
    jm_delete(menu);
}

}  // namespace
