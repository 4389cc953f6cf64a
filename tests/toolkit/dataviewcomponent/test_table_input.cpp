// Clicks, keys, sorting, editing, drags and selection of the data view's table, and the value
// changes of its check-box and slider cells, through the table's model calls.
#include "kiv/dataview_cell_kinds.h"
#include "kiv/jdrag.h"
#include "kiv/jpopupmenu.h"
#include "table_fixture.h"

namespace kiv::test {
namespace {

using kiv::toolkit::CheckBoxCustomComponent;
using kiv::toolkit::DataTableComponent;
using kiv::toolkit::MenuCustomComponent;
using kiv::toolkit::SliderCustomComponent;

// Row objects: "candrag" answers the object's own flag; the plain class has no "candrag".
struct dragrow {
    // Kept as the first member, because the object pointer handed out and the dragrow pointer have
    // to be the same address.
    object ob;
    t_atom_long candrag;
};

t_atom_long dragrow_candrag(dragrow* x)
{
    return x->candrag;
}

// A negative flag selects the class without the method; 0 and 1 become the answer of the other.
// The caller owns the result: it either goes into row_objects(), which TearDown frees, or is freed
// by the test itself.
object* new_row_object(int candrag)
{
    using kiv::objects::as_method;
    kivclass* c = class_findbyname(gensym("nobox"), gensym("dvdragrow"));
    if (!c) {
        c = class_new("dvdragrow", nullptr, nullptr, sizeof(dragrow), nullptr, 0);
        class_addmethod(c, as_method(&dragrow_candrag), "candrag", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    kivclass* plain = class_findbyname(gensym("nobox"), gensym("dvplainrow"));
    if (!plain) {
        // Allocated with the same size as the other class, so storing the flag below is valid for
        // both kinds of object.
        plain = class_new("dvplainrow", nullptr, nullptr, sizeof(dragrow), nullptr, 0);
        class_register(gensym("nobox"), plain);
    }
    auto* x = static_cast<dragrow*>(object_alloc(candrag < 0 ? plain : c));
    x->candrag = candrag;
    return &x->ob;
}

// Clears state that is shared by the whole process and would leak from one test into the next: the
// message log, the data view to free during a call, and JUCE's current modifier keys.
class TableInput : public Table {
protected:
    void SetUp() override
    {
        Table::SetUp();
        told().clear();
        free_on_set() = nullptr;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        Table::TearDown();
        // The row objects go after the base's tear-down, so that nothing taken down there still
        // meets a freed object.
        for (object* o : row_objects())
            object_free(o);
        row_objects().clear();
    }
};

// Every case starts with row 0 selected, makes one click with the given modifier, then compares
// both the selection and whether the client heard of the clicked row.
TEST_F(TableInput, CommandAndShiftClicksOnACellFollowTheSelectionMode)
{
    // Command toggles in a multiple view: on row 0, the one selected, it leaves nothing and sends
    // no "selected"; on row 2 it gives rows 0 and 2. In a single view either modifier acts like a
    // plain click, so clicking row 0 again keeps it selected and still tells the client.
    const struct {
        const char* name;
        bool multiple;
        int modifier;
        int clicked;
        std::vector<int> selected;
        bool told;
    } cases[] = {
        {"command on the only selected row", true, juce::ModifierKeys::commandModifier, 0, {}, false},
        {"command on another row", true, juce::ModifierKeys::commandModifier, 2, {0, 2}, true},
        {"shift adds in a multiple view", true, juce::ModifierKeys::shiftModifier, 2, {0, 2}, true},
        {"shift in a single view", false, juce::ModifierKeys::shiftModifier, 2, {2}, true},
        {"command in a single view", false, juce::ModifierKeys::commandModifier, 0, {0}, true},
        {"plain click", true, 0, 1, {1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        told().clear();
        std::vector<Row> rows{{"a"}, {"b"}, {"c"}};
        populate(rows);
        jdataview_setcanselectmultiple(dv, c.multiple);
        CountingTable& t = show();
        t.getList()->selectRowInSection(section(), 0, true, true);
        // Selecting row 0 as a starting point sends messages of its own, which must not count as
        // the click's.
        told().clear();
        // The click call takes no modifiers, so they are set globally just around it and put back
        // before anything else runs.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(c.modifier);
        t.notifySectionCellClicked(section(), c.clicked, idOf("name"));
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        EXPECT_EQ(selectedRows(), c.selected);
        // Compares whole entries, so a "selectedrow" message for the same row is not mistaken for
        // "selected".
        const bool selectedSent =
            std::find(told().begin(), told().end(), "selected " + rows[c.clicked].text) != told().end();
        EXPECT_EQ(selectedSent, c.told);
        // The rows are local to this pass, so the table showing them is destroyed while they still
        // exist.
        table.reset();
    }
}

// Sends keys with no row selected and reads the texts the table navigated with. The return value
// tells whether the key was used up, and letters report false although they do navigate.
TEST_F(TableInput, TypeToFindNavigatesWithTheTextTypedWithinASecond)
{
    std::vector<Row> rows{{"a"}, {"b"}};
    populate(rows);
    CountingTable& t = show();
    const auto press = [&t](juce::juce_wchar c) {
        return t.keyPressedWhenNothingSelected(juce::KeyPress(static_cast<int>(c), {}, c));
    };
    // Puts the last key two seconds back, so the first letter counts as following a pause whatever
    // the clock says.
    t.lastKeyTime = juce::Time::getApproximateMillisecondCounter() - 2000;
    EXPECT_FALSE(press('a'));
    EXPECT_FALSE(press('b'));
    // The first letter comes after a pause, which sends an empty text before "a". The second
    // follows at once, so it extends the text to "ab" with no empty entry between.
    EXPECT_EQ(t.navigated, (std::vector<std::string>{"", "a", "ab"}));

    // A pause over a second starts again with an empty navigation.
    t.navigated.clear();
    // Shifts the remembered time by 1.5 seconds in place of waiting that long.
    t.lastKeyTime -= 1500;
    EXPECT_FALSE(press('c'));
    EXPECT_EQ(t.navigated, (std::vector<std::string>{"", "c"}));

    // Space with nothing selected is not added and not used; Tab is used and sends nothing;
    // Return with nothing selected is not used and sends nothing.
    t.navigated.clear();
    EXPECT_FALSE(press(' '));
    // The space still navigates, but with the text as it was: "c", not "c" plus a space. No empty
    // text comes first, because the key followed within a second.
    EXPECT_EQ(t.navigated, (std::vector<std::string>{"c"}));
    t.navigated.clear();
    EXPECT_TRUE(t.keyPressedWhenNothingSelected(juce::KeyPress(juce::KeyPress::tabKey)));
    EXPECT_FALSE(t.keyPressedWhenNothingSelected(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(t.navigated.empty());
    // Space with a selected row is used.
    EXPECT_TRUE(t.otherKeyPressedInSection(juce::KeyPress(juce::KeyPress::spaceKey, {}, ' '), section(), 0));
    // After Tab, Return and both spaces the collected text is unchanged, so the next letter would
    // extend "c".
    EXPECT_EQ(t.searchString, "c");
}

// The sort is carried out on a later message, so each step pumps until the count of recorded sorts
// has gone up before it looks at the order.
TEST_F(TableInput, ResortSortsAgainWithAnUnchangedSortColumn)
{
    std::vector<Row> rows{{"b"}, {"a"}};
    populate(rows);
    CountingTable& t = show();
    const int id = idOf("name");
    t.sortColumn(id, true);
    ASSERT_TRUE(pump_until([&t] { return t.sorts.size() == 1; }));
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "b"}));
    // Taken before the resort, so the later comparison shows that the list was refreshed as well
    // as sorted.
    const int updates = t.updates;
    t.resort();
    ASSERT_TRUE(pump_until([&t] { return t.sorts.size() == 2; }));
    // The second entry equals the first. It proves that an unchanged column and direction are not
    // taken to mean there is nothing to do.
    EXPECT_EQ(t.sorts[1], std::make_pair(id, true));
    EXPECT_GT(t.updates, updates);
    t.sortColumn(id, false);
    ASSERT_TRUE(pump_until([&t] { return t.sorts.size() == 3; }));
    EXPECT_EQ(order(), (std::vector<std::string>{"b", "a"}));
}

// The list keeps components for the rows in view, so a distant row has no cell to edit until it
// has been scrolled in.
TEST_F(TableInput, EditingARowOutOfSightScrollsItInAndOpensTheEditor)
{
    std::vector<Row> rows(60);
    // The vector has its full size before the rows are handed over, so their addresses stay put.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].text = "row " + std::to_string(i);
    populate(rows);
    table_client().kind = kiv::toolkit::kCellText;
    CountingTable& t = show(200, 200);
    // At 18 pixels a row, row 50 starts at 900, far below a table 200 high. Without this check the
    // row might have been in view from the start.
    ASSERT_EQ(cellAt<RecordingCell>(50), nullptr);
    t.editSectionCell(section(), 50, idOf("name"));
    RecordingCell* cell = cellAt<RecordingCell>(50);
    ASSERT_NE(cell, nullptr);
    // The editor must open after the cell has been set up, hence a look at the last call and not
    // at any call.
    EXPECT_EQ(cell->calls.back(), "edit");
}

TEST_F(TableInput, LinesOutsideTheListNeitherScrollNorSelect)
{
    std::vector<Row> rows(60);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].text = "row " + std::to_string(i);
    populate(rows);
    CountingTable& t = show(200, 200);
    // Starts from a scrolled position, so that a bad line wrongly treated as row 0 would show as a
    // jump to the top.
    t.scrollToLine(50, 0);
    const int scrolled = t.getList()->getViewport()->getViewPositionY();
    ASSERT_GT(scrolled, 0);
    // Valid lines run from 0 to 59. -1 and 60 are just outside, 0x100000001 would become the valid
    // row 1 if cut to 32 bits, and 0x7fffffff is the largest 32-bit int, where adding one would
    // overflow.
    for (long line : {-1L, 60L, 0x100000001L, 0x7fffffffL}) {
        SCOPED_TRACE(line);
        t.scrollToLine(line, 0);
        t.selectLine(line, true);
        EXPECT_EQ(t.getList()->getViewport()->getViewPositionY(), scrolled);
        EXPECT_EQ(t.selectedRowCount(), 0);
    }
}

// Counts how often each of three cells is asked to take Return, which shows both the order of
// asking and where it stops.
TEST_F(TableInput, ReturnGoesToTheReturnKeyColumnElseTheFirstColumnThatUsesIt)
{
    std::vector<Row> rows{{"a"}};
    populate(rows, {"x", "y", "z"});
    table_client().kind = kiv::toolkit::kCellText;
    CountingTable& t = show(300, 100);
    RecordingCell* x = cellAt<RecordingCell>(0, "x");
    RecordingCell* y = cellAt<RecordingCell>(0, "y");
    RecordingCell* z = cellAt<RecordingCell>(0, "z");
    ASSERT_TRUE(x && y && z);
    // x and z are left as they are and do not take the key; y does.
    y->answersReturn = true;

    const auto returns = [](RecordingCell* cell) {
        return std::count(cell->calls.begin(), cell->calls.end(), "return");
    };
    // Only a selected row takes Return.
    t.returnKeyPressedInSection(section(), 0);
    EXPECT_EQ(returns(x), 0);

    t.getList()->selectRowInSection(section(), 0, true, true);
    t.returnKeyPressedInSection(section(), 0);
    // x is asked first and declines, y accepts, and the search ends there, so z is not asked.
    EXPECT_EQ(returns(x), 1);
    EXPECT_EQ(returns(y), 1);
    EXPECT_EQ(returns(z), 0);

    // A return key column replaces the search. z alone is asked now, and although it does not take
    // the key, neither x nor y gets a turn.
    jdataview_setreturnkeycolumn(dv, jdataview_getnamedcolumn(dv, gensym("z")));
    t.returnKeyPressedInSection(section(), 0);
    EXPECT_EQ(returns(x), 1);
    EXPECT_EQ(returns(y), 1);
    EXPECT_EQ(returns(z), 1);
}

// Checks the description through its round trip: the text must turn back into a drag that has one
// item for each row object allowed to go.
TEST_F(TableInput, DraggingRowsDescribesTheRowObjectsThatMayBeDragged)
{
    // The drag class must exist before the table or jdrag_fromstring can make an object of it.
    jdrag_initclass();
    // candrag: 0 refuses, 1 allows, -1 has no "candrag" (allowed).
    const struct {
        const char* name;
        std::vector<int> candrag;
        t_atom_long sources;
    } cases[] = {
        {"all refuse", {0, 0}, 0},
        {"one refuses", {1, 0}, 1},
        {"without candrag", {-1, 1}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        std::vector<Row> rows;
        for (int flag : c.candrag) {
            // The row's number is the size before the push below, which is the index its object is
            // about to get. Swapping the two statements would make it refer to the next object.
            rows.push_back({"r", static_cast<double>(row_objects().size())});
            row_objects().push_back(new_row_object(flag));
        }
        populate(rows);
        jdataview_setdragenabled(dv, 1);
        CountingTable& t = show();
        juce::SparseSet<int> selected;
        // The end of the range is exclusive, so two rows give 0 and 1.
        selected.addRange({0, static_cast<int>(rows.size())});
        const juce::String description = t.getSectionDragSourceDescription(section(), selected);
        if (c.sources == 0) {
            // An empty description tells a JUCE list not to start a drag, so a selection in which
            // all rows refuse cannot be dragged.
            EXPECT_TRUE(description.isEmpty());
        } else {
            t_jdrag* drag = jdrag_fromstring(description.toRawUTF8());
            ASSERT_NE(drag, nullptr);
            EXPECT_EQ(description, juce::String(jdrag_tostring(drag)));
            EXPECT_EQ(jdrag_itemcount(drag), c.sources);
        }
        table.reset();
    }
}

// The block belongs to the caller, who walks it up to the null entry and frees it. With nothing
// selected there is no block at all, so null has to be checked before the walk.
TEST_F(TableInput, GetSelectionIsANullTerminatedBlockOrNull)
{
    std::vector<Row> rows{{"a"}, {"b"}, {"c"}};
    populate(rows);
    jdataview_setcanselectmultiple(dv, 1);
    CountingTable& t = show();
    EXPECT_EQ(t.getSelection(), nullptr);
    EXPECT_FALSE(t.hasSelection());
    // Row 2 is selected before row 0, yet the block lists row 0 first: the order is that of the
    // rows, not of the selecting. The final false keeps the earlier selection.
    t.getList()->selectRowInSection(section(), 2, true, true);
    t.getList()->selectRowInSection(section(), 0, true, false);
    void** selection = t.getSelection();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection[0], &rows[0]);
    EXPECT_EQ(selection[1], &rows[2]);
    EXPECT_EQ(selection[2], nullptr);
    sysmem_freeptr(selection);
    EXPECT_TRUE(t.hasSelection());
    EXPECT_EQ(t.selectedRowCount(), 2);
    t.deselect();
    EXPECT_EQ(t.selectedRowCount(), 0);
}

TEST_F(TableInput, OnlyCheckBoxAndSliderKindsBuildCellsHere)
{
    std::vector<Row> rows{{"a"}};
    populate(rows);
    CountingTable& t = show();
    const struct {
        int kind;
        const char* made;
    } cases[] = {{-1, ""}, {0, ""}, {1, "check box"}, {3, "slider"}, {6, ""}, {99, ""}};
    for (const auto& c : cases) {
        // The qualified name calls the base class's own version and not an override in
        // CountingTable, which would make the test's cells. The unique_ptr deletes whatever comes
        // back.
        std::unique_ptr<DataTableComponent> cell(t.DataViewComponent::newCustomComponent(c.kind, 0, gensym("")));
        // "other" stands for a cell of an unexpected type, so that a wrong component is not
        // confused with none.
        const std::string made = dynamic_cast<CheckBoxCustomComponent*>(cell.get())  ? "check box"
                                 : dynamic_cast<SliderCustomComponent*>(cell.get()) ? "slider"
                                 : cell                                             ? "other"
                                                                                    : "";
        EXPECT_EQ(made, c.made) << c.kind;
    }
}

// Follows a click from the check box to the client. The change is enclosed by begin and end, and
// the row is selected after the end, so the client has the new value before it hears of the
// selection.
TEST_F(TableInput, ACheckBoxClickSendsBeginSetEndThenSelectsTheRow)
{
    std::vector<Row> rows{{"a", 0}, {"b", 0}};
    populate(rows);
    table_client().kind = kiv::toolkit::kCellCheckBox;
    show(200, 200, true);
    auto* cell = cellAt<CheckBoxCustomComponent>(1);
    ASSERT_NE(cell, nullptr);
    told().clear();
    // triggerClick posts the click instead of performing it, hence the pumping up to the fifth
    // message.
    cell->checkBox().triggerClick();
    ASSERT_TRUE(pump_until([] { return told().size() >= 5; }));
    EXPECT_EQ(told(), (std::vector<std::string>{"begin b", "set b 1.000000", "end b", "selectedrow b", "selected b"}));
    EXPECT_EQ(selectedRows(), std::vector<int>{1});

    // Return on the row's check box toggles it back the same way.
    told().clear();
    EXPECT_TRUE(cell->returnKeyPressed());
    ASSERT_TRUE(pump_until([] { return told().size() >= 3; }));
    // Compares the first three messages and leaves open whether others follow them. The value goes
    // from 1 back to 0.
    EXPECT_EQ(std::vector<std::string>(told().begin(), told().begin() + 3),
              (std::vector<std::string>{"begin b", "set b 0.000000", "end b"}));
}

// Unlike the check box, a slider sends no begin or end and does not select its row.
TEST_F(TableInput, ASliderSendsOnlyItsValue)
{
    std::vector<Row> rows{{"a", 0.25}};
    populate(rows);
    table_client().kind = kiv::toolkit::kCellSlider;
    show(200, 200, true);
    auto* cell = cellAt<SliderCustomComponent>(0);
    ASSERT_NE(cell, nullptr);
    // Lets messages left over from building the cell arrive before the log is cleared, so they
    // cannot show up as the slider's.
    ASSERT_TRUE(pump_posted());
    told().clear();
    // Notifies synchronously, so the log can be read on the next line without pumping.
    cell->slider().setValue(7.0, juce::sendNotificationSync);
    EXPECT_EQ(told(), std::vector<std::string>{"set a 7.000000"});
}

// Both the cell and the check box inside it must be disabled, while the value 1 still shows as
// ticked.
TEST_F(TableInput, ADisabledCellShowsItsValueButIgnoresClicksAndKeys)
{
    std::vector<Row> rows{{"a", 1}};
    populate(rows);
    table_client().kind = kiv::toolkit::kCellCheckBox;
    table_client().flags = kiv::toolkit::kCellDisabled;
    show(200, 200, true);
    auto* cell = cellAt<CheckBoxCustomComponent>(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->checkBox().getToggleState());
    EXPECT_FALSE(cell->isEnabled());
    EXPECT_FALSE(cell->checkBox().isEnabled());
    told().clear();
    EXPECT_FALSE(cell->returnKeyPressed());
    // A toggle would reach the client on a posted message, so the empty log means something once
    // those have been delivered.
    ASSERT_TRUE(pump_posted());
    EXPECT_TRUE(told().empty());
}

// A table made and owned by the data view (freeing the data view deletes it), with real cells.
CountingTable* table_owned_by(t_jdataview* dv, object* patcherview)
{
    // Just observes: the unique_ptr returned by the factory owns the table. It stays null if the
    // data view asks for no component, and it is dangling as soon as the data view is freed.
    CountingTable* made = nullptr;
    kiv::toolkit::set_dataview_component_factory([&made](t_jdataview* d) {
        auto t = std::make_unique<CountingTable>(d);
        // Has to be set before the update below, which is when the cells get built.
        t->realCells = true;
        made = t.get();
        return t;
    });
    jdataview_patchervis(dv, patcherview, nullptr);
    if (made) {
        // The table needs its size first: with no height no row would be in view, and the update
        // would build no cells.
        made->setSize(200, 200);
        made->resized();
        made->handleNotification(dv, gensym("update"), nullptr);
    }
    return made;
}

// The style menu cell applies the item picked only while the object the data view shows is still
// the one the menu was made for: gone while the menu was up, nothing is chosen or set.
TEST_F(TableInput, AStyleMenuCellAppliesThePickOnlyToTheContextItWasMadeFor)
{
    // Static, so the lambda below can use it without a capture; it is therefore emptied at the
    // start of each pass.
    static std::vector<void*> asked;
    kiv::toolkit::DataViewHost host;
    // Offers a single item, number 6000, with none ticked.
    host.styleMenu = [](void*, symbol*, long& ticked, long& headers) {
        t_jpopupmenu* m = jpopupmenu_create();
        jpopupmenu_additem(m, 6000, "picked", nullptr, 0, 0, nullptr);
        ticked = -1;
        headers = 0;
        return m;
    };
    host.styleChoice = [](void* context, long) {
        asked.push_back(context);
        return gensym("picked");
    };
    std::vector<Row> rows{{"a", 0}};
    populate(rows);
    kiv::toolkit::set_dataview_host(host);
    for (const bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "context freed while the menu is up" : "context kept");
        asked.clear();
        object* context = new_row_object(0);
        jdataview_setcontext(dv, context);
        table_client().kind = kiv::toolkit::kCellMenu;
        table_client().flags = kiv::toolkit::kMenuStyle;
        CountingTable& t = show(200, 200, true);
        // On the desktop and visible, the table and its cells count as showing when the menu opens
        // over them.
        t.addToDesktop(0);
        t.setVisible(true);
        auto* cell = cellAt<MenuCustomComponent>(0);
        ASSERT_NE(cell, nullptr);
        told().clear();
        // Registered before the menu opens and run while it is up. Both passes pick item 6000, so
        // in the freed pass the missing choice can come from the lost context alone and not from a
        // cancelled menu.
        when_modal([&](juce::Component& menu) {
            if (freed) {
                object_free(context);
                // Marks the object as gone, so the end of the pass does not free it a second time.
                context = nullptr;
            }
            menu.exitModalState(6000);
        });
        cell->popupMenu();
        // The menu's result reaches the cell on a posted message once the menu has gone.
        ASSERT_TRUE(pump_until([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        ASSERT_TRUE(pump_posted());
        EXPECT_EQ(asked, freed ? std::vector<void*>{} : std::vector<void*>{context});
        // The client is told of a new value exactly when the context survived.
        EXPECT_EQ(told().empty(), freed);
        t.removeFromDesktop();
        table.reset();
        // The data view lets go of the context before it is freed, and the next pass starts
        // without one.
        jdataview_setcontext(dv, nullptr);
        if (context)
            object_free(context);
    }
}

// The table belongs to the data view here, so freeing that inside "set" also deletes the table and
// the cell whose click is still being handled. After the client returns, the cell may not touch
// its own members.
TEST_F(TableInput, AClientThatFreesTheDataViewInsideSetGetsNoEndCall)
{
    std::vector<Row> rows{{"a", 0}};
    populate(rows);
    table_client().kind = kiv::toolkit::kCellCheckBox;
    CountingTable* made = table_owned_by(dv, patcherview());
    ASSERT_NE(made, nullptr);
    auto* cell = dynamic_cast<CheckBoxCustomComponent*>(
        made->getList()->getSectionCellComponent(section(), 0, idOf("name")));
    ASSERT_NE(cell, nullptr);
    told().clear();
    // Tells the client which data view to free once a "set" reaches it.
    free_on_set() = dv;
    // The fixture must not free it again. Anything that needs the data view, such as idOf, has to
    // be called before this line.
    dv = nullptr;
    cell->checkBox().triggerClick();
    EXPECT_TRUE(pump_until([] { return told().size() >= 2; }));
    // An "end" might still be waiting as a posted message, so the queue is emptied before the log
    // is compared.
    ASSERT_TRUE(pump_posted());
    EXPECT_EQ(told(), (std::vector<std::string>{"begin a", "set a 1.000000"}));
}

// The same loss of the data view, this time inside the message that lets the client fill a
// column's menu. The table is deleted during its own click call and must return without showing
// anything.
TEST_F(TableInput, AClientThatFreesTheDataViewInsideItsColumnMenuMessageGetsNoMenu)
{
    std::vector<Row> rows{{"a", 0}};
    populate(rows);
    jdataview_getnamedcolumn(dv, gensym("name"))->custommenu_setmsg = gensym("columnmenu");
    CountingTable* made = table_owned_by(dv, patcherview());
    ASSERT_NE(made, nullptr);
    // Column id and section are looked up while the data view still exists; the click needs both
    // after dv has been cleared.
    const int id = idOf("name");
    t_jdataview_section* s = section();
    told().clear();
    free_on_set() = dv;
    dv = nullptr;
    const juce::Time now = juce::Time::getCurrentTime();
    // A hand-made single click without a drag, with the table as both the receiving and the
    // original component.
    const juce::MouseEvent click(juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, made, made, now, {}, now, 1, false);
    // Runs to its end before returning, so no pumping is needed, and made must not be used from
    // here on.
    made->sectionCellClicked(s, 0, id, click);
    EXPECT_EQ(told(), std::vector<std::string>{"columnmenu a"});
}

}  // namespace
}  // namespace kiv::test
