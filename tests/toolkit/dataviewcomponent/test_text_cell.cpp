// The data view's text cell and its label: number dragging, value menus, units, buttons, the
// character filter and the one commit per edit, over a one-row table and a scripted client.
#include <cstdio>

#include "kiv/dataview_cell_kinds.h"
#include "kiv/modal_editor_window.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "support/gui_window.h"
#include "support/xtest_input.h"
#include "table_fixture.h"

namespace kiv::test {
namespace {

using kiv::toolkit::BoxyLabel;
using kiv::toolkit::LabelCustomComponent;

// What the text client answers; one per case.
struct TextClient {
    std::string text;
    // Read by getcellvalue and overwritten by setvalue, so a cell reads back what it last sent,
    // subject to clampAt.
    std::vector<atom> value;
    bool editable = true;
    std::vector<atom> units;
    std::vector<atom> menu;
    int clampAt = 0;  // read-back of integers stops here when set
    std::vector<t_fourcc> types;
    // Null means the client names no characters to drop.
    const char* filter = nullptr;
};

// The client functions below are plain functions without access to a fixture, so the script lives
// in one shared object. TextCell::SetUp resets it for each test.
TextClient& text_client()
{
    static TextClient c;
    return c;
}

// Puts one space before each atom, so 25 and ms become " 25 ms" and no atoms give an empty string.
// An empty symbol would still add its space, which lets the tests tell an empty symbol from no
// value at all.
std::string atoms_line(t_atom_long count, const atom* av)
{
    std::string line;
    for (t_atom_long i = 0; i < count; ++i) {
        char buf[64];
        if (atom_gettype(av + i) == atomtype_symbol)
            std::snprintf(buf, sizeof buf, " %s", atom_getsym(av + i)->name);
        else
            std::snprintf(buf, sizeof buf, " %g", atom_getfloat(av + i));
        line += buf;
    }
    return line;
}

void xclient_getcelltext(dvclient*, symbol*, Row*, char* text, t_atom_long size)
{
    std::snprintf(text, static_cast<std::size_t>(size), "%s", text_client().text.c_str());
}

// The count goes in as the room in av and comes back as the number of atoms written, so a short
// array gets just the first values.
void xclient_getcellvalue(dvclient*, symbol*, Row*, t_atom_long* count, atom* av)
{
    const auto& v = text_client().value;
    const t_atom_long n = std::min<t_atom_long>(*count, static_cast<t_atom_long>(v.size()));
    std::copy(v.begin(), v.begin() + n, av);
    *count = n;
}

// Logs the value as it was sent, before the limit is applied. With clampAt 5, a sent 6 is logged
// as 6 but read back as 5.
void xclient_setvalue(dvclient*, symbol*, Row* row, t_atom_long count, atom* av)
{
    told().push_back("set " + text_of(row) + atoms_line(count, av));
    auto& c = text_client();
    c.value.assign(av, av + count);
    // A count of 1 keeps the limit away from values that carry a unit.
    if (c.clampAt && count == 1 && atom_getlong(av) > c.clampAt)
        atom_setlong(c.value.data(), c.clampAt);
}

t_atom_long xclient_getcelleditable(dvclient*, symbol*, Row*)
{
    return text_client().editable;
}

void xclient_contextualclick(dvclient*, symbol*, Row* row)
{
    told().push_back("contextual " + text_of(row));
}

// Hands out a newly allocated array, unlike the menu below, which fills the caller's. Room for at
// least one atom is requested, so an empty unit list does not ask for zero bytes.
void xclient_getcellunitsyms(dvclient*, symbol*, Row*, t_atom_long* count, atom** out)
{
    const auto& u = text_client().units;
    *count = static_cast<t_atom_long>(u.size());
    *out = reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(sizeof(atom) * std::max<std::size_t>(u.size(), 1))));
    std::copy(u.begin(), u.end(), *out);
}

// Copies into the array the caller passed. The ticked index goes back as -1, which is no item's
// position, so the client itself marks nothing as current.
void xclient_getcellmenu(dvclient*, symbol*, Row*, t_atom_long* count, atom* items, char**, t_atom_long* ticked)
{
    const auto& m = text_client().menu;
    *count = static_cast<t_atom_long>(m.size());
    std::copy(m.begin(), m.end(), items);
    *ticked = -1;
}

// Lends the vector's own storage and sets freeIt to 0, so it stays with the script. Changing types
// while the array is in use would leave the pointer dangling.
void xclient_getcellfiletypes(dvclient*, symbol*, Row*, t_atom_long* count, t_fourcc** types, char* freeIt)
{
    auto& t = text_client().types;
    *count = static_cast<t_atom_long>(t.size());
    *types = t.data();
    *freeIt = 0;
}

void* xclient_getcellfilterval(dvclient*, symbol*, Row*)
{
    return const_cast<char*>(text_client().filter);
}

