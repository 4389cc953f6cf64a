// The sectioned table list box: its model's defaults, rows of closed sections, the column
// header's menu, and clicks, keys and hovering from the X display.
#include <gtest/gtest.h>

#include "section_models.h"
#include "x_input.h"

namespace kiv::toolkit {
namespace {

using test::HostWindow;
using test::SectionSpec;
using test::TableModel;
using test::XInput;

// Checks a table whose rows are grouped in sections: the texts and defaults its model supplies,
// the mapping between table rows and section rows, the column header's menu and the answers to
// real input. The model logs calls as short texts, which the tests compare exactly. One fixture
// gives the table a model and three columns, and a second builds on it by putting the table in a
// window. There the tests send X events, wait until the log, the selection or the row count shows
// the effect, and clear the log before a step whose calls they compare alone.
struct MoreTextCase {
    int rows, count;
    bool showsAll;
    const char* text;
    bool showsMoreOrLess;
};

TEST(SectionedTableModel, ShowMoreTextsAndWhenASectionOffersThem)
{
    // The switch is offered if the count is above 0 and below the number of rows; 20 of 20 hides
    // nothing. Until all are shown the text gives the hidden rows, 50 - 20 = 30, or 0 if none are
    // hidden. After that it names the count to go back to.
    const MoreTextCase cases[] = {
        {50, 20, false, "Show 30 More", true},
        {50, 20, true, "Show First 20 Results", true},
        {10, 20, false, "Show 0 More", false},
        {20, 20, false, "Show 0 More", false},
        {50, 0, false, "Show 0 More", false},
        {25, 10, false, "Show 15 More", true},
        {25, 10, true, "Show First 10 Results", true},
        {0, 0, true, "Show First 0 Results", false},
    };
    for (const auto& c : cases) {
        TableModel model{{.rows = c.rows, .defaultCount = c.count, .showsAll = c.showsAll}};
        EXPECT_EQ(model.getSectionHeaderShowMoreText(model.at(0)), c.text) << c.rows << " " << c.count;
        EXPECT_EQ(model.sectionShowsMoreOrLess(model.at(0)), c.showsMoreOrLess) << c.rows << " " << c.count;
    }
}

TEST(SectionedTableModel, RowHeightAndItemTextColourDefaults)
{
    TableModel model{{.rows = 25, .defaultCount = 10}};
    EXPECT_EQ(model.getRowHeight(), 20);
    EXPECT_EQ(model.getSectionItemTextColour(model.at(0), 3, true), juce::Colour(0xff000000));
    EXPECT_EQ(model.getSectionItemTextColour(model.at(0), 4, false), juce::Colour(0xff000000));
}

// The plain sectioned list's model: no name, and an item with its icon and texts cleared but
// its second icon left as it was.
TEST(SectionedListModel, DefaultItemClearsAllButTheSecondIcon)
{
    HierarchicalListBoxModel model;
    EXPECT_TRUE(model.getSectionHeaderName(nullptr).isEmpty());
    EXPECT_EQ(model.getRowHeight(), 20);
    juce::Image icon(juce::Image::ARGB, 2, 2, true);
    juce::Image second(juce::Image::ARGB, 3, 3, true);
    juce::String text = "t", detail = "d";
    model.getSectionItem(nullptr, 0, icon, &second, text, detail);
    EXPECT_FALSE(icon.isValid());
    EXPECT_EQ(second.getWidth(), 3);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(detail.isEmpty());
}

TEST(SectionedTable, RowsOfAClosedSectionAreNotInTheList)
{
    TableModel model{{.rows = 3}, {.open = false, .rows = 4}, {.headerVisible = false, .rows = 2}};
    HierarchicalTableListBox table("table", &model);
    ASSERT_EQ(table.getNumRows(), 7);  // header and 3, the closed header, 2 without header

    // Rows 0 to 3 are the first section, 4 is the closed header, 5 and 6 are the headerless items.
    // A row in the closed section gives -1, whereas an unknown section gives 0.
    int row = 7;
    table.sectionAndRowToRow(model.at(1), 2, row);
    EXPECT_EQ(row, -1);
    table.sectionAndRowToRow(model.at(2), 1, row);
    EXPECT_EQ(row, 6);
    SectionSpec stranger;
    table.sectionAndRowToRow(&stranger, 1, row);
    EXPECT_EQ(row, 0);

    // With a selection already in place, the calls for the closed section can be seen neither to
    // move nor to clear it, and the emptied log shows that they tell the model nothing.
    table.selectRow(2);
    model.calls.clear();
    table.selectRowInSection(model.at(1), 0, true, true);
    table.flipRowSelectionInSection(model.at(1), 0);
    EXPECT_EQ(table.getSelectedRow(), 2);
    EXPECT_EQ(table.getNumSelectedRows(), 1);
    EXPECT_FALSE(table.isRowSelectedInSection(model.at(1), 0));
    EXPECT_TRUE(model.calls.empty());

    table.selectRowInSection(model.at(2), 1, true, true);
    EXPECT_EQ(table.getSelectedRow(), 6);
    EXPECT_TRUE(table.isRowSelectedInSection(model.at(2), 1));
    EXPECT_EQ(model.calls, std::vector<std::string>{"selected 2 1"});
}

TEST(SectionedTable, SelectedRowsComeBackAsRowsInTheirSection)
{
    TableModel model{{.rows = 3}, {.rows = 3}};
    HierarchicalTableListBox table("table", &model);
    table.setMultipleSelectionEnabled(true);
    table.selectRow(2);
    // The last argument keeps row 2 selected. List rows 2 and 3 come back as 1 and 2, as the
    // section's header takes row 0.
    table.selectRow(3, true, false);
    juce::SparseSet<int> rows;
    Section section = nullptr;
    table.getSelectedRowsAndSection(rows, section);
    EXPECT_EQ(section, model.at(0));
    EXPECT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows.contains(1) && rows.contains(2));

