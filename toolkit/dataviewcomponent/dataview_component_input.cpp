// Clicks, keys, sorting, editing, values from cells and dragging rows out of the data view's
// table. Every client call may rebuild the rows or free the data view (and with it this table),
// so the table is held weakly across each one.
#include <vector>

#include "kiv/atom.h"
#include "kiv/dataview_table_component.h"
#include "kiv/jcolor.h"
#include "kiv/jdrag.h"
#include "kiv/juce_bridges.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "popupmenu/dark_style_menu.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit {

namespace {

// Masks for the value modifiers_now() returns. They are tested one at a time, so a value of 3
// counts as both command and shift.
constexpr long kCommandBit = 1;
constexpr long kShiftBit = 2;
// Longest pause between keys that still extends the search text. The test in
// otherKeyPressedInSection() is strict: a gap of exactly 1000 ms goes on with the search, 1001 ms
// starts a new one.
constexpr juce::uint32 kSearchPauseMs = 1000;

long modifiers_now()
{
    // Reads the modifiers as they are at the time of the call, not from a mouse event, so
    // notifySectionCellClicked(), which gets no event, can use them too.
    return kiv_modifiers_from_juce_modifier_keys(juce::ModifierKeys::currentModifiers, 0);
}

bool command_down()
{
    return (modifiers_now() & kCommandBit) != 0;
}

bool shift_down()
{
    return (modifiers_now() & kShiftBit) != 0;
}

// A new null-terminated kernel block of the given pointers.
void** pointer_block(const std::vector<void*>& items)
{
    // One extra slot holds the closing null, so three items take four slots and an empty list
    // still gives a block with a lone null. The block passes to the caller, who has to release it
    // as sysmem memory.
    auto** out = reinterpret_cast<void**>(sysmem_newptr(static_cast<t_ptr_uint>((items.size() + 1) * sizeof(void*))));
    if (!out)
        return nullptr;
    for (std::size_t i = 0; i < items.size(); ++i)
        out[i] = items[i];
    out[items.size()] = nullptr;
    return out;
}

// Whether a display line is one of the list's.
bool is_line(HierarchicalTableListBox* list, long line)
{
    // A missing list counts as having no lines, so callers need no other guard. With five lines, 0
    // to 4 pass while -1 and 5 fail.
    return list && line >= 0 && line < list->getNumRows();
}

}  // namespace

DataTableComponent* DataViewComponent::cellAt(Section section, int row, int columnId)
{
    // Null stands for three cases alike: no list, no component for that cell at the moment, or a
    // component of another type. Callers take it as "this cell cannot be acted on now".
    return list ? dynamic_cast<DataTableComponent*>(list->getSectionCellComponent(section, row, columnId)) : nullptr;
}

// Clicks.

void DataViewComponent::notifySectionCellClicked(Section section, int row, int columnId)
{
    if (!list)
        return;
    // The modifiers matter only if the data view allows multiple selection: command flips the one
    // row, shift adds to the selection. Otherwise a click replaces what was selected.
    const bool multiple = jdataview_getcanselectmultiple(dataView) != 0;
    juce::Component::SafePointer<DataViewComponent> self(this);
    if (multiple && command_down()) {
        list->flipRowSelectionInSection(section, row);
        // The flip may just have switched the row off, and a row that is no longer selected must
        // not be reported as selected.
        if (!self || !list->isRowSelectedInSection(section, row))
            return;
    } else {
        list->selectRowInSection(section, row, false, !(multiple && shift_down()));
        if (!self)
            return;
    }
    // Column name and row object are looked up here, after the selection has changed, because
    // callbacks from that change may have rebuilt the rows.
    jdataview_selected(dataView, columnName(columnId), rowObject(section, row));
}

void DataViewComponent::sectionCellClicked(Section section, int row, int columnId, const juce::MouseEvent& e)
{
    if (!list)
        return;
    juce::Component::SafePointer<DataViewComponent> self(this);
    t_jcolumn* column = jdataview_id2column(dataView, columnId);
    // The column's own menu runs to its end before the rest of the click is handled, and the
    // client may free this component while it is open.
    if (column && jcolumn_getcustommenu_setmsg(column)) {
        showColumnMenu(section, row, columnId);
        if (!self)
            return;
    }
    // Taken once, before the client hears of the click. The same value decides below whether
    // jdataview_cellclick() gets the row object or null, even if jdataview_selected() changes the
    // selection in between.
    const bool selected = list->isRowSelectedInSection(section, row);
    // JUCE expects a component to be showing when it grabs the focus, so a hidden list is passed
    // over.
    if (list->isShowing())
        list->grabKeyboardFocus();
    repaint();
    if (selected) {
        jdataview_selected(dataView, columnName(columnId), rowObject(section, row));
        if (!self)
            return;
    }
    // Looked up a second time because the client calls above may have removed the column, which
    // would leave the earlier pointer stale.
    column = jdataview_id2column(dataView, columnId);
    if (column && jcolumn_getcellclickmsg(column))
        jdataview_cellclick(dataView, columnName(columnId), selected ? rowObject(section, row) : nullptr, e.x, e.y);
}