// The class is registered once and found by name on later calls, because each call of cell() asks
// for it. Selection, begin, end and cell kind use client functions that are not defined here; the
// rest answer from text_client().
kivclass* text_client_class()
{
    using kiv::objects::as_method;
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym("dvtextclient")))
        return c;
    kivclass* c = class_new("dvtextclient", nullptr, nullptr, sizeof(dvclient), nullptr, 0);
    class_addmethod(c, as_method(&xclient_getcelltext), "getcelltext", atomtype_cant, 0);
    class_addmethod(c, as_method(&xclient_getcellvalue), "getcellvalue", atomtype_cant, 0);
    class_addmethod(c, as_method(&tclient_cellkind), "cellkind", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_selected), "selected", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_begin), "beginchange", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_end), "endchange", atomtype_cant, 0);
    class_addmethod(c, as_method(&xclient_setvalue), "setvalue", atomtype_cant, 0);
    class_addmethod(c, as_method(&xclient_getcelleditable), "getcelleditable", atomtype_cant, 0);
    class_addmethod(c, as_method(&xclient_contextualclick), "contextualclick", atomtype_cant, 0);
    class_addmethod(c, as_method(&xclient_getcellunitsyms), "getcellunitsyms", atomtype_cant, 0);
    class_addmethod(c, as_method(&xclient_getcellmenu), "getcellmenu", atomtype_cant, 0);
    class_addmethod(c, as_method(&xclient_getcellfiletypes), "getcellfiletypes", atomtype_cant, 0);
    class_addmethod(c, as_method(&xclient_getcellfilterval), "getcellfilterval", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    return c;
}

atom sym(const char* s)
{
    atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

atom num(t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    return a;
}

// A mouse event on c at a local point.
juce::MouseEvent event_on(juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods = {})
{
    // One time and one position serve both as the event and as its mouse-down, so it describes a
    // single click that has not moved. Tests that need movement change the scripted pointer
    // instead.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &c, &c, now, at.toFloat(), now, 1, false);
}

// What the client was told, without the selection lines a click sends first.
std::vector<std::string> changes()
{
    std::vector<std::string> out;
    for (const auto& line : told())
        if (line.rfind("selected", 0) != 0)
            out.push_back(line);
    return out;
}

// The items of a shown menu from the top, as it tells assistive technology: "*" after a ticked one.
std::vector<std::string> menu_items(juce::Component& menu)
{
    // Keeps the screen height with each title, because the order of the child components need not
    // be the order seen on screen.
    std::vector<std::pair<int, std::string>> found;
    // A std::function rather than a plain lambda, since the walk has to call itself by name.
    std::function<void(juce::Component&)> walk = [&](juce::Component& c) {
        for (juce::Component* child : c.getChildren()) {
            // A component may have no handler; it is then passed over, but its children are still
            // searched.
            auto* h = child->getAccessibilityHandler();
            if (h && h->getRole() == juce::AccessibilityRole::menuItem)
                found.emplace_back(child->getScreenY(),
                                   h->getTitle().toStdString() + (h->getCurrentState().isChecked() ? " *" : ""));
            walk(*child);
        }
    };
    walk(menu);
    std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& f : found)
        out.push_back(f.second);
    return out;
}

// Runs the cell with a scripted pointer: it reads its position from pointer, its moves are both
// recorded and applied, and buttonDown says whether the button is held. Tests can then drag
// without a real mouse.
class TextCell : public Table {
protected:
    void SetUp() override
    {
        Table::SetUp();
        text_client() = {};
        told().clear();
        pointer = {300, 300};
        moves.clear();
        // Starts as held because the tests call mouseDown directly. A label that found the button
        // up would take the drag as finished.
        buttonDown = true;
        kiv::toolkit::set_pointer_source({[this] { return pointer; },
                                          [this](juce::Point<int> p) {
                                              moves.push_back(p);
                                              // Applied as well as recorded, so that the next
                                              // position the label reads is the one it moved to,
                                              // as with a real pointer.
                                              pointer = p;
                                          },
                                          [this] { return buttonDown; }});
    }
    void TearDown() override
    {
        // The functions capture this fixture, so they are removed before it goes away.
        kiv::toolkit::set_pointer_source({});
        Table::TearDown();
    }
    // A one-row table on the desktop whose column holds a text cell with the flags.
    LabelCustomComponent& cell(long flags)
    {
        clients.push_back(static_cast<object*>(object_alloc(text_client_class())));
        jdataview_setclient(dv, clients.back());
        t_jcolumn* c = jdataview_addcolumn(dv, gensym("name"), nullptr);
        jcolumn_setrowcomponentmsg(c, gensym("cellkind"));
        // The order is set, begin, end, although a change reaches the client as begin, set, end.
        jcolumn_setvaluemsg(c, gensym("setvalue"), gensym("beginchange"), gensym("endchange"));
        jcolumn_setwidth(c, 150);
        jdataview_addrow(dv, &rows[0]);
        // Kind and flags are in place before show() builds the cell, since they decide what sort
        // of cell is made.
        table_client().kind = kiv::toolkit::kCellText;
        table_client().flags = flags;
        CountingTable& t = show(200, 100, true);
        t.addToDesktop(0);
        t.setTopLeftPosition(200, 200);
        t.setVisible(true);
        auto* made = cellAt<LabelCustomComponent>(0);
        EXPECT_NE(made, nullptr);
        // A newly made cell ignores mouse-downs for a while. Moving its creation time back by a
        // second lets the tests press at once.
        made->creationTime -= 1000;
        return *made;
    }
    // The client's value menu 1, 2, 4 (the value 3 is none of them), answered with "Other...",
    // id 4, once it shows; the items it offered, "*" after a ticked one, are kept.
    std::shared_ptr<std::vector<std::string>> chooseOtherWhenTheMenuShows()
    {
        text_client().menu = {num(1), num(2), num(4)};
        text_client().value = {num(3)};
        // Shared, because the menu's callback runs after this function has returned and the test
        // still reads the list then.
        auto offered = std::make_shared<std::vector<std::string>>();
        when_modal([offered](juce::Component& menu) {
            *offered = menu_items(menu);
            // The three values take ids 1 to 3, which makes "Other..." the fourth.
            menu.exitModalState(4);
        });
        return offered;
    }
    // A plain cell showing "old" whose editor is open with the text typed; nothing told yet.
    LabelCustomComponent& editing(const char* typed)
    {
        LabelCustomComponent& c = cell(0);
        text_client().text = "old";
        // Makes the label take up "old", so that the typed text counts as a change from it.
        c.setState();
        c.edit();
        EXPECT_TRUE(c.isEditing());
        if (juce::TextEditor* editor = c.label().getCurrentTextEditor())
            editor->setText(typed);
        // Opening the cell may already have told the client something; from here on the log holds
        // just what ends the edit.
        told().clear();
        return c;
    }
    // The data view is given a pointer to this element, so the vector must not grow or move while
    // the table is in use.
    std::vector<Row> rows{{"a"}};
    juce::Point<int> pointer;
    std::vector<juce::Point<int>> moves;
    bool buttonDown = true;
};

