// The data view's info button with its hint bubble, the header captions and the click screen, over
// a table in a real window.
#include <cstring>
#include <map>

#include "kiv/dataview_cell_extras.h"
#include "kiv/sysmem.h"
#include "support/gui_window.h"
#include "support/xtest_input.h"
#include "table_fixture.h"

namespace kiv::test {
namespace {

using kiv::toolkit::InfoButtonComponent;
using kiv::toolkit::TableHeaderCaptionTracker;
namespace tt = kiv::toolkit::test;

// The hints the client gives: per cell and per column (by column name); none when empty.
struct Clues {
    // Handed out as an allocated copy by the cell clue handler. While it is empty, the handler
    // leaves the caller's text pointer as it was.
    std::string cell;
    // A column missing here gets no hint at all. The keys are column names, not labels.
    std::map<std::string, std::string> columns;
    // Goes back to zero with the rest when SetUp assigns a fresh Clues.
    int screenClicks = 0;
};

// Kernel messages reach plain functions that know nothing of the fixture, so the cases and the
// handlers share this one static.
Clues& clues()
{
    static Clues c;
    return c;
}

// Answers a new sysmem block on each call and does not free it here. The size is one more than the
// text's length, so the copy takes the terminating zero along.
void eclient_cellclue(dvclient*, symbol*, Row*, symbol** name, char** text, char*, char*)
{
    *name = gensym("hint");
    // By now the name is set, so an empty hint still answers a name but no text.
    if (clues().cell.empty())
        return;
    *text = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(clues().cell.size() + 1)));
    std::memcpy(*text, clues().cell.c_str(), clues().cell.size() + 1);
}

// Unlike the cell clue, this lends out the map's own characters. The pointer holds only until that
// entry is changed or removed.
void eclient_headerclue(dvclient*, t_jcolumn* col, void*, symbol** name, char** text, char*)
{
    // A null column looks up the empty name, which counts as no hint unless a case adds such an
    // entry.
    const auto found = clues().columns.find(col ? jcolumn_getname(col)->name : "");
    if (found == clues().columns.end())
        return;
    *name = gensym("hint");
    *text = const_cast<char*>(found->second.c_str());
}

void eclient_clickinscreen(dvclient*)
{
    ++clues().screenClicks;
}

// Registers the class on first use and finds it by name afterwards, so later cases share it. The
// selection handlers are those of the interaction client, so a row selected by mistake shows up in
// told().
kivclass* extras_client_class()
{
    using kiv::objects::as_method;
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym("dvextrasclient")))
        return c;
    kivclass* c = class_new("dvextrasclient", nullptr, nullptr, sizeof(dvclient), nullptr, 0);
    class_addmethod(c, as_method(&client_getcelltext), "getcelltext", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_selected), "selected", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_selectedrow), "selectedrow", atomtype_cant, 0);
    class_addmethod(c, as_method(&eclient_cellclue), "cellclue", atomtype_cant, 0);
    class_addmethod(c, as_method(&eclient_headerclue), "headerclue", atomtype_cant, 0);
    class_addmethod(c, as_method(&eclient_clickinscreen), "clickinscreen", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// Builds a move without buttons or modifiers, with `c` as both the event's component and its
// originator, so `at` is in the coordinates of `c`. Cases hand it straight to a handler, and the
// real pointer stays where it is.
juce::MouseEvent event_at(juce::Component& c, juce::Point<int> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &c, &c, now, at.toFloat(), now, 1, false);
}

// Puts the table into a real window on the test display, since focus, screen positions and pointer
// input need one. The fixture owns both table and window, and the window only refers to the table.
class CellExtras : public Table {
protected:
    void SetUp() override
    {
        Table::SetUp();
        ASSERT_NE(display, nullptr);
        // The hints and the log are statics that outlive a case, so leftovers of the previous one
        // are dropped before the table can ask for anything.
        clues() = {};
        told().clear();
        clients.push_back(static_cast<object*>(object_alloc(extras_client_class())));
        jdataview_setclient(dv, clients.back());
        for (const char* name : {"name", "kind"}) {
            t_jcolumn* c = jdataview_addcolumn(dv, gensym(name), nullptr);
            // Two columns of 90 make 180, which fits the table's width of 200, so both headers can
            // be pointed at without scrolling.
            jcolumn_setwidth(c, 90);
            // The label equals the name, which lets the caption case give a hint identical to the
            // label.
            jcolumn_setlabel(c, gensym(name));
            jcolumn_setcellcluemsg(c, gensym("cellclue"));
        }
        // Only this column has the button; the other one serves as the counterexample.
        jcolumn_setshowinfobutton(jdataview_getnamedcolumn(dv, gensym("name")), 1);
        jdataview_setcolumnheadercluemsg(dv, gensym("headerclue"));
        jdataview_setshowcolumnheadercaptions(dv, 1);
        addRows(rows);
        // The columns and rows have to be in place first, because show() builds the header and the
        // list from them.
        show(200, 150);
        window = std::make_unique<tt::TestWindow>(juce::Rectangle<int>{100, 100, 200, 150});
        window->addAndMakeVisible(*table);
        ASSERT_TRUE(tt::run_until_viewable(display.get(), window->xwindow()));
        ASSERT_TRUE(tt::settle_window(*window));
    }
    void TearDown() override
    {
        // Moves the pointer out of the window's area, which starts at 100, 100, so that the next
        // case does not begin with something hovered.
        tt::warp_pointer(display.get(), 5, 5);
        // The check covers a SetUp that stopped before show(). The table leaves the window before
        // it is deleted, and both go before the base class takes down the data view.
        if (table)
            window->removeChildComponent(table.get());
        table.reset();
        window.reset();
        Table::TearDown();
    }
    // Null when there is no button, which is how the cases test for its absence.
    InfoButtonComponent* infoButton() { return dynamic_cast<InfoButtonComponent*>(table->infoButton.get()); }
    TableHeaderCaptionTracker& tracker() { return *static_cast<TableHeaderCaptionTracker*>(table->captionTracker.get()); }
    // A mouse event on the header over the middle of a column.
    juce::MouseEvent overColumn(const char* name, int dx = 0)
    {
        // The position is looked up by the index among visible columns, hence the true. `dx`
        // shifts from the centre, so with a width of 90 anything below 45 stays in the column.
        juce::TableHeaderComponent& h = *table->getHeader();
        const juce::Rectangle<int> r = h.getColumnPosition(h.getIndexOfColumnId(idOf(name), true));
        return event_at(h, {r.getCentreX() + dx, r.getCentreY()});
    }