void DataViewComponent::showColumnMenu(Section section, int row, int columnId)
{
    t_jrgba header{};
    jcolor_getcolor(gensym("inspector_menuheader"), &header, nullptr);
    DarkStylePopupMenu menu(0, &header);
    symbol* name = columnName(columnId);
    void* rowObj = rowObject(section, row);
    t_atom_long count = 0;
    atom* items = nullptr;
    char* enabled = nullptr;
    juce::Component::SafePointer<DataViewComponent> self(this);
    jdataview_getcolumnmenuforcell(dataView, name, rowObj, &count, &items, &enabled);
    if (!self)
        return;
    for (t_atom_long i = 0; items && i < count; ++i) {
        char* text = nullptr;
        long size = 0;
        // The text comes back in a block of its own, which is copied into the juce::String and
        // then released on each pass.
        atom_gettext(1, items + i, &size, &text, 0);
        const juce::String item = kiv::utf8_string(text ? text : "");
        if (text)
            sysmem_freeptr(text);
        // A separator takes up an index too, so ids stay tied to positions in the client's array:
        // the items "A", "-", "B" get ids 1 and 3 for the two choices. Adding one keeps 0 free to
        // mean that nothing was chosen. Without an enabled array all items can be picked.
        if (item == "-")
            menu.addSeparator();
        else
            menu.addItem(static_cast<int>(i) + 1, item, !enabled || enabled[i] != 0, false);
    }
    showingMenu = true;
    const int result = menu.show();
    // The component may be gone once the menu closes, so showingMenu, a member, may be cleared
    // only after this test.
    if (!self)
        return;
    showingMenu = false;
    // The id travels as a number inside the pointer argument and still counts from one: the first
    // entry arrives as 1.
    if (result != 0)
        jdataview_cellcolumnmenuresult(dataView, name, rowObj, reinterpret_cast<void*>(static_cast<t_ptr_int>(result)));
}

void DataViewComponent::sectionCellDoubleClicked(Section section, int row, int columnId, const juce::MouseEvent&)
{
    // An id without a column still reports the double click, with a null column name.
    t_jcolumn* column = jdataview_id2column(dataView, columnId);
    jdataview_doubleclick(dataView, column ? jcolumn_getname(column) : nullptr, rowObject(section, row));
}

void DataViewComponent::backgroundClicked(const juce::MouseEvent&)
{
    if (list)
        list->deselectAllRows();
}

void DataViewComponent::selectedRowsChangedInSection(Section section, int lastRowSelected)
{
    // A negative row has no row object to report. A cleared selection has its own callback,
    // allRowsUnselected().
    if (lastRowSelected >= 0)
        jdataview_selectedrow(dataView, rowObject(section, lastRowSelected));
}

void DataViewComponent::allRowsUnselected()
{
    jdataview_unselected(dataView);
}

// Keys.

void DataViewComponent::returnKeyPressedInSection(Section section, int row)
{
    if (!list || !list->isRowSelectedInSection(section, row))
        return;
    // A column set for the return key takes it alone: if its cell has no component just now, the
    // key is dropped and the other columns are not tried.
    if (t_jcolumn* column = jdataview_getreturnkeycolumn(dataView)) {
        if (DataTableComponent* cell = cellAt(section, row, static_cast<int>(jcolumn_getid(column))))
            cell->returnKeyPressed();
        return;
    }
    juce::Component::SafePointer<DataViewComponent> self(this);
    // The visible columns are offered the key from left to right until one takes it. The loop
    // tests self and list again on each pass because a cell that declines the key may still have
    // run client code.
    for (int i = 0; self && list && i < list->getHeader().getNumColumns(true); ++i) {
        DataTableComponent* cell = cellAt(section, row, list->getHeader().getColumnIdOfIndex(i, true));
        if (cell && cell->returnKeyPressed())
            return;
    }
}

void DataViewComponent::deleteKeyPressedInSection(Section, int)
{
    // The row passed in is ignored; the delete covers the whole selection.
    if (jdataview_getenabledeletekey(dataView))
        jdataview_deleteselectedrows(dataView);
}