// The step follows the decimal place under the press, which is located by adding up character
// widths in the label's font.
TEST_F(TextCell, TheDragStepFollowsTheDigitUnderThePress)
{
    LabelCustomComponent& c = cell(kiv::toolkit::kTextFloatDraggable);
    BoxyLabel& label = c.label();
    const juce::BorderSize<int> border = label.getBorderSize();
    // Text is measured from the sum of the two side borders, so x0 - 1 lies just left of the first
    // character.
    const int x0 = border.getLeft() + border.getRight();
    // The middle of character j of text.
    auto over = [&](const juce::String& text, int j) {
        float x = static_cast<float>(x0);
        for (int i = 0; i < j; ++i)
            x += label.getFont().getStringWidthFloat(juce::String::charToString(text[i]));
        return static_cast<int>(x + label.getFont().getStringWidthFloat(juce::String::charToString(text[j])) / 2);
    };
    // In "12.345" a press on the 4 gives 0.05, on the 3 or the point 0.1, on the 1 or left of the
    // text 1.0, and past the end 0.01. In "12", which has no point, even the first digit gives
    // 0.01.
    const struct {
        const char* text;
        int x;
        double step;
    } cases[] = {
        {"12.345", over("12.345", 4), 0.05}, {"12.345", over("12.345", 3), 0.1}, {"12.345", over("12.345", 2), 0.1},
        {"12.345", over("12.345", 0), 1.0},  {"12.345", 400, 0.01},             {"12", over("12", 0), 0.01},
        {"12.345", x0 - 1, 1.0},
    };
    for (const auto& k : cases) {
        label.setText(k.text, juce::dontSendNotification);
        EXPECT_DOUBLE_EQ(label.determineIncrement(k.x), k.step) << k.text << " at " << k.x;
    }
}

// Drives ten one-pixel moves upwards, once with a client that accepts each value and once with one
// that stops at 5. Both must be framed by a single begin and a single end.
TEST_F(TextCell, AnIntegerDragSendsEachPixelAndTakesTheClientsValueBack)
{
    // The second case traced: 5 is stored, the next pixel sends 6, the client reads back 5, and
    // the pixel after that sends 5 + 1 = 6 again. That gives 1 to 5 and then five times 6.
    const struct {
        int clamp;
        std::vector<std::string> sets;
    } cases[] = {
        {0, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        // The client keeps the value at 5: each step starts again from what it read back.
        {5, {"1", "2", "3", "4", "5", "6", "6", "6", "6", "6"}},
    };
    LabelCustomComponent& c = cell(kiv::toolkit::kTextIntDraggable);
    BoxyLabel& label = c.label();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.clamp);
        text_client().value = {num(0)};
        text_client().clampAt = k.clamp;
        told().clear();
        moves.clear();
        pointer = {300, 300};
        const juce::MouseCursor before = label.getMouseCursor();
        label.mouseDown(event_on(label, {5, 5}));
        ASSERT_TRUE(label.isDragging());
        EXPECT_TRUE(label.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::NoCursor));
        for (int i = 0; i < 10; ++i) {
            // Screen y grows downwards, so one less is one pixel up and raises the value by 1. It
            // is counted from wherever the label last moved the pointer.
            pointer.y -= 1;
            // The event stays at the same point throughout; the movement comes from the scripted
            // pointer alone.
            label.mouseDrag(event_on(label, {5, 5}));
        }
        label.mouseUp(event_on(label, {5, 5}));
        std::vector<std::string> expected{"begin a"};
        for (const auto& s : k.sets)
            expected.push_back("set a " + s);
        expected.push_back("end a");
        EXPECT_EQ(changes(), expected);
        // Fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(moves.empty());
        // The last move must put the pointer back where the press was, whatever moves were made
        // during the drag.
        EXPECT_EQ(moves.back(), label.localPointToGlobal(juce::Point<int>{5, 5}));
        EXPECT_TRUE(label.getMouseCursor() == before);
        EXPECT_FALSE(label.isDragging());
    }
}

