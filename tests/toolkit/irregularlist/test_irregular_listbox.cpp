// The irregular list box in a window on the X display: row geometry, repainting one row, page
// keys, scrolling on selection, selection kept across model changes, and mouse moves, with real
// pointer and key events sent through the X server's test extension.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "kiv/irregular_listbox.h"
#include "support/gui_window.h"
#include "support/xtest_input.h"

// Xlib's name for its key event, not the toolkit's class.
#undef KeyPress

namespace kiv::toolkit {
namespace {

using test::run_until;

struct Painted {
    int row;
    int clip_height;
};

class Model : public juce::IrregularListBoxModel {
public:
    int getNumRows() override { return static_cast<int>(lines.size()); }
    int getLinesForRow(int row) override { return lines[static_cast<size_t>(row)]; }
    void paintListBoxItem(int row, juce::Graphics& g, int, int, bool) override
    {
        painted.push_back({row, g.getClipBounds().getHeight()});
    }
    void selectedRowsChanged(int last) override { changes.push_back(last); }
    void listBoxItemMouseMoved(int row, const juce::MouseEvent&) override { moved.push_back(row); }
    void returnKeyPressed(int last) override { keys.push_back("return " + std::to_string(last)); }
    void deleteKeyPressed(int last) override { keys.push_back("delete " + std::to_string(last)); }
    void backgroundClicked(const juce::MouseEvent&) override { keys.push_back("background"); }
    void listBoxItemClicked(int row, const juce::MouseEvent&) override { clicked.push_back(row); }
    juce::var getDragSourceDescription(const juce::SparseSet<int>&) override
    {
        ++dragAsked;
        return dragDescription;
    }
    // A focusable component in row 0 when asked for.
    juce::Component* refreshComponentForRow(int row, bool, juce::Component* existing) override
    {
        if (!withComponent || row != 0) {
            delete existing;
            return nullptr;
        }
        if (existing)
            return existing;
        auto* c = new juce::Component();
        c->setWantsKeyboardFocus(true);
        return c;
    }

