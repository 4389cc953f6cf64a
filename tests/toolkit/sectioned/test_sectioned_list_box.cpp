// The sectioned list box: its rows, what it paints, and clicks and keys from the X display.
#include <gtest/gtest.h>

#include "glyph_recorder.h"
#include "section_models.h"
#include "x_input.h"

namespace kiv::toolkit {
namespace {

using test::GlyphRecorder;
using test::glyphs_of;
using test::HostWindow;
using test::ListModel;
using test::run_until;
using test::SectionSpec;
using test::XInput;

// Checks how a list built from sections turns them into rows, paints those rows and answers clicks
// and keys. Small builders describe the sections, a model holds them, and the first tests ask the
// list directly for rows, positions and drawn glyphs. The later ones put the list in a real
// window, send X events and run the message loop until the model or the list shows the effect,
// since input arrives asynchronously. Expected rows are counted by hand: a visible header takes
// one row and an open section adds its shown items.
SectionSpec hidden(int rows) { return {.headerVisible = false, .rows = rows}; }
// A count of 0 sets no limit, and one above the rows changes nothing: limited(5, 20) still gives a
// header and 5 items.
SectionSpec limited(int rows, int count, bool all = false) { return {.rows = rows, .defaultCount = count, .showsAll = all}; }
SectionSpec closed(int rows) { return {.open = false, .rows = rows}; }
SectionSpec plain(int rows, bool selectable = false) { return {.rows = rows, .headerSelectable = selectable}; }

// A list row and where it lies: section index (-1 for none), row in section, header.
struct Place {
    // For a header row inSection is -1. For a row past the end it is 99, the value the test puts
    // in beforehand, meaning that the lookup left it alone.
    int row, section, inSection;
    bool header;
};

struct LayoutCase {
    const char* what;
    std::vector<SectionSpec> sections;
    int rows;
    std::vector<Place> places;
};

TEST(SectionedListBox, LaysOutSectionsAsHeaderAndShownItemRows)
{
    // In the first case rows 0 to 2 are the headerless items, 3 is the second section's header and
    // 4 to 23 are its first 20 items: 3 + 1 + 20 = 24. Row 24 is thus the first one past the end.
    const LayoutCase cases[] = {
        {"hidden header, then a section limited to its default count",
         {hidden(3), limited(50, 20)},
         24,
         {{2, 0, 2, false}, {3, 1, -1, true}, {4, 1, 0, false}, {23, 1, 19, false}, {24, -1, 99, false}}},
        {"showing all", {hidden(3), limited(50, 20, true)}, 54, {{53, 1, 49, false}}},
        {"a count above the rows", {limited(5, 20)}, 6, {{5, 0, 4, false}}},
        {"no default count shows every row", {limited(30, 0)}, 31, {{30, 0, 29, false}}},
        {"a closed section with a visible header is one row",
         {closed(50), plain(2)},
         4,
         {{0, 0, -1, true}, {1, 1, -1, true}, {3, 1, 1, false}}},
        {"a closed section without header takes no row", {{.headerVisible = false, .open = false, .rows = 5}, plain(1)},
         2, {{0, 1, -1, true}}},
        {"no sections", {}, 0, {{0, -1, 99, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListModel model{};
        model.specs.assign(c.sections.begin(), c.sections.end());
        HierarchicalListBox list("list", &model);
        EXPECT_EQ(list.getNumRows(), c.rows);
        for (const auto& p : c.places) {
            // The start values show what the call writes. For a row past the end, header must turn
            // from true to false while k keeps its 99.
            Section s = nullptr;
            int k = 99;
            bool header = true;
            list.rowToSectionAndRow(p.row, s, k, header);
            EXPECT_EQ(model.index(s), p.section) << "row " << p.row;
            EXPECT_EQ(k, p.inSection) << "row " << p.row;
            EXPECT_EQ(header, p.header) << "row " << p.row;
        }
    }
}

TEST(SectionedListBox, MapsSectionRowsBackToListRows)
{
    ListModel model{hidden(3), limited(50, 20), closed(4)};
    HierarchicalListBox list("list", &model);
    int row = -5;
    list.sectionAndRowToRow(model.at(1), -1, row);
    EXPECT_EQ(row, 3);
    // Item 5 comes after the header at row 3 and items 0 to 4, so 3 + 1 + 5 = 9.
    list.sectionAndRowToRow(model.at(1), 5, row);
    EXPECT_EQ(row, 9);
    list.sectionAndRowToRow(model.at(2), -1, row);
    EXPECT_EQ(row, 24);
    // A spec that isn't in the model gives row 0, not a negative number.
    SectionSpec stranger;
    list.sectionAndRowToRow(&stranger, 2, row);
    EXPECT_EQ(row, 0);
}

TEST(SectionedListBox, ScrollsASectionsFirstRowToTheTop)
{
    ListModel model{plain(20), plain(30), hidden(9)};
    HierarchicalListBox list("list", &model);
    list.setBounds(0, 0, 200, 200);  // 10 of 61 rows on screen
    const auto topRow = [&] { return list.getRowContainingPosition(1, 1); };

    list.scrollToSectionHeader(model.at(1));
    EXPECT_EQ(topRow(), 21);
    // This section has no header, so its first item is the target. The last possible top row is 61
    // - 10 = 51.
    list.scrollToSectionHeader(model.at(2));
    EXPECT_EQ(topRow(), 51);  // as far as the list scrolls (the section begins at 52)
    list.scrollToSectionHeader(model.at(0));
    EXPECT_EQ(topRow(), 0);
}

// Paints one list row into an image and keeps the glyphs drawn.
struct PaintedRow {
    juce::Image image{juce::Image::ARGB, 300, 20, true};
    GlyphRecorder recorder{image};

    PaintedRow(HierarchicalListBox& list, int row, int width = 300)
    {
        juce::Graphics g(recorder);
        list.paintListBoxItem(row, g, width, 20, false);
    }
    // Lays the text out in the font to get its glyphs and looks for that run among the recorded
    // ones. Callers take a result below 0 as not drawn.
    int find(const juce::Font& font, const juce::String& text) const
    {
        return test::find_text(recorder.glyphs, glyphs_of(font, text));
    }
    float x(int index) const { return recorder.glyphs[static_cast<size_t>(index)].x; }
};

TEST(SectionedListBox, HeaderShowsTitleWithCountAndShowMoreAtTheRight)
{
    ListModel model{hidden(3), limited(50, 20)};
    HierarchicalListBox list("list", &model);
    const juce::Font font = model.getSectionHeaderFont(model.at(1));
    EXPECT_TRUE(font.isBold());

    PaintedRow header(list, 3);
    const int title = header.find(font, "Name (50)");
    ASSERT_GE(title, 0);
    EXPECT_FLOAT_EQ(header.x(title), 26.0f);
    const int more = header.find(font, "Show More");
    ASSERT_GT(more, title);
    EXPECT_FLOAT_EQ(header.x(more), static_cast<float>(300 - font.getStringWidth("Show More") - 5));

    // The flag changes in the model alone; the next painting picks it up without an updateContent
    // call.
    model.specs[1].showsAll = true;
    PaintedRow all(list, 3);
    EXPECT_GE(all.find(font, "Show Less"), 0);
    EXPECT_LT(all.find(font, "Show More"), 0);

    // Without room beside the title the switch is left out.
    model.specs[1].showsAll = false;
    PaintedRow narrow(list, 3, 120);
    EXPECT_LT(narrow.find(font, "Show More"), 0);
}

TEST(SectionedListBox, ItemTextStartsAtItsColumnWithTheDetailOneBlankAfter)
{
    ListModel model{plain(2)};
    model.detail = "beta";
    HierarchicalListBox list("list", &model);
    const juce::Font font = model.getSectionItemFont(model.at(0), 0);
    const juce::Font bold = font.boldened();

    PaintedRow item(list, 1);
    const int text = item.find(bold, "Alpha");
    ASSERT_EQ(text, 0);
    EXPECT_FLOAT_EQ(item.x(text), 36.0f);
    EXPECT_TRUE(item.recorder.glyphs[0].font.isBold());
    const int detail = item.find(font, "beta");
    ASSERT_GT(detail, text);
    EXPECT_FALSE(item.recorder.glyphs[static_cast<size_t>(detail)].font.isBold());
    const float blank = font.getStringWidthFloat(" ");
    // The name's width is the whole number from getStringWidth while the blank's is fractional, so
    // both have to be measured the same way as here to arrive at the detail's column.
    EXPECT_NEAR(item.x(detail), 36.0f + static_cast<float>(bold.getStringWidth("Alpha")) + blank, 0.01f);

    // An icon goes at (16, 4) and leaves the text where it was.
    model.icon = juce::Image(juce::Image::ARGB, 8, 8, true);
    model.icon.clear(model.icon.getBounds(), juce::Colours::red);
    PaintedRow withIcon(list, 1);
    EXPECT_EQ(withIcon.image.getPixelAt(16, 4), juce::Colours::red);
    EXPECT_NE(withIcon.image.getPixelAt(15, 4), juce::Colours::red);
    EXPECT_NE(withIcon.image.getPixelAt(16, 3), juce::Colours::red);
    EXPECT_FLOAT_EQ(withIcon.x(withIcon.find(bold, "Alpha")), 36.0f);
}

// A list on a window of the display, for clicks and keys.
class ListOnScreen : public ::testing::Test {
protected:
    void show(ListModel& model)
    {
        if (!input.available())
            GTEST_SKIP() << "no X display with the XTest extension";
        list = std::make_unique<HierarchicalListBox>("list", &model);
        window = std::make_unique<HostWindow>(*list, juce::Rectangle<int>(40, 40, 300, 300));
        ASSERT_TRUE(window->ready(input));
    }
    void clickRow(int row, int x)
    {
        // Rows are 20 high, so row 3 is hit in its middle at y 3 * 20 + 10 = 70. This holds while
        // the list is scrolled to the top.
        input.click(window->screen({x, row * 20 + 10}));
    }
    void TearDown() override
    {
        // The window's destructor removes the list from its children, so the list must still exist
        // at that point.
        window.reset();
        list.reset();
    }

    XInput input;
    std::unique_ptr<HierarchicalListBox> list;
    std::unique_ptr<HostWindow> window;
};

TEST_F(ListOnScreen, ClickOnHeaderClosesAtTheTriangleAndShowsAllFurtherRight)
{
    ListModel model{hidden(3), limited(50, 20)};
    show(model);
    ASSERT_EQ(list->getNumRows(), 24);

    clickRow(3, 10);
    ASSERT_TRUE(window->settle(input, [&] { return list->getNumRows() == 4; }));
    EXPECT_EQ(model.calls, std::vector<std::string>{"open-changed 1 0"});

    // Reopened from code to get the same 24 rows for the second click. The log is cleared
    // afterwards so that just the click's own notice is compared.
    list->setHeaderOpen(model.at(1), true);
    ASSERT_EQ(list->getNumRows(), 24);
    model.calls.clear();
    clickRow(3, 100);
    ASSERT_TRUE(window->settle(input, [&] { return list->getNumRows() == 54; }));
    EXPECT_TRUE(model.specs[1].open);
    EXPECT_EQ(model.calls, std::vector<std::string>{"shows-all-changed 1 0"});

    model.calls.clear();
    clickRow(2, 100);
    ASSERT_TRUE(window->settle(input, [&] { return !model.calls.empty(); }));
    EXPECT_EQ(model.calls, std::vector<std::string>{"clicked 0 2"});
}

TEST_F(ListOnScreen, ClickRightOfTheTriangleOnAHeaderWithoutMoreDoesNothing)
{
    ListModel model{plain(3), plain(2)};
    show(model);
    clickRow(0, 100);
    clickRow(1, 100);  // an item: seen once both clicks arrived
    ASSERT_TRUE(window->settle(input, [&] { return !model.calls.empty(); }));
    EXPECT_EQ(model.calls, std::vector<std::string>{"clicked 0 0"});
    EXPECT_EQ(list->getNumRows(), 7);
}

// A selected or expected of -1 stands for no selection. topSelections is what the one key adds to
// the model's counter, not a running total.
struct KeyCase {
    const char* what;
    std::vector<SectionSpec> sections;
    bool circular, topSelectable;
    int selected;
    KeySym key;
    int expected;
    int topSelections;
};

TEST_F(ListOnScreen, ArrowKeysWalkSelectableRows)
{
    // Rows: 0 header, 1 and 2 items, 3 header, 4 and 5 items.
    const std::vector<SectionSpec> two = {plain(2), plain(2)};
    const std::vector<SectionSpec> selectableFirst = {plain(2, true), plain(2)};
    // Two header rows and no items, so the search for a selectable row has to end without finding
    // one.
    const std::vector<SectionSpec> onlyHeaders = {closed(3), closed(4)};
    // The two flags after the sections are circular and topSelectable. With circular alone, a step
    // past an end lands on the far item, such as 5 to 1. With topSelectable as well, it clears the
    // selection and counts a top selection instead.
    const KeyCase cases[] = {
        {"Down on the last item wraps to the first item", two, true, false, 5, XK_Down, 1, 0},
        {"Down skips a header", two, true, false, 2, XK_Down, 4, 0},
        {"Up skips a header", two, true, false, 4, XK_Up, 2, 0},
        {"Up on the first item wraps to the last", two, true, false, 1, XK_Up, 5, 0},
        {"Up takes a selectable first header", selectableFirst, true, false, 1, XK_Up, 0, 0},
        {"Down from nothing takes the first item", two, true, false, -1, XK_Down, 1, 0},
        {"only headers that cannot be selected", onlyHeaders, true, false, -1, XK_Down, -1, 0},
        {"Up with nothing selected in only headers", onlyHeaders, true, false, -1, XK_Up, -1, 0},
        {"not circular: Down on the last item stays", two, false, false, 5, XK_Down, 5, 0},
        {"not circular: Up on the first item stays", two, false, false, 1, XK_Up, 1, 0},
        {"top selectable: Up on the first item", two, true, true, 1, XK_Up, -1, 1},
        {"top selectable: Down on the last item", two, true, true, 5, XK_Down, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListModel model{};
        model.specs.assign(c.sections.begin(), c.sections.end());
        model.circular = c.circular;
        model.topSelectable = c.topSelectable;
        show(model);
        if (c.selected >= 0)
            list->selectRow(c.selected);
        const int topBefore = model.topSelections;
        input.key(c.key);
        // A later key that reaches the model shows that the one before was handled.
        input.key(XK_F5);
        ASSERT_TRUE(window->settle(input, [&] { return !model.otherKeys.empty(); }));
        const int after = list->getSelectedRow();
        EXPECT_EQ(after, c.expected);
        EXPECT_EQ(model.topSelections - topBefore, c.topSelections);
        // The model dies at the end of this turn, so the window and the list using it go first.
        // The framework's own call after the test then finds empty pointers, which reset accepts.
        TearDown();
    }
}

TEST_F(ListOnScreen, DeleteReachesTheModelWithTheSelectedItem)
{
    ListModel model{hidden(3), plain(2)};
    show(model);
    list->selectRow(4);
    input.key(XK_Delete);
    ASSERT_TRUE(window->settle(input, [&] { return !model.calls.empty(); }));
    EXPECT_EQ(model.calls, std::vector<std::string>{"delete 1 0"});
}

}  // namespace
}  // namespace kiv::toolkit