// No mouseUp is sent in either round. The label has to find out from the button state that the
// drag is over, and it must then restore the cursor even when the end notice is left out.
TEST_F(TextCell, ADragEndsWithoutItsMouseUpAndSkipsTheEndWhenTheViewWantsToBeFreed)
{
    LabelCustomComponent& c = cell(kiv::toolkit::kTextIntDraggable);
    BoxyLabel& label = c.label();
    for (const bool wantFree : {false, true}) {
        SCOPED_TRACE(wantFree);
        // Each drag begins with the flag off; it is raised once the value has been sent, so it
        // affects just the ending.
        table->wantFree = false;
        text_client().value = {num(0)};
        told().clear();
        buttonDown = true;
        const juce::MouseCursor before = label.getMouseCursor();
        label.mouseDown(event_on(label, {5, 5}));
        pointer.y -= 2;
        label.mouseDrag(event_on(label, {5, 5}));
        table->wantFree = wantFree;
        // The button came up where the label did not hear it.
        buttonDown = false;
        ASSERT_TRUE(pump_until([&] { return !label.isDragging(); }));
        EXPECT_TRUE(label.getMouseCursor() == before);
        // Two pixels in one move send the single value 2. If the view wants to be freed, that
        // stays the last line told, since no end follows it.
        EXPECT_EQ(told().back(), wantFree ? "set a 2" : "end a");
    }
    table->wantFree = false;
}

// Deleting the cell must close a change it has begun, so the client is not left between begin and
// end. Once the column is gone, nothing is told.
TEST_F(TextCell, ACellDeletedMidDragEndsTheChangeUnlessItsColumnWent)
{
    for (const bool columnGoes : {false, true}) {
        SCOPED_TRACE(columnGoes);
        LabelCustomComponent& c = cell(kiv::toolkit::kTextIntDraggable);
        text_client().value = {num(0)};
        c.label().mouseDown(event_on(c.label(), {5, 5}));
        pointer.y -= 1;
        c.label().mouseDrag(event_on(c.label(), {5, 5}));
        // The begin and the first value are already logged and are not the point here; what
        // remains comes from the deletion alone.
        told().clear();
        if (columnGoes)
            jdataview_deletecolumn(dv, jdataview_getnamedcolumn(dv, gensym("name")));
        table.reset();
        EXPECT_EQ(changes(), columnGoes ? std::vector<std::string>{} : std::vector<std::string>{"end a"});
        // In the first round the column is still there. It and the row have to go, because cell()
        // adds both again for the next round.
        if (t_jcolumn* left = jdataview_getnamedcolumn(dv, gensym("name")))
            jdataview_deletecolumn(dv, left);
        jdataview_clear(dv);
    }
}

TEST_F(TextCell, ACellDeletedWhileEditingCommitsTheEdit)
{
    // The returned reference is left unused, because the reset on the next line destroys the cell.
    editing("typed");
    table.reset();
    EXPECT_EQ(told(), (std::vector<std::string>{"begin a", "set a typed", "end a"}));
}

// The client clears its rows while a cell is being edited (the inspected object went): the
// sections the cell names go with them, and the edit, with no row to reach, is dropped.
TEST_F(TextCell, AnEditWhoseRowTheClientClearedAwayIsDropped)
{
    // Turns null when the cell is deleted, which lets the test wait for the deletion without
    // touching a dead object.
    juce::Component::SafePointer<LabelCustomComponent> c(&editing("typed"));
    jdataview_clear(dv);
    // The cell goes later, from the message loop, and not inside the clear call. Unlike deleting
    // the table, which commits "typed", this must tell the client nothing.
    ASSERT_TRUE(pump_until([&] { return c == nullptr; }));
    EXPECT_EQ(told(), std::vector<std::string>());
}