    std::vector<int> lines;
    std::vector<Painted> painted;
    std::vector<int> changes;
    std::vector<int> moved;
    std::vector<std::string> keys;
    std::vector<int> clicked;
    juce::var dragDescription;
    int dragAsked = 0;
    bool withComponent = false;
};

// Counts the key presses and mouse moves and releases that reach the list, so that a test waits
// until its input has been handled.
struct InputCounter : juce::KeyListener, juce::MouseListener {
    bool keyPressed(const juce::KeyPress&, juce::Component*) override
    {
        ++keys;
        return false;
    }
    void mouseUp(const juce::MouseEvent&) override { ++ups; }
    void mouseMove(const juce::MouseEvent&) override { ++moves; }
    void mouseDrag(const juce::MouseEvent&) override { ++moves; }
    void mouseExit(const juce::MouseEvent&) override { ++moves; }
    int keys = 0;
    int ups = 0;
    int moves = 0;
};

// A window holding only the list, filling it.
class Host : public juce::Component {
public:
    Host(juce::IrregularListBox& list, juce::Rectangle<int> bounds)
    {
        setOpaque(true);
        addAndMakeVisible(list);
        setBounds(bounds);
        list.setBounds(getLocalBounds());
        addToDesktop(0);
        setVisible(true);
    }
    ~Host() override { removeFromDesktop(); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::white); }
};

class IrregularList : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display)
            GTEST_SKIP() << "needs an X display";
        list.addKeyListener(&counter);
        list.addMouseListener(&counter, true);
    }
    void TearDown() override
    {
        list.removeKeyListener(&counter);
        list.removeMouseListener(&counter);
    }

    // Shows the list with rows of these line counts in a window of this size at (320, 200),
    // away from where other tests on the display put their windows.
    void show(std::vector<int> lines, int width, int height)
    {
        model.lines = std::move(lines);
        host = std::make_unique<Host>(list, juce::Rectangle<int>(320, 200, width, height));
        list.updateContent();
        window = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(host->getWindowHandle()));
        ASSERT_TRUE(test::run_until_viewable(display.get(), window));
        ASSERT_NO_FATAL_FAILURE(paint_corner());
    }

    // Exposes the window's top-left pixel (in row 0) and runs the loop until it is painted: the
    // toolkit has handled the events before the exposure by then, and that paint takes whatever
    // else was waiting to be painted. Answers whether the corner was painted alone.
    bool paint_corner()
    {
        model.painted.clear();
        test::expose_corner(display.get(), window);
        EXPECT_TRUE(run_until([&] { return !model.painted.empty(); }));
        return model.painted.size() == 1 && model.painted[0].row == 0 && model.painted[0].clip_height == 1;
    }

    void move_pointer_to(juce::Point<int> screen)
    {
        const int before = counter.moves;
        test::warp_pointer(display.get(), screen.x, screen.y);
        run_until([&] { return counter.moves > before; });
    }

    void click_at(juce::Point<int> screen)
    {
        test::warp_pointer(display.get(), screen.x, screen.y);
        const int before = counter.ups;
        test::set_button(display.get(), 1, true);
        test::set_button(display.get(), 1, false);
        ASSERT_TRUE(run_until([&] { return counter.ups > before; }));
    }

    void press(KeySym key, KeySym held = 0)
    {
        const int before = counter.keys;
        if (held)
            test::set_key(display.get(), held, true);
        test::set_key(display.get(), key, true);
        test::set_key(display.get(), key, false);
        if (held)
            test::set_key(display.get(), held, false);
        ASSERT_TRUE(run_until([&] { return counter.keys > before; })) << "key " << key;
    }

    void focus()
    {
        list.grabKeyboardFocus();
        ASSERT_TRUE(run_until([&] { return list.hasKeyboardFocus(false); }));
    }

    // The selected rows as "first-last" ranges.
    std::string selection() const
    {
        std::string out;
        const auto rows = list.getSelectedRows();
        for (int i = 0; i < rows.getNumRanges(); ++i) {
            const auto r = rows.getRange(i);
            out += (out.empty() ? "" : " ") + std::to_string(r.getStart()) + "-" + std::to_string(r.getEnd() - 1);
        }
        return out;
    }

    // The screen point of a point in the list.
    juce::Point<int> on_screen(int x, int y) const { return list.localPointToGlobal(juce::Point<int>(x, y)); }

    int view_y() const { return list.getViewport()->getViewPositionY(); }

    test::TestDisplay display = test::open_test_display();
    ::Window window = 0;
    Model model;
    juce::IrregularListBox list{"list", &model};
    InputCounter counter;
    std::unique_ptr<Host> host;
};

TEST_F(IrregularList, RowsAreWholeLinesTallAndStackedInOrder)
{
    show({1, 3, 2}, 200, 200);
    EXPECT_EQ(list.getRowTop(0), 0);
    EXPECT_EQ(list.getRowTop(1), 22);
    EXPECT_EQ(list.getRowTop(2), 88);
    EXPECT_EQ(list.getContentHeight(), 132);
    EXPECT_EQ(list.getRowPosition(2, true), juce::Rectangle<int>(0, 88, 200, 44));
    EXPECT_EQ(list.getRowComponent(1)->getBounds(), juce::Rectangle<int>(0, 22, 200, 66));

    struct Case {
        int asked;
        int kept;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{-4, 1}, Case{2, 2}, Case{10, 10}}) {
        list.setLineHeight(c.asked);
        EXPECT_EQ(list.getLineHeight(), c.kept) << c.asked;
        EXPECT_EQ(list.getContentHeight(), 6 * c.kept) << c.asked;
    }
}

TEST_F(IrregularList, ADragSnapshotCoversTheSelectedRowsOnScreen)
{
    show({1, 3, 2, 1}, 200, 100);
    list.setMultipleSelectionEnabled(true);
    list.selectRow(1, true);
    list.selectRow(2, true, false);
    int x = -1;
    int y = -1;
    const juce::ScaledImage shot = list.createSnapshotOfRows(list.getSelectedRows(), x, y);
    // Row 1 (22 to 88) whole and row 2 cut by the view's bottom at 100.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 22);
    EXPECT_EQ(shot.getImage().getWidth(), list.getVisibleRowWidth());
    EXPECT_EQ(shot.getImage().getHeight(), 78);
    model.painted.clear();
    list.createSnapshotOfRows(list.getSelectedRows(), x, y);
    ASSERT_EQ(model.painted.size(), 2u);
    EXPECT_EQ(model.painted[0].row + model.painted[1].row, 3);
}