    tt::TestDisplay display = tt::open_test_display();
    std::unique_ptr<tt::TestWindow> window;
    // The data view is given the addresses of these rows and passes them back to the client, so
    // the vector must not grow or move while they are attached.
    std::vector<Row> rows{{"first"}, {"second"}};
};

// Drives the table's enter and exit handlers directly; only the window's focus and the delay are
// real.
TEST_F(CellExtras, AnInfoButtonAppearsAfterItsDelayAndShowsTheCellsHintWhileHovered)
{
    const int name = idOf("name");
    // An inactive window gets no button.
    table->mouseEnteredSectionCell(section(), 0, name, event_at(*table, {5, 5}));
    EXPECT_EQ(infoButton(), nullptr);

    // The button depends on the window being active, so from here on the same call can succeed.
    ASSERT_TRUE(tt::focus_window(display.get(), *window));
    // A column without the button gets none either.
    table->mouseEnteredSectionCell(section(), 0, idOf("kind"), event_at(*table, {5, 5}));
    EXPECT_EQ(infoButton(), nullptr);
    table->mouseEnteredSectionCell(section(), 0, name, event_at(*table, {5, 5}));
    InfoButtonComponent* button = infoButton();
    ASSERT_NE(button, nullptr);
    // The component is created at once but put on the desktop later, so the pointer is valid
    // before anything can be seen.
    EXPECT_FALSE(button->isOnDesktop()) << "shown only once its delay has passed";
    ASSERT_TRUE(tt::run_until([&] { return button->isOnDesktop() && button->isVisible(); }));
    // It sits at the end of the cell's text, inside the cell.
    const juce::Rectangle<int> cell = table->getList()->getSectionCellPosition(section(), 0, name, true) +
                                      table->getList()->getScreenPosition();
    // Both rectangles are in screen coordinates: the cell's place in the list was moved by the
    // list's own screen position.
    EXPECT_TRUE(cell.contains(button->getScreenBounds()));
    // Entering the same cell again keeps it.
    table->mouseEnteredSectionCell(section(), 0, name, event_at(*table, {5, 5}));
    EXPECT_EQ(infoButton(), button);

    // Both hints are tried on the same button, which shows that the client is asked anew at each
    // hover.
    const struct {
        const char* clue;
        bool bubble;
    } cases[] = {{"What the name is for", true}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clue);
        clues().cell = c.clue;
        button->mouseEnter(event_at(*button, {2, 2}));
        // Must stop the case on a mismatch, because the lines below use the bubble.
        ASSERT_EQ(button->getBubble() != nullptr, c.bubble);
        if (c.bubble) {
            EXPECT_EQ(button->getBubble()->getText(), juce::String(c.clue));
            EXPECT_TRUE(button->getBubble()->isVisible());
            // Below the button, pointing at its bottom.
            EXPECT_EQ(button->getBubble()->getTipPosition().y, button->getScreenBounds().getBottom());
        }
        button->mouseExit(event_at(*button, {2, 2}));
        EXPECT_EQ(button->getBubble(), nullptr);
    }

    // Leaving the cell elsewhere than onto the button deletes it.
    table->mouseExitedSectionCell(section(), 0, name, event_at(*table, {5, 5}));
    EXPECT_EQ(infoButton(), nullptr);
}