TEST_F(TextCell, ARightClickSendsTheContextualClickOnlyOnAnEditableCell)
{
    LabelCustomComponent& c = cell(0);
    for (const bool editable : {true, false}) {
        text_client().editable = editable;
        told().clear();
        c.label().mouseDown(event_on(c.label(), {5, 5}, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
        c.label().mouseUp(event_on(c.label(), {5, 5}));
        EXPECT_EQ(changes(), editable ? std::vector<std::string>{"contextual a"} : std::vector<std::string>{});
        // The row is selected in both rounds: being editable decides the contextual click, not the
        // selection.
        EXPECT_EQ(selectedRows(), std::vector<int>{0});
    }
}

// No mouseUp is sent, so the press counts as held until the menu comes up. Choosing "Other..."
// must then lead to typing a value by hand.
TEST_F(TextCell, ALongPressOpensTheValueMenuAndOtherOpensTheEditor)
{
    LabelCustomComponent& c = cell(kiv::toolkit::kTextValueMenu);
    const auto offered = chooseOtherWhenTheMenuShows();
    c.label().mouseDown(event_on(c.label(), {5, 5}));
    ASSERT_TRUE(pump_until([&] { return !offered->empty(); }));
    // The value 3 is none of the offered ones, so the tick goes to "Other..." instead.
    EXPECT_EQ(*offered, (std::vector<std::string>{"1", "2", "4", "Other... *"}));
    ASSERT_TRUE(pump_until([&] { return c.isEditing(); }));
    // Passing true discards the text, so closing the editor commits nothing.
    c.label().hideEditor(true);
}

TEST_F(TextCell, AUnitCellShowsTheNumberAndSendsItWithItsUnit)
{
    LabelCustomComponent& c = cell(kiv::toolkit::kTextUnit);
    text_client().value = {num(10), sym("ms")};
    text_client().units = {sym("ms"), sym("s")};
    c.setState();
    EXPECT_EQ(c.label().getText(), "10");
    // The label takes 60 percent of the cell but no more than 60 pixels. For a cell 150 wide that
    // is 90, so the limit of 60 applies.
    const int m = std::min(60, juce::roundToInt(c.getWidth() * 0.6));
    EXPECT_EQ(c.label().getWidth(), m);

    // The unit is drawn right of the number from x = m + 22.
    juce::Image img(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    {
        // The inner block ends the drawing before the pixels are read.
        juce::Graphics g(img);
        // Calls the cell's own paint, which does not draw its child label, so any ink found comes
        // from the cell itself.
        c.paint(g);
    }
    // Looks for one pixel that is not fully transparent in the columns from `from` up to but not
    // including `to`, leaving out the bottom row.
    auto inked = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < c.getHeight() - 1; ++y)
                if (img.getPixelAt(x, y).getAlpha() > 0)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(m + 22, c.getWidth()));
    // With m at 60, columns 76 to 81 must be empty, which pins the start of the unit to 82 and not
    // merely somewhere to its left.
    EXPECT_FALSE(inked(m + 16, m + 22));

    // Typed: the number with the unit, once.
    told().clear();
    c.edit();
    ASSERT_TRUE(c.isEditing());
    c.label().getCurrentTextEditor()->setText("25");
    c.label().hideEditor(false);
    EXPECT_EQ(told(), (std::vector<std::string>{"begin a", "set a 25 ms", "end a"}));

    // Chosen from the unit menu: the number with the new unit.
    text_client().value = {num(10), sym("ms")};
    // The edit above left 25 ms with the client. The value is put back to 10 ms and read again, so
    // the unit menu has a known number to send.
    c.setState();
    told().clear();
    std::vector<std::string> offered;
    // Registered before the mouse-down, because the menu is answered while that call is still
    // running: the checks follow it without running the loop.
    when_modal([&offered](juce::Component& menu) {
        offered = menu_items(menu);
        // The second item is s, so the same number 10 must be sent with the new unit.
        menu.exitModalState(2);
    });
    c.doMouseDown(true);
    EXPECT_EQ(offered, (std::vector<std::string>{"ms *", "s"}));
    EXPECT_EQ(changes(), (std::vector<std::string>{"begin a", "set a 10 s", "end a"}));
}

// Compares typing a new text with typing the old one again: the first sends begin, set and end
// once, the second sends nothing, not even a begin.
TEST_F(TextCell, AnEditReachesTheClientOnceAndAnUnchangedOneNotAtAll)
{
    LabelCustomComponent& c = cell(0);
    text_client().text = "old";
    c.setState();
    for (const auto& [typed, expected] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"new", {"begin a", "set a new", "end a"}}, {"old", {}}}) {
        // The scripted client stores a set in value and leaves text alone, so this brings the
        // label back to "old" before the second round.
        c.setState();
        told().clear();
        c.edit();
        ASSERT_TRUE(c.isEditing());
        c.label().getCurrentTextEditor()->setText(typed);
        // Passing false keeps the typed text, as when an edit is confirmed.
        c.label().hideEditor(false);
        EXPECT_EQ(told(), expected) << typed;
    }
}

TEST_F(TextCell, AFilteredCellDropsTheCharactersTheClientNames)
{
    using Filter = BoxyLabel::DisallowedCharactersInputFilter;
    // The filter's function requires an editor to be passed; this one stays empty.
    juce::TextEditor scratch;
    EXPECT_EQ(Filter("/:").filterNewText(scratch, "a/b:c"), "abc");
    EXPECT_EQ(Filter("").filterNewText(scratch, "a/b:c"), "a/b:c");

    LabelCustomComponent& c = cell(kiv::toolkit::kTextFiltered);
    text_client().filter = "/:";
    c.edit();
    ASSERT_TRUE(c.isEditing());
    // Inserting at the caret goes through the editor's input filter, as typing does, so the slash
    // and the colon are dropped on the way in.
    c.label().getCurrentTextEditor()->insertTextAtCaret("a/b:c");
    EXPECT_EQ(c.label().getCurrentTextEditor()->getText(), "abc");
    c.label().hideEditor(true);
}