TEST_F(IrregularList, RepaintingARowRepaintsItsBandOnly)
{
    show({1, 3, 2}, 200, 200);
    // Nothing else is waiting to be painted (a new window gets repaints of its own for a while):
    // the corner is painted alone.
    bool quiet = false;
    for (int round = 0; round < 50 && !quiet; ++round)
        quiet = paint_corner();
    ASSERT_TRUE(quiet);
    model.painted.clear();
    list.repaintRow(2);
    ASSERT_TRUE(run_until([&] { return !model.painted.empty(); }));
    ASSERT_EQ(model.painted.size(), 1u);
    EXPECT_EQ(model.painted[0].row, 2);
    EXPECT_EQ(model.painted[0].clip_height, 44);
}

TEST_F(IrregularList, PageKeysMoveByTheRowsThatFillTheView)
{
    show(std::vector<int>(20, 1), 200, 100);
    focus();
    list.selectRow(0);
    EXPECT_EQ(list.getPageSize(), 6);
    press(XK_Next);
    EXPECT_EQ(list.getLastRowSelected(), 6);
    press(XK_Next);
    EXPECT_EQ(list.getLastRowSelected(), 12);
    press(XK_Prior);
    EXPECT_EQ(list.getLastRowSelected(), 6);
    press(XK_End);
    EXPECT_EQ(list.getLastRowSelected(), 19);
    // The last row's bottom meets the view's bottom.
    EXPECT_EQ(view_y(), 20 * 22 - 100);
    press(XK_Home);
    EXPECT_EQ(list.getLastRowSelected(), 0);
    EXPECT_EQ(view_y(), 0);

    // Tall rows make shorter pages: 66 + 22 + 22 reach the view's 100 pixels after three rows.
    model.lines = {3, 1, 1, 1, 1, 1, 1, 1};
    list.updateContent();
    EXPECT_EQ(list.getPageSize(), 4);
}

TEST_F(IrregularList, AClickOnATallRowCutAtTheTopKeepsTheViewAndUpScrollsItIn)
{
    show({1, 3, 1, 1, 1, 1, 1, 1}, 200, 100);
    list.getViewport()->setViewPosition(0, 44);
    ASSERT_TRUE(test::run_posted());
    // Row 1 (22 to 88) shows its lower 44 pixels at the top of the view.
    click_at(on_screen(50, 10));
    EXPECT_EQ(list.getLastRowSelected(), 1);
    EXPECT_EQ(view_y(), 44);

    focus();
    press(XK_Down);
    EXPECT_EQ(list.getLastRowSelected(), 2);
    press(XK_Up);
    EXPECT_EQ(list.getLastRowSelected(), 1);
    EXPECT_EQ(view_y(), 22);
}

TEST_F(IrregularList, ArrowAndPageKeysSelectOrExtendFromTheLastRowSelected)
{
    struct Case {
        int start;
        KeySym key;
        KeySym held;
        int last;
        const char* selected;
    };
    // Ten rows of one line in a 100-pixel view: a page is 6 rows.
    const std::vector<Case> cases = {
        {4, XK_Down, 0, 5, "5-5"},
        {4, XK_Up, 0, 3, "3-3"},
        {0, XK_Up, 0, 0, "0-0"},
        {9, XK_Down, 0, 9, "9-9"},
        {4, XK_Down, XK_Shift_L, 5, "4-5"},
        {4, XK_Up, XK_Shift_L, 3, "3-4"},
        {2, XK_Next, XK_Shift_L, 8, "2-8"},
        {8, XK_Prior, XK_Shift_L, 2, "2-8"},
        {5, XK_Next, 0, 9, "9-9"},
        {5, XK_Home, XK_Shift_L, 0, "0-5"},
        {5, XK_End, XK_Shift_L, 9, "5-9"},
    };
    show(std::vector<int>(10, 1), 200, 100);
    list.setMultipleSelectionEnabled(true);
    focus();
    for (const Case& c : cases) {
        list.selectRow(c.start);
        press(c.key, c.held);
        EXPECT_EQ(list.getLastRowSelected(), c.last) << c.start << " key " << c.key << " held " << c.held;
        EXPECT_EQ(selection(), c.selected) << c.start << " key " << c.key << " held " << c.held;
    }

    // Ctrl-A selects every row; Return and Delete go to the model with the last row selected.
    press(XK_a, XK_Control_L);
    EXPECT_EQ(selection(), "0-9");
    list.selectRow(3);
    press(XK_Return);
    press(XK_Delete);
    press(XK_BackSpace);
    EXPECT_EQ(model.keys, (std::vector<std::string>{"return 3", "delete 3", "delete 3"}));
}