    // The shared row set starts empty at each call.
    table.selectRow(7);
    // The second header is row 4 and its items start at 5, so row 7 is 7 - 5 = 2 in its section.
    table.getSelectedRowsAndSection(rows, section);
    EXPECT_EQ(section, model.at(1));
    EXPECT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.contains(2));
}

// A copy of what the tests compare, since the menu itself is local to header_menu. An id of -1
// marks a separator.
struct MenuItem {
    int id;
    std::string text;
    bool enabled;
};

std::vector<MenuItem> header_menu(HierarchicalTableListBox& table, int columnIdClicked)
{
    juce::PopupMenu menu;
    static_cast<HierarchicalTableHeaderComponent&>(table.getHeader()).addMenuItems(menu, columnIdClicked);
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const auto& item = it.getItem();
        items.push_back({item.isSeparator ? -1 : item.itemID, item.text.toStdString(), item.isEnabled});
    }
    return items;
}

// The columns have ids 1 to 3 and are 80 wide: x 0 to 79 is column 1, 80 to 159 column 2 and 160
// to 239 column 3. The click and hover tests pick their x values by these edges.
class TableWithColumns : public ::testing::Test {
protected:
    TableWithColumns()
    {
        for (int id = 1; id <= 3; ++id)
            table.getHeader().addColumn("c" + juce::String(id), id, 80);
        table.setBounds(0, 0, 300, 300);
    }

    // Declared before the table, which is given its address, so it is built first and destroyed
    // last.
    TableModel model{{.rows = 3, .defaultCount = 2}, {.rows = 2}};
    HierarchicalTableListBox table{"table", &model};
};

TEST_F(TableWithColumns, HeaderMenuOffersAutoSizeBeforeTheToolkitItems)
{
    const auto unclicked = header_menu(table, 0);
    ASSERT_GE(unclicked.size(), 4u);
    EXPECT_EQ(unclicked[0].id, 0xf836743);
    EXPECT_EQ(unclicked[0].text, "Auto-size this column");
    EXPECT_FALSE(unclicked[0].enabled);
    EXPECT_EQ(unclicked[1].id, 0xf836744);
    EXPECT_EQ(unclicked[1].text, "Auto-size all columns");
    EXPECT_TRUE(unclicked[1].enabled);
    EXPECT_EQ(unclicked[2].id, -1);
    EXPECT_EQ(unclicked[3].id, 1);  // the toolkit's column items follow

    EXPECT_TRUE(header_menu(table, 2)[0].enabled);

    table.setAutoSizeMenuOptionShown(false);
    EXPECT_EQ(header_menu(table, 2)[0].id, 1);
}

