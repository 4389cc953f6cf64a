// The data view's table in a real window, clicked and typed at through the X server.
#include <X11/keysym.h>

#include "kiv/dataview_cell_kinds.h"
#include "support/gui_window.h"
#include "support/xtest_input.h"
#include "table_fixture.h"

namespace kiv::test {
namespace {

using kiv::toolkit::CheckBoxCustomComponent;
namespace tt = kiv::toolkit::test;

// Puts the table inside a real window and drives it with pointer and key events from the X server.
// The cells are check boxes, so a click both changes the selection and toggles a value, and the
// client is told of both.
class TableRealInput : public Table {
protected:
    void SetUp() override
    {
        Table::SetUp();
        // A fatal failure here keeps the test body from running, so the tests need not check the
        // display themselves.
        ASSERT_NE(display, nullptr);
        told().clear();
        populate(rows, {"on"});
        table_client().kind = kiv::toolkit::kCellCheckBox;
        jdataview_setcanselectmultiple(dv, 1);
        show(200, 150, true);
        window = std::make_unique<tt::TestWindow>(juce::Rectangle<int>{60, 60, 200, 150});
        window->addAndMakeVisible(*table);
        window->setWantsKeyboardFocus(true);
        window->toFront(true);
        // The window must be viewable and settled before its cells' screen positions are used as
        // pointer targets.
        ASSERT_TRUE(tt::run_until_viewable(display.get(), window->xwindow()));
        ASSERT_TRUE(tt::settle_window(*window));
    }
    void TearDown() override
    {
        // Key state belongs to the X server and outlives the test. Letting go here, even after a
        // failed test, keeps a held Ctrl or Shift from changing the clicks of the next one.
        for (KeySym k : {XK_Control_L, XK_Shift_L})
            tt::set_key(display.get(), k, false);
        tt::warp_pointer(display.get(), 5, 5);
        // The window holds the table as a child, so it goes before the base fixture takes its own
        // things down.
        window.reset();
        Table::TearDown();
    }

    // The modifier is held until the toolkit has handled the release as well. Lifted sooner, the
    // click could be handled as a plain one.
    void click(int row, KeySym modifier = 0)
    {
        auto* cell = cellAt<CheckBoxCustomComponent>(row, "on");
        ASSERT_NE(cell, nullptr);
        const juce::Point<int> at = cell->getScreenBounds().getCentre();
        if (modifier)
            tt::set_key(display.get(), modifier, true);
        // The server sends the press after the move and the modifier: the toolkit handles them in
        // that order.
        tt::warp_pointer(display.get(), at.x, at.y);
        // Taken before the press; the wait below ends once the client has been told something
        // beyond this count.
        const std::size_t before = told().size();
        tt::set_button(display.get(), 1, true);
        tt::set_button(display.get(), 1, false);
        EXPECT_TRUE(tt::run_until_handled(display.get(), window->xwindow(), [&] { return told().size() > before; }));
        EXPECT_TRUE(tt::run_until_button(false));
        // The modifiers of the next event tell the toolkit the key is up.
        if (modifier)
            tt::set_key(display.get(), modifier, false);
    }
    // Works just for keys that make the table navigate, since it waits for a new entry in
    // navigated and fails without one.
    void type(KeySym key)
    {
        const std::size_t before = table->navigated.size();
        tt::set_key(display.get(), key, true);
        tt::set_key(display.get(), key, false);
        EXPECT_TRUE(tt::run_until_handled(display.get(), window->xwindow(),
                                          [&] { return table->navigated.size() > before; }));
    }
    std::vector<Row> rows{{"apple", 0}, {"banana", 0}, {"cherry", 0}};
    tt::TestDisplay display = tt::open_test_display();
    std::unique_ptr<tt::TestWindow> window;
};

TEST_F(TableRealInput, CtrlClickOnTheOnlySelectedRowUnselectsItAndShiftClickAdds)
{
    const auto told_selected = [](const char* text) {
        return std::count(told().begin(), told().end(), std::string("selected ") + text);
    };
    click(0);
    EXPECT_EQ(selectedRows(), std::vector<int>{0});
    EXPECT_EQ(told_selected("apple"), 1);

    // Shift adds the clicked row and not the range: the selection goes from row 0 to rows 0 and 2,
    // with row 1 left out.
    click(2, XK_Shift_L);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(told_selected("cherry"), 1);

    // Cleared so that the counts below cover the two Ctrl clicks alone, which unselect and so must
    // not report a row as selected.
    told().clear();
    click(0, XK_Control_L);
    EXPECT_EQ(selectedRows(), std::vector<int>{2});
    click(2, XK_Control_L);
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_EQ(told_selected("cherry"), 0);
    EXPECT_EQ(told_selected("apple"), 0);
    // Each click still toggled its box, between begin and end.
    EXPECT_EQ(std::count(told().begin(), told().end(), "end cherry"), 1);
    // Row 0 was clicked twice, so its box went from 0 to 1 and back to 0.
    EXPECT_EQ(rows[0].value, 0);
}

TEST_F(TableRealInput, TypedLettersNavigateWithTheTextSoFar)
{
    // Without a window manager the keys go where the pointer is.
    const juce::Point<int> centre = window->getScreenBounds().getCentre();
    tt::warp_pointer(display.get(), centre.x, centre.y);
    table->getList()->grabKeyboardFocus();
    ASSERT_TRUE(tt::run_until([&] { return table->getList()->hasKeyboardFocus(true); }));
    // Puts the last key two seconds back, so that the b starts a new text. Two keys therefore give
    // three entries, with the empty text ahead of "b".
    table->lastKeyTime = juce::Time::getApproximateMillisecondCounter() - 2000;
    type(XK_b);
    type(XK_a);
    EXPECT_EQ(table->navigated, (std::vector<std::string>{"", "b", "ba"}));
}

}  // namespace
}  // namespace kiv::test