// File dialogs answered by the host: the file dialog counted and cancelled, the folder chooser
// giving a fixed folder.
class TextCellButtons : public TextCell {
protected:
    void SetUp() override
    {
        TextCell::SetUp();
        fileDialogs() = 0;
        kiv::toolkit::DataViewHost host;
        // Returning false is the cancelled dialog. The count and the offered types are what the
        // tests check afterwards.
        host.chooseFile = [](const std::vector<t_fourcc>& types, juce::String&, short&) {
            ++fileDialogs();
            offered() = types;
            return false;
        };
        host.chooseFolder = [](juce::String& path) {
            path = "/some/folder";
            return true;
        };
        kiv::toolkit::set_dataview_host(host);
    }
    // A static inside a function, because the host's lambdas capture nothing. It keeps its value
    // between tests, which is why SetUp sets it to zero.
    static int& fileDialogs()
    {
        static int n = 0;
        return n;
    }
    // The types the last file dialog was offered.
    static std::vector<t_fourcc>& offered()
    {
        static std::vector<t_fourcc> types;
        return types;
    }
};

// One button serves two purposes, and its caption follows the cell's text: "clear" while there is
// a path, "set" when there is none.
TEST_F(TextCellButtons, SetClearEmptiesAFilledPathAndOffersTheFileDialogForAnEmptyOne)
{
    LabelCustomComponent& c = cell(kiv::toolkit::kTextButton | kiv::toolkit::kTextSetClearButton);
    ASSERT_NE(c.button(), nullptr);
    text_client().text = "/a/path";
    c.setState();
    EXPECT_EQ(c.button()->getButtonText(), "clear");
    told().clear();
    // The click is delivered through the message loop, so its effect has to be waited for.
    c.button()->triggerClick();
    ASSERT_TRUE(pump_until([] { return told().size() >= 3; }));
    // Runs what is still queued, so that a fourth line would be caught by the comparison.
    ASSERT_TRUE(pump_posted());
    // "set a" without a trailing space means the client got no atoms at all; an empty symbol would
    // have been logged with the space.
    EXPECT_EQ(told(), (std::vector<std::string>{"begin a", "set a", "end a"}));
    EXPECT_EQ(c.label().getText(), "");

    // The dialog offers the client's types.
    text_client().text = "";
    text_client().types = {0x54455854};  // 'TEXT'
    c.setState();
    EXPECT_EQ(c.button()->getButtonText(), "set");
    told().clear();
    c.button()->triggerClick();
    ASSERT_TRUE(pump_until([] { return fileDialogs() == 1; }));
    EXPECT_EQ(offered(), text_client().types);
    ASSERT_TRUE(pump_posted());
    // The dialog was cancelled, so there must be no begin either.
    EXPECT_TRUE(told().empty());
}