// Calls the tracker's handlers with made-up header events, so no pointer movement or delay is
// involved.
TEST_F(CellExtras, AHeaderCaptionFollowsTheColumnUnderTheMouse)
{
    clues().columns = {{"name", "The name of the row"}, {"kind", "kind"}};
    TableHeaderCaptionTracker& t = tracker();
    t.mouseEnter(overColumn("name"));
    ASSERT_NE(t.getCaption(), nullptr);
    EXPECT_EQ(t.getCaption()->getText(), "The name of the row");
    EXPECT_TRUE(t.getCaption()->isOnDesktop());
    // Centred over the column, just above the header.
    juce::TableHeaderComponent& h = *table->getHeader();
    // The caption is a desktop component with screen bounds, so the column's rectangle is
    // converted before comparing.
    const juce::Rectangle<int> column =
        h.localAreaToGlobal(h.getColumnPosition(h.getIndexOfColumnId(idOf("name"), true)));
    EXPECT_EQ(t.getCaption()->getBottom(), column.getY());
    // Halving an odd width can put the two centres one pixel apart.
    EXPECT_NEAR(t.getCaption()->getBounds().getCentreX(), column.getCentreX(), 1);
    // Moving within the column keeps it.
    auto* first = t.getCaption();
    // Ten pixels off the centre is still the same column; comparing pointers shows that the
    // caption was not rebuilt.
    t.mouseMove(overColumn("name", 10));
    EXPECT_EQ(t.getCaption(), first);
    // The next column's hint equals its label: no caption.
    t.mouseMove(overColumn("kind"));
    EXPECT_EQ(t.getCaption(), nullptr);
    // The changed hint is read on entering a column, so the mouse first goes to the other column
    // and then comes back.
    clues().columns["kind"] = "What kind it is";
    t.mouseMove(overColumn("name"));
    t.mouseMove(overColumn("kind"));
    ASSERT_NE(t.getCaption(), nullptr);
    EXPECT_EQ(t.getCaption()->getText(), "What kind it is");
    t.mouseExit(overColumn("kind"));
    EXPECT_EQ(t.getCaption(), nullptr);

    // Captions switched off show nothing.
    jdataview_setshowcolumnheadercaptions(dv, 0);
    // This hint gave a caption at the start of the case, so only the switch can be holding it back
    // now.
    t.mouseEnter(overColumn("name"));
    EXPECT_EQ(t.getCaption(), nullptr);
}

// Uses real button presses through the display, so the window itself decides which component
// receives them.
TEST_F(CellExtras, AClickScreenTellsItsTargetOfEachPressAndNoCellGetsIt)
{
    ASSERT_TRUE(tt::focus_window(display.get(), *window));
    // The target is the client itself, whose handler counts the clicks.
    table->addClickScreen(clients.back());
    const juce::Point<int> at = (table->getList()->getSectionCellPosition(section(), 1, idOf("name"), true) +
                                 table->getList()->getScreenPosition())
                                    .getCentre();
    // Each round waits for its own count, then for the release and the end of the double-click
    // time, so that the second press is a separate click.
    for (int press = 1; press <= 2; ++press) {
        tt::warp_pointer(display.get(), at.x, at.y);
        tt::set_button(display.get(), 1, true);
        tt::set_button(display.get(), 1, false);
        EXPECT_TRUE(tt::run_until_handled(display.get(), window->xwindow(), [&] { return clues().screenClicks >= press; }));
        EXPECT_TRUE(tt::run_until_button(false));
        EXPECT_TRUE(tt::run_until_no_double_click());
    }
    // The loop waits for at least the expected count; this catches a press that was reported
    // twice.
    EXPECT_EQ(clues().screenClicks, 2);
    EXPECT_TRUE(told().empty()) << "no row was selected";
    EXPECT_TRUE(selectedRows().empty());
}

// What the extras point at may go while they are up: the info button's section (a clear deletes
// all sections but the first) and the click screen's target.
TEST_F(CellExtras, ExtrasOutliveWhatTheyPointAt)
{
    ASSERT_TRUE(tt::focus_window(display.get(), *window));
    t_jdataview_section* second = jdataview_newsection(dv, "more", nullptr, nullptr, 1, 0);
    std::vector<Row> more{{"third"}};
    // Rows are passed as an array of untyped pointers, here with a single entry.
    void* added[] = {&more[0]};
    jdataview_addrowstosection(dv, second, 1, added);
    // Lets the list take in the new section before its row is entered.
    table->getList()->updateContent();
    table->mouseEnteredSectionCell(second, 0, idOf("name"), event_at(*table, {5, 5}));
    InfoButtonComponent* button = infoButton();
    ASSERT_NE(button, nullptr);
    // With a hint available, a missing bubble can only come from the missing cell.
    clues().cell = "What the name is for";
    jdataview_clear(dv);
    button->mouseEnter(event_at(*button, {2, 2}));
    EXPECT_EQ(button->getBubble(), nullptr) << "the cell is gone";
    button->mouseExit(event_at(*button, {2, 2}));

    // Kept out of `clients`, because this case frees it while the click screen is still up.
    auto* target = static_cast<object*>(object_alloc(extras_client_class()));
    table->addClickScreen(target);
    object_free(target);
    table->clickScreen->mouseDown(event_at(*table->clickScreen, {5, 5}));
    EXPECT_EQ(clues().screenClicks, 0);
}

}  // namespace
}  // namespace kiv::test