TEST_F(IrregularList, ClicksSelectToggleOrReachTheBackground)
{
    show({1, 2, 1, 1}, 200, 200);
    list.setMultipleSelectionEnabled(true);
    click_at(on_screen(50, 30));
    EXPECT_EQ(selection(), "1-1");
    // With Ctrl a click adds a row, and a second one takes it away again.
    test::set_key(display.get(), XK_Control_L, true);
    click_at(on_screen(50, 80));
    EXPECT_EQ(selection(), "1-2");
    click_at(on_screen(50, 80));
    test::set_key(display.get(), XK_Control_L, false);
    EXPECT_EQ(selection(), "1-1");
    // Shift extends from the last row selected.
    test::set_key(display.get(), XK_Shift_L, true);
    click_at(on_screen(50, 100));
    test::set_key(display.get(), XK_Shift_L, false);
    EXPECT_EQ(selection(), "1-3");
    // Below the last row the click reaches the model as a background click.
    EXPECT_TRUE(model.keys.empty());
    click_at(on_screen(50, 180));
    EXPECT_EQ(model.keys, std::vector<std::string>{"background"});
}

TEST_F(IrregularList, ShrinkingTheModelDropsSelectedRowsBeyondIt)
{
    struct Case {
        std::vector<int> selected;
        int notified;
        int remaining;
    };
    show(std::vector<int>(10, 1), 200, 100);
    list.setMultipleSelectionEnabled(true);
    for (const Case& c : {Case{{2, 7}, 2, 1}, Case{{7}, -1, 0}}) {
        model.lines.assign(10, 1);
        list.updateContent();
        list.deselectAllRows();
        for (int row : c.selected)
            list.selectRow(row, true, false);
        model.changes.clear();
        model.lines.resize(5);
        list.updateContent();
        EXPECT_EQ(model.changes, std::vector<int>{c.notified});
        EXPECT_EQ(list.getSelectedRows().size(), c.remaining);
        EXPECT_FALSE(list.isRowSelected(7));
    }
}

TEST_F(IrregularList, MovingOverTheBackgroundReportsNoRow)
{
    show({1, 3, 2}, 200, 200);
    move_pointer_to(on_screen(50, 30));
    move_pointer_to(on_screen(60, 40));
    ASSERT_FALSE(model.moved.empty());
    EXPECT_EQ(model.moved.back(), 1);
    move_pointer_to(on_screen(50, 170));
    move_pointer_to(on_screen(60, 180));
    EXPECT_EQ(model.moved.back(), -1);
}

TEST_F(IrregularList, LeavingARowForOutsideTheListReportsNoRow)
{
    show({1, 3, 2}, 200, 200);
    move_pointer_to(on_screen(50, 30));
    ASSERT_FALSE(model.moved.empty());
    EXPECT_EQ(model.moved.back(), 1);
    // Out of the window to its left: the row itself reports the exit.
    model.moved.clear();
    move_pointer_to(on_screen(-30, 30));
    ASSERT_FALSE(model.moved.empty());
    EXPECT_EQ(model.moved.back(), -1);
}