TEST_F(TableWithColumns, AutoSizeTakesTheWidestSection)
{
    auto& header = static_cast<HierarchicalTableHeaderComponent&>(table.getHeader());
    header.setStretchToFitActive(true);
    // One width for each section: column 2 takes the larger, 120, and column 1 keeps its 80.
    model.autoSizeWidths = {50, 120};
    header.reactToMenuItem(HierarchicalTableHeaderComponent::autoSizeColumnId, 2);
    EXPECT_EQ(header.getColumnWidth(2), 120);
    EXPECT_EQ(header.getColumnWidth(1), 80);

    header.reactToMenuItem(HierarchicalTableHeaderComponent::autoSizeAllId, 0);
    // The columns now share the visible width equally. The table is 300 wide, so none gets more
    // than 100 and column 2 loses its 120.
    EXPECT_EQ(header.getTotalWidth(), table.getVisibleContentWidth());
    EXPECT_EQ(header.getColumnWidth(1), header.getColumnWidth(2));
    EXPECT_EQ(header.getColumnWidth(2), header.getColumnWidth(3));
}

// Rows: 0 header, 1 and 2 items (of 3, two shown), 3 header, 4 and 5 items.
class TableOnScreen : public TableWithColumns {
protected:
    void SetUp() override
    {
        if (!input.available())
            GTEST_SKIP() << "no X display with the XTest extension";
        window = std::make_unique<HostWindow>(table, juce::Rectangle<int>(40, 40, 300, 300));
        ASSERT_TRUE(window->ready(input));
    }
    // The table belongs to the base fixture and so outlives the window, whose destructor still
    // refers to it.
    void TearDown() override { window.reset(); }

    // Aims at the middle of a row, below the column header: at the default height of 20, row 3 is
    // hit 3 * 20 + 10 = 70 under it. This holds while the table is not scrolled.
    juce::Point<int> cell(int row, int x) const
    {
        return window->screen({x, table.getHeaderHeight() + row * table.getRowHeight() + table.getRowHeight() / 2});
    }
    // Presses the key, then one the model sees, so that the first was handled when it returns.
    void press(KeySym key)
    {
        // An F5 left from an earlier press would end the wait too soon.
        model.otherKeys.clear();
        input.key(key);
        input.key(XK_F5);
        const bool seen = window->settle(input, [&] { return !model.otherKeys.empty(); });
        ASSERT_TRUE(seen);
    }

    std::vector<std::string> calls_starting(const std::string& what) const
    {
        std::vector<std::string> out;
        for (const auto& call : model.calls)
            if (call.rfind(what, 0) == 0)
                out.push_back(call);
        return out;
    }
    std::vector<std::string> clicks() const { return calls_starting("cell-clicked"); }
    // Puts the show-all notices before the open ones whatever order they came in, so comparing the
    // result says nothing about the order between the two kinds.
    std::vector<std::string> notices() const
    {
        auto out = calls_starting("shows-all");
        for (auto& call : calls_starting("open"))
            out.push_back(call);
        return out;
    }

    XInput input;
    std::unique_ptr<HostWindow> window;
};

TEST_F(TableOnScreen, ClicksOnHeaderRowsGoToTheHeaderNotToCells)
{
    // The first section shows 2 of its 3 items: 1 + 2 + 1 + 2 = 6. Showing all makes 7, and
    // closing it then takes away 3 and leaves 4.
    ASSERT_EQ(table.getNumRows(), 6);
    input.click(cell(1, 120));
    ASSERT_TRUE(window->settle(input, [&] { return !clicks().empty(); }));
    EXPECT_EQ(clicks(), std::vector<std::string>{"cell-clicked 0 0 2"});

    // In the second column, left of the show-more text: nothing. On that text: shows all.
    input.click(cell(0, 120));
    input.click(cell(0, 285));
    ASSERT_TRUE(window->settle(input, [&] { return table.getNumRows() == 7; }));
    input.click(cell(0, 10));  // the triangle: closes
    ASSERT_TRUE(window->settle(input, [&] { return table.getNumRows() == 4; }));
    EXPECT_EQ(clicks(), std::vector<std::string>{"cell-clicked 0 0 2"});
    EXPECT_EQ(notices(), (std::vector<std::string>{"shows-all-changed 0 0", "open-changed 0 0"}));
}