bool DataViewComponent::otherKeyPressedInSection(const juce::KeyPress& key, Section section, int)
{
    const juce::uint32 now = juce::Time::getApproximateMillisecondCounter();
    juce::Component::SafePointer<DataViewComponent> self(this);
    // After a pause the old text is dropped and the client is told with an empty string first. So
    // "a" then "b" typed quickly searches for "ab", but after a long pause the second key searches
    // for "b".
    if (now - lastKeyTime > kSearchPauseMs) {
        searchString.clear();
        keyNavigate("");
        if (!self)
            return true;
    }
    // Tab, and space when a section is given, leave before lastKeyTime is set, so they do not keep
    // a running search alive.
    if (key.isKeyCode(juce::KeyPress::tabKey))
        return true;
    if (key.isKeyCode(juce::KeyPress::spaceKey) && section)
        return true;
    // Whitespace is not added to the search text. A space that gets this far, with a null section,
    // just sends the current text again and restarts the pause.
    const juce::String typed = juce::String::charToString(key.getTextCharacter());
    if (typed.containsNonWhitespaceChars())
        searchString += typed;
    // Stored before keyNavigate(), since that call reaches the client and no member may be touched
    // after it without a check.
    lastKeyTime = now;
    keyNavigate(searchString.toRawUTF8());
    return false;
}

bool DataViewComponent::keyPressedWhenNothingSelected(const juce::KeyPress& key)
{
    if (key.isKeyCode(juce::KeyPress::returnKey))
        return false;
    return otherKeyPressedInSection(key, nullptr, 0);
}

// Sorting.

void DataViewComponent::sortOrderChanged(int columnId, bool forwards)
{
    juce::Component::SafePointer<DataViewComponent> self(this);
    jdataview_sort(dataView, columnName(columnId), forwards);
    if (self && list)
        updateList();
}

void DataViewComponent::sortColumn(int id, bool forwards)
{
    if (!list)
        return;
    juce::TableHeaderComponent& header = list->getHeader();
    // JUCE ignores setSortColumnId() when neither column nor direction changes, so sorting the
    // same way again, after the data changed, has to be forced with reSortTable().
    if (header.getSortColumnId() == id && header.isSortedForwards() == forwards)
        header.reSortTable();
    else
        header.setSortColumnId(id, forwards);
}

void DataViewComponent::resort()
{
    // Passes the header's own current state, so sortColumn() takes its reSortTable() branch.
    if (list)
        sortColumn(list->getHeader().getSortColumnId(), list->getHeader().isSortedForwards());
}

// Enabling and editing.

void DataViewComponent::enableRowInSection(Section section, int row, int enabled)
{
    if (!list)
        return;
    // Works on the cells of visible columns that have a component now; others are skipped and
    // nothing is remembered for them.
    for (int i = 0; i < list->getHeader().getNumColumns(true); ++i)
        if (DataTableComponent* cell = cellAt(section, row, list->getHeader().getColumnIdOfIndex(i, true)))
            cell->setEnabled(enabled != 0);
}

void DataViewComponent::setSectionCellEnabled(Section section, int row, int columnId, int enabled)
{
    if (DataTableComponent* cell = cellAt(section, row, columnId))
        cell->setEnabled(enabled != 0);
}

void DataViewComponent::editSectionCell(Section section, int row, int columnId)
{
    if (!list)
        return;
    DataTableComponent* cell = cellAt(section, row, columnId);
    // A row scrolled out of view may have no cell components. Scrolling to it lets the list create
    // them, hence the second lookup; if that fails too, no edit starts.
    if (!cell) {
        list->scrollToEnsureSectionRowIsOnscreen(section, row);
        cell = cellAt(section, row, columnId);
    }
    if (cell)
        cell->edit();
}

void DataViewComponent::setSectionCellTextValue(Section section, int row, int columnId, const char* text,
                                                int asSymbol, int asString)
{
    symbol* name = columnName(columnId);
    void* rowObj = rowObject(section, row);
    // asString wins if both flags are set. With neither, the text is parsed into atoms, so "3 4"
    // becomes two numbers instead of one piece of text. Null text counts as empty in all three
    // cases.
    if (asString || asSymbol) {
        atom a;
        if (asString)
            atom_setobj(&a, string_new(text ? text : ""));  // the client owns the string object
        else
            atom_setsym(&a, gensym(text ? text : ""));
        jdataview_setcellvalue(dataView, name, rowObj, 1, &a);
        return;
    }
    long count = 0;
    atom* atoms = nullptr;
    atom_setparse(&count, &atoms, text ? text : "");
    jdataview_setcellvalue(dataView, name, rowObj, count, atoms);
    // The parsed atoms are released as soon as the call returns, so a client has to copy what it
    // wants to keep.
    if (atoms)
        sysmem_freeptr(atoms);
}