TEST_F(TextCellButtons, TheDescriptionEditorSetsTheTextOnOKAndNothingOnCancel)
{
    LabelCustomComponent& c = cell(kiv::toolkit::kTextButton | kiv::toolkit::kTextDescriptionButton);
    ASSERT_NE(c.button(), nullptr);
    EXPECT_EQ(c.button()->getButtonText(), "edit");
    // Result 0 stands for cancel and 1 for OK. The same text is typed both times, so the first
    // round shows that it is thrown away.
    for (const int result : {0, 1}) {
        SCOPED_TRACE(result);
        text_client().text = "old";
        c.setState();
        told().clear();
        // Set up before the click, so that the answer is ready when the window appears. The result
        // is captured by value because the callback runs later, from the loop.
        when_modal([result](juce::Component& modal) {
            if (auto* w = dynamic_cast<kiv::toolkit::ModalEditorWindow*>(&modal))
                w->content().editor().setText("long text");
            modal.exitModalState(result);
        });
        c.button()->triggerClick();
        // First the window has to be gone, then the posted work done; the text is compared after
        // both, so an edit sent late would still be seen on cancel.
        ASSERT_TRUE(pump_until([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        ASSERT_TRUE(pump_posted());
        const std::vector<std::string> sent{"begin a", "set a long text", "end a"};
        EXPECT_EQ(told(), result ? sent : std::vector<std::string>());
        EXPECT_EQ(c.label().getText(), result ? "long text" : "old");
    }
}

// The type the client names decides which chooser runs. With the folder type the path comes from
// the folder chooser, and the file dialog count has to stay 0.
TEST_F(TextCellButtons, AFolderTypeRunsTheFolderChooserAndStoresTheFullPath)
{
    LabelCustomComponent& c = cell(kiv::toolkit::kTextButton | kiv::toolkit::kTextChooseButton);
    ASSERT_NE(c.button(), nullptr);
    EXPECT_EQ(c.button()->getButtonText(), "choose");
    text_client().types = {0x666f6c64};  // 'fold'
    told().clear();
    c.button()->triggerClick();
    ASSERT_TRUE(pump_until([] { return told().size() >= 3; }));
    EXPECT_EQ(c.label().getText(), "/some/folder");
    EXPECT_EQ(told(), (std::vector<std::string>{"begin a", "set a /some/folder", "end a"}));
    EXPECT_EQ(fileDialogs(), 0);
}

// A click outside the open editor commits it and makes the cell ignore mouse-downs for a while,
// as a rebuilt one does.
TEST_F(TextCell, AClickOutsideTheEditorCommitsItAndMakesTheCellFresh)
{
    LabelCustomComponent& c = editing("new");
    const juce::uint32 before = juce::Time::getApproximateMillisecondCounter();
    // The call the toolkit makes when a click lands outside the component that is modal, here the
    // open editor.
    c.label().inputAttemptWhenModal();
    EXPECT_FALSE(c.isEditing());
    EXPECT_EQ(told(), (std::vector<std::string>{"begin a", "set a new", "end a"}));
    // The helper set the creation time a second back, so a value at or after `before` shows that
    // committing renewed it.
    EXPECT_GE(c.creationTime, before);
}

// The label's text keeps its colour when the cell is disabled.
TEST_F(TextCell, ADisabledLabelDrawsItsTextUndimmed)
{
    BoxyLabel& label = cell(0).label();
    label.setText("WWW", juce::dontSendNotification);
    label.setColour(juce::Label::textColourId, juce::Colours::red);
    // With a transparent background, opaque pixels inside the label can come just from its text.
    label.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setEnabled(false);
    juce::Image img(juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
    {
        juce::Graphics g(img);
        label.getLookAndFeel().drawLabel(g, label);
    }
    int most = 0;
    // The outermost pixels are left out, so that an outline cannot be mistaken for text.
    for (int y = 1; y < img.getHeight() - 1; ++y)
        for (int x = 1; x < img.getWidth() - 1; ++x)
            most = std::max(most, static_cast<int>(img.getPixelAt(x, y).getAlpha()));
    // Text drawn at half strength would peak near 128 of 255, so more than 200 shows that it was
    // not dimmed.
    EXPECT_GT(most, 200);
}

TEST_F(TextCell, AFreshCellOrAnOpenMenuIgnoresTheMouseDown)
{
    LabelCustomComponent& c = cell(kiv::toolkit::kTextValueMenu);
    text_client().menu = {num(1)};
    for (const bool fresh : {true, false}) {
        // Each round has one reason to ignore the press: a cell made just now with no menu open,
        // or a cell a second old while a menu is marked as showing.
        c.creationTime = juce::Time::getApproximateMillisecondCounter() - (fresh ? 0 : 1000);
        table->showingMenu = !fresh;
        told().clear();
        c.mouseDown(event_on(c, {c.getWidth() - 5, 5}));
        ASSERT_TRUE(pump_posted());
        EXPECT_TRUE(told().empty()) << fresh;
        // An empty log alone would not be enough, since a menu could have opened without the
        // client being told.
        EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
    table->showingMenu = false;
}

namespace tt = kiv::toolkit::test;

// The cell in its own window, pressed, dragged and released through the X server: the label
// reads and moves the real pointer.
class TextCellRealInput : public TextCell {
protected:
    void SetUp() override
    {
        TextCell::SetUp();
        ASSERT_NE(display, nullptr);
        // Comes after the base SetUp, which installed the scripted pointer; an empty source puts
        // the real one back in its place.
        kiv::toolkit::set_pointer_source({});
    }
    void TearDown() override
    {
        // Button state belongs to the X server, so a test that failed halfway through a press must
        // not leave it held for the next one.
        for (unsigned int b : {1u, 3u})
            tt::set_button(display.get(), b, false);
        tt::run_until_button(false);
        tt::warp_pointer(display.get(), 5, 5);
        TextCell::TearDown();
    }
    LabelCustomComponent& shownCell(long flags)
    {
        // The table made by cell() is a window of its own, so it is given the keyboard focus and
        // left to settle before it is pressed.
        LabelCustomComponent& c = cell(flags);
        table->setWantsKeyboardFocus(true);
        EXPECT_TRUE(tt::focus_window(display.get(), *table));
        EXPECT_TRUE(tt::settle_window(*table));
        return c;
    }
    // Moves the pointer to p and runs the loop until the toolkit has it there.
    void pointTo(juce::Point<int> p)
    {
        tt::move_pointer(display.get(), p.x, p.y);
        EXPECT_TRUE(tt::run_until_handled(display.get(), windowOf(), [p] {
            return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() == p;
        }));
    }
    void press(unsigned int button, bool down)
    {
        tt::set_button(display.get(), button, down);
        // Waits until the toolkit itself sees the button change, so a test can check the effect of
        // the press directly afterwards.
        EXPECT_TRUE(tt::run_until_handled(display.get(), windowOf(), [down] {
            return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() == down;
        }));
    }
    // Asks the X server and not the toolkit, so it shows where the pointer really is.
    juce::Point<int> serverPointer()
    {
        ::Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(display.get(), DefaultRootWindow(display.get()), &root, &child, &x, &y, &wx, &wy, &mask);
        return {x, y};
    }
    // Presses the button on an integer cell's number, from 0; the drag begins.
    void pressOnANumber()
    {
        dragged = &shownCell(kiv::toolkit::kTextIntDraggable).label();
        text_client().value = {num(0)};
        cursorBefore = dragged->getMouseCursor();
        down = dragged->getScreenBounds().getCentre();
        pointTo(down);
        // Cleared before the press, so that the begin it causes stays in the log the tests
        // compare.
        told().clear();
        press(1, true);
        // A fatal failure in a helper leaves just the helper; callers have to check
        // HasFatalFailure() before they go on.
        ASSERT_TRUE(dragged->isDragging());
    }
    // Moves the pointer to `up` pixels above the press; answers whether a value was sent.
    bool dragTo(int up)
    {
        const std::size_t before = told().size();
        // Measured from the press and not from the last position, so successive calls take 1, 2, 3
        // and so on as their distance.
        tt::move_pointer(display.get(), down.x, down.y - up);
        return tt::run_until_handled(display.get(), windowOf(), [&] { return told().size() > before; });
    }
    ::Window windowOf()
    {
        // On X11 the toolkit's native handle is the window's id carried in a pointer, so it goes
        // through an integer of pointer size.
        return static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(table->getWindowHandle()));
    }

    tt::TestDisplay display = tt::open_test_display();
    BoxyLabel* dragged = nullptr;
    juce::MouseCursor cursorBefore;
    juce::Point<int> down;
};

TEST_F(TextCellRealInput, DraggingAnIntegerUpSendsEachPixelAndReleasingPutsThePointerBack)
{
    pressOnANumber();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(dragged->getMouseCursor() == juce::MouseCursor(juce::MouseCursor::NoCursor));
    // Waiting for a value after each pixel keeps several moves from being merged into one, which
    // would leave gaps in the ten expected values.
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(dragTo(i)) << i;
    press(1, false);
    ASSERT_TRUE(pump_until([&] { return !dragged->isDragging(); }));
    std::vector<std::string> expected{"begin a"};
    for (int i = 1; i <= 10; ++i)
        expected.push_back("set a " + std::to_string(i));
    expected.push_back("end a");
    EXPECT_EQ(changes(), expected);
    // The pointer was last sent ten pixels above the press, so finding it at the press point shows
    // that the release put it back.
    EXPECT_EQ(serverPointer(), down);
    EXPECT_TRUE(dragged->getMouseCursor() == cursorBefore);
}

// The window goes mid-drag: the release reaches no window of the program, and the drag still
// ends, with the cursor back and the change closed.
TEST_F(TextCellRealInput, ADragWhoseWindowWentEndsWhenTheButtonIsReleased)
{
    pressOnANumber();
    ASSERT_FALSE(HasFatalFailure());
    // One move of two pixels sends the single value 2, so the log has no line for 1.
    ASSERT_TRUE(dragTo(2));
    table->removeFromDesktop();
    // Sent without the press() helper, which waits on the table's window, and that window no
    // longer exists.
    tt::set_button(display.get(), 1, false);
    ASSERT_TRUE(pump_until([&] { return !dragged->isDragging(); }));
    EXPECT_EQ(changes(), (std::vector<std::string>{"begin a", "set a 2", "end a"}));
    EXPECT_TRUE(dragged->getMouseCursor() == cursorBefore);
}

TEST_F(TextCellRealInput, APressHeldOnAValueMenuCellOpensItsMenu)
{
    LabelCustomComponent& c = shownCell(kiv::toolkit::kTextValueMenu);
    const auto offered = chooseOtherWhenTheMenuShows();
    pointTo(c.label().getScreenBounds().getCentre());
    // Taken before the press, so the measured time covers the whole hold.
    const auto pressed = std::chrono::steady_clock::now();
    press(1, true);
    ASSERT_TRUE(pump_until([&] { return !offered->empty(); }));
    // The menu must not open right at the press: at least 200 milliseconds have to pass while the
    // button is held.
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(200));
    // Released after the menu has been answered, so it was the hold and not the release that
    // opened it.
    press(1, false);
    ASSERT_TRUE(pump_until([&] { return c.isEditing(); }));
    c.label().hideEditor(true);
}

TEST_F(TextCellRealInput, ARightClickSelectsTheRowAndTellsOnlyAnEditableCell)
{
    LabelCustomComponent& c = shownCell(0);
    pointTo(c.label().getScreenBounds().getCentre());
    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable);
        text_client().editable = editable;
        // The first round leaves the row selected. Clearing it makes the second round's selection
        // come from its own click.
        table->getList()->deselectAllRows();
        told().clear();
        press(3, true);
        press(3, false);
        ASSERT_TRUE(pump_posted());
        EXPECT_EQ(changes(), editable ? std::vector<std::string>{"contextual a"} : std::vector<std::string>{});
        EXPECT_EQ(selectedRows(), std::vector<int>{0});
        // Lets the double-click time run out, so that the next round's press counts as a first
        // click.
        ASSERT_TRUE(tt::run_until_no_double_click());
    }
}

}  // namespace
}  // namespace kiv::test