// x 17 is the triangle's last column; x 18, left of the show-more text, is plain header.
TEST_F(TableOnScreen, TheTriangleEndsAtX17AndADoubleClickAnywhereToggles)
{
    // The click on the other header serves as a marker: once that section has closed, the earlier
    // click at x 18 has been handled too and can be seen to have changed nothing.
    input.click(cell(0, 18));
    input.click(cell(3, 17));  // the second section's header: closes it
    ASSERT_TRUE(window->settle(input, [&] { return table.getNumRows() == 4; }));
    EXPECT_EQ(notices(), std::vector<std::string>{"open-changed 1 0"});
    EXPECT_TRUE(model.specs[0].open);
    EXPECT_FALSE(model.specs[0].showsAll);

    // Two quick clicks in the middle: neither press toggles, the double-click closes. The
    // clicks above are too long ago to count with them.
    ASSERT_TRUE(test::run_until_no_double_click());
    model.calls.clear();
    input.click(cell(0, 120));
    input.click(cell(0, 120));
    ASSERT_TRUE(window->settle(input, [&] { return !notices().empty(); }));
    EXPECT_EQ(notices(), std::vector<std::string>{"open-changed 0 0"});
    EXPECT_FALSE(model.specs[0].open);
    EXPECT_EQ(table.getNumRows(), 2);
}

// A model that refreshes the table when told replaces the header row under the click.
TEST_F(TableOnScreen, AModelRefreshingOnTheOpenNoticeMayReplaceTheClickedHeader)
{
    // The refresh runs inside the notice, before the click's handling has returned, so that
    // handling must not depend on the row component still being there.
    model.onOpenChanged = [&] { table.updateContent(); };
    input.click(cell(0, 10));
    ASSERT_TRUE(window->settle(input, [&] { return table.getNumRows() == 4; }));
    EXPECT_EQ(notices(), std::vector<std::string>{"open-changed 0 0"});
}

TEST_F(TableOnScreen, DeleteWithNothingSelectedReachesTheModel)
{
    input.key(XK_Delete);
    ASSERT_TRUE(window->settle(input, [&] { return !model.keysWhenNothingSelected.empty(); }));
    EXPECT_EQ(model.keysWhenNothingSelected, std::vector<int>{juce::KeyPress::deleteKey});

    // Row 4 is item 0 of the second section. Clearing the log drops whatever the selection itself
    // wrote there.
    table.selectRow(4);
    model.calls.clear();
    press(XK_Delete);
    EXPECT_EQ(model.calls, std::vector<std::string>{"delete 1 0"});
}

TEST_F(TableOnScreen, ArrowsStopAtTheEndsWithoutCircularSelection)
{
    // Rows 5 and 1 are the last and first items. Row 0 lies above row 1 but is a header that can't
    // be selected, so Up has nowhere to go.
    table.selectRow(5);
    press(XK_Down);
    EXPECT_EQ(table.getSelectedRow(), 5);
    table.selectRow(1);
    press(XK_Up);
    EXPECT_EQ(table.getSelectedRow(), 1);
    press(XK_Down);
    EXPECT_EQ(table.getSelectedRow(), 2);
    press(XK_Down);  // over the second header
    EXPECT_EQ(table.getSelectedRow(), 4);

    // Set on the model while the table is in use; the next key already follows it, and the wrap
    // passes header row 0 to land on 1.
    model.circularSelection = true;
    table.selectRow(5);
    press(XK_Down);
    EXPECT_EQ(table.getSelectedRow(), 1);
}

TEST_F(TableOnScreen, HoveringItemCellsEntersAndExitsThem)
{
    // The point is outside the window, which starts at (40, 40), so the pointer's earlier place
    // can't add calls to the log.
    input.move({5, 5});
    // The toolkit has handled the move away by the time it repaints after a later exposure.
    ASSERT_TRUE(test::settle_window(*window));
    model.calls.clear();
    input.move(cell(1, 40));
    ASSERT_TRUE(window->settle(input, [&] { return !model.calls.empty(); }));
    // Going from one cell to another logs an exit and an entry, which with the first entry makes
    // three calls.
    input.move(cell(4, 120));
    ASSERT_TRUE(window->settle(input, [&] { return model.calls.size() >= 3; }));
    input.move(cell(3, 120));  // a header row: exits without entering
    ASSERT_TRUE(window->settle(input, [&] { return model.calls.size() >= 4; }));
    EXPECT_EQ(model.calls,
              (std::vector<std::string>{"entered 0 0 1", "exited 0 0 1", "entered 1 0 2", "exited 1 0 2"}));
}

}  // namespace
}  // namespace kiv::toolkit