// Rows that select on mouse-up: a drag the model describes keeps the row unselected, one it
// describes as empty text starts nothing and the release selects as a click would.
TEST_F(IrregularList, ADragWithoutDescriptionLeavesSelectionToTheRelease)
{
    struct Case {
        juce::var description;
        const char* selected;
        std::vector<int> clicked;
    };
    const Case cases[] = {
        {juce::var(juce::String()), "1-1", {1}},
        {juce::var(), "1-1", {1}},
        {juce::var("rows"), "", {}},
    };
    show({1, 2, 1, 1}, 200, 200);
    list.setRowSelectedOnMouseDown(false);
    for (const Case& c : cases) {
        list.deselectAllRows();
        model.clicked.clear();
        model.dragAsked = 0;
        model.dragDescription = c.description;
        test::warp_pointer(display.get(), on_screen(50, 30).x, on_screen(50, 30).y);
        test::set_button(display.get(), 1, true);
        ASSERT_TRUE(test::run_until_button(true));
        EXPECT_TRUE(model.clicked.empty());
        move_pointer_to(on_screen(60, 40));
        move_pointer_to(on_screen(70, 50));
        const int before = counter.ups;
        test::set_button(display.get(), 1, false);
        ASSERT_TRUE(run_until([&] { return counter.ups > before; }));
        // A described drag is asked for once; an undescribed one again on each move.
        EXPECT_GE(model.dragAsked, 1) << c.description.toString();
        if (c.clicked.empty()) {
            EXPECT_EQ(model.dragAsked, 1);
        }
        EXPECT_EQ(selection(), c.selected) << c.description.toString();
        EXPECT_EQ(model.clicked, c.clicked) << c.description.toString();
    }
}

// From a focused component in a row, Shift+Down extends the list's selection when it allows
// several rows, and otherwise scrolls the view without reaching the list.
TEST_F(IrregularList, ShiftArrowReachesTheListOnlyWithMultipleSelection)
{
    model.withComponent = true;
    show(std::vector<int>(20, 1), 200, 100);
    for (const bool multiple : {true, false}) {
        list.setMultipleSelectionEnabled(multiple);
        list.getViewport()->setViewPosition(0, 0);
        list.selectRow(0);
        auto* inRow = list.getRowComponent(0)->getChildComponent(0);
        ASSERT_NE(inRow, nullptr);
        inRow->grabKeyboardFocus();
        ASSERT_TRUE(run_until([&] { return inRow->hasKeyboardFocus(false); }));
        const int keysBefore = counter.keys;
        test::set_key(display.get(), XK_Shift_L, true);
        test::set_key(display.get(), XK_Down, true);
        test::set_key(display.get(), XK_Down, false);
        test::set_key(display.get(), XK_Shift_L, false);
        if (multiple) {
            ASSERT_TRUE(run_until([&] { return counter.keys > keysBefore; }));
            EXPECT_EQ(selection(), "0-1");
            EXPECT_EQ(view_y(), 0);
        } else {
            ASSERT_TRUE(run_until([&] { return view_y() > 0; }));
            EXPECT_EQ(selection(), "0-0");
            EXPECT_EQ(counter.keys, keysBefore);
        }
    }
}

// In a view that scrolls on every drag, a press on a row waits for the release: a plain click
// selects then, a drag that scrolled the view selects nothing.
TEST_F(IrregularList, PressesInAViewScrollingOnDragsSelectOnlyOnAClick)
{
    show(std::vector<int>(20, 1), 200, 100);
    list.getViewport()->setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::all);
    const auto row1 = on_screen(50, 30);
    test::warp_pointer(display.get(), row1.x, row1.y);
    test::set_button(display.get(), 1, true);
    ASSERT_TRUE(test::run_until_button(true));
    EXPECT_EQ(selection(), "");
    int before = counter.ups;
    test::set_button(display.get(), 1, false);
    ASSERT_TRUE(run_until([&] { return counter.ups > before; }));
    EXPECT_EQ(selection(), "1-1");
    EXPECT_EQ(model.clicked, std::vector<int>{1});

    ASSERT_TRUE(test::run_until_no_double_click());  // no double-click with the press below
    const auto row3 = on_screen(50, 75);
    test::warp_pointer(display.get(), row3.x, row3.y);
    test::set_button(display.get(), 1, true);
    ASSERT_TRUE(test::run_until_button(true));
    for (int y = 70; y >= 25; y -= 5)
        move_pointer_to(on_screen(50, y));
    ASSERT_TRUE(run_until([&] { return view_y() > 0; }));
    before = counter.ups;
    test::set_button(display.get(), 1, false);
    ASSERT_TRUE(run_until([&] { return counter.ups > before; }));
    EXPECT_EQ(selection(), "1-1");
    EXPECT_EQ(model.clicked, std::vector<int>{1});
}

}  // namespace
}  // namespace kiv::toolkit