void DataViewComponent::setSectionCellValues(Section section, int row, int columnId, long count, atom* values)
{
    jdataview_setcellvalue(dataView, columnName(columnId), rowObject(section, row), count, values);
}

// The clipboard of the cell editor.

juce::TextEditor* DataViewComponent::cellEditor()
{
    // A value of -1 in either member means that no cell is being edited. The editor itself is
    // found through the keyboard focus, so the result is null while anything but a text editor has
    // it.
    if (editingColumn == -1 || editingRow == -1 || !cellAt(editingSection, editingRow, editingColumn))
        return nullptr;
    return dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent());
}

bool DataViewComponent::enableCellTextMenu(bool pasteQuery)
{
    juce::TextEditor* editor = cellEditor();
    if (!editor)
        return false;
    // Pasting needs just an open editor, while cutting and copying also need highlighted text.
    return pasteQuery || !editor->getHighlightedText().isEmpty();
}

void DataViewComponent::cellCut()
{
    if (juce::TextEditor* editor = cellEditor()) {
        // The cut() of JUCE deletes the highlighted text without putting it on the clipboard, so
        // copy() has to come first.
        editor->copy();
        editor->cut();
    }
}

void DataViewComponent::cellCopy()
{
    if (juce::TextEditor* editor = cellEditor())
        editor->copy();
}

void DataViewComponent::cellPaste()
{
    if (juce::TextEditor* editor = cellEditor())
        editor->paste();
}

// Dragging rows out.

juce::String DataViewComponent::getSectionDragSourceDescription(Section section, const juce::SparseSet<int>& rows)
{
    if (!jdataview_getdragenabled(dataView) || rows.isEmpty())
        return {};
    static symbol* const s_candrag = gensym("candrag");
    t_jdrag* drag = nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        auto* o = static_cast<object*>(jdataview_getrowobject(dataView, rowObject(section, rows[i])));
        if (!o || (zgetfn(o, s_candrag) && !object_method(o, s_candrag)))
            continue;
        // Created at the first row that may be dragged. If all rows are turned down there is no
        // drag object and the description is empty, the same answer as when dragging is disabled.
        if (!drag)
            drag = jdrag_new();
        jdrag_addsource(drag, o, nullptr);
    }
    return drag ? kiv::utf8_string(jdrag_tostring(drag)) : juce::String();
}

// Selection queries and display lines.

bool DataViewComponent::hasSelection()
{
    if (!list)
        return false;
    juce::SparseSet<int> rows;
    Section section = nullptr;
    list->getSelectedRowsAndSection(rows, section);
    return !rows.isEmpty();
}

void** DataViewComponent::getSelection()
{
    if (!list)
        return nullptr;
    juce::SparseSet<int> rows;
    Section section = nullptr;
    list->getSelectedRowsAndSection(rows, section);
    // An empty selection gives null, unlike getRowsForSection(), which returns a block holding
    // just the closing null.
    if (rows.isEmpty())
        return nullptr;
    std::vector<void*> objects;
    for (int i = 0; i < rows.size(); ++i)
        objects.push_back(rowObject(section, rows[i]));
    return pointer_block(objects);
}

void** DataViewComponent::getRowsForSection(t_jdataview_section* section, long* count)
{
    std::vector<void*> objects;
    for (int row = 0, n = getNumRowsForSection(section); row < n; ++row)
        objects.push_back(rowObject(section, row));
    // The count leaves out the closing null: three rows give 3, though the block has four slots.
    if (count)
        *count = static_cast<long>(objects.size());
    return pointer_block(objects);
}

long DataViewComponent::selectedRowCount()
{
    return list ? list->getNumSelectedRows() : 0;
}

void DataViewComponent::deselect()
{
    if (list)
        list->deselectAllRows();
}

void DataViewComponent::selectLine(long line, bool deselectOthers)
{
    // A line outside the list leaves the selection as it is, even when deselectOthers is set.
    if (is_line(list.get(), line))
        list->selectRow(static_cast<int>(line), false, deselectOthers);
}

void DataViewComponent::scrollToLine(long line, int columnId)
{
    // A row the data view does not find comes as line -1: nothing to show.
    if (!is_line(list.get(), line))
        return;
    list->scrollToEnsureRowIsOnscreen(static_cast<int>(line));
    // JUCE column ids start at 1, so 0 or less asks for the row alone.
    if (columnId > 0)
        list->scrollToEnsureColumnIsOnscreen(columnId);
}

}  // namespace kiv::toolkit
