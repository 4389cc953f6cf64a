// The data view's change notices, turned into calls on the list and its header, then passed on
// to the data view's attached clients.
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "kiv/dataview_table_component.h"
#include "kiv/jdrag.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {

namespace {

// One value for each way of handling a message, not for each message: the three flag messages
// share flagschanged, and cellschanged and rowcolorchanged share rowchanged. A name the table
// lacks becomes unknown.
enum class Notice {
    update, insetchanged, numrowschanged, columnadded, columnadded_hidden, columndeleted, columnmoved,
    columnnamechanged, rowheightchanged, columnwidthchanged, columnminmaxchanged, flagschanged, visibilitychanged,
    fontnamechanged, fontsizechanged, canselectchanged, showrow, selectcell, cellchanged, columnchanged, rowchanged,
    sortcolumn, resort, init, rowenabled, cellenabled, editcell, keyfocuschanged, borderchanged, wantfree,
    showallcolumns, usecharheight, columnheaderheightchanged, unknown
};

// Bits for the work handleNotification() does on the list once the switch is done. They can be
// combined: kRefresh | kRepaint is 3 and asks for both.
enum After { none = 0, kRefresh = 1, kRepaint = 2 };

// What a message name maps to: the case to run and the After bits to apply when that case ends
// with a break.
struct Entry {
    Notice notice;
    int after;
};

Entry lookup(symbol* msg)
{
    // Built once, on the first call. The keys are views of string literals, which live as long as
    // the program, so no name is copied. To add a message, give it a row here and, if it needs its
    // own handling, a Notice value and a case.
    static const std::unordered_map<std::string_view, Entry> table = {
        {"update", {Notice::update, kRefresh}},
        {"insetchanged", {Notice::insetchanged, kRefresh}},
        {"numrowschanged", {Notice::numrowschanged, kRefresh | kRepaint}},
        {"columnadded", {Notice::columnadded, kRefresh}},
        {"columnadded_hidden", {Notice::columnadded_hidden, none}},
        {"columndeleted", {Notice::columndeleted, kRefresh}},
        {"columnmoved", {Notice::columnmoved, kRefresh}},
        {"columnnamechanged", {Notice::columnnamechanged, kRefresh}},
        {"rowheightchanged", {Notice::rowheightchanged, kRefresh}},
        {"columnwidthchanged", {Notice::columnwidthchanged, kRefresh}},
        {"columnminmaxchanged", {Notice::columnminmaxchanged, none}},
        {"draggablechanged", {Notice::flagschanged, none}},
        {"sortablechanged", {Notice::flagschanged, none}},
        {"hideablechanged", {Notice::flagschanged, none}},
        {"visibilitychanged", {Notice::visibilitychanged, kRefresh}},
        {"fontnamechanged", {Notice::fontnamechanged, kRefresh}},
        {"fontsizechanged", {Notice::fontsizechanged, kRefresh}},
        {"canselectchanged", {Notice::canselectchanged, none}},
        {"showrow", {Notice::showrow, none}},
        {"selectcell", {Notice::selectcell, none}},
        {"1cellchanged", {Notice::cellchanged, none}},
        {"columnchanged", {Notice::columnchanged, none}},
        {"rowchanged", {Notice::rowchanged, kRefresh | kRepaint}},
        {"cellschanged", {Notice::rowchanged, kRefresh | kRepaint}},
        {"rowcolorchanged", {Notice::rowchanged, kRefresh | kRepaint}},
        {"sortcolumn", {Notice::sortcolumn, kRefresh}},
        {"resort", {Notice::resort, kRefresh}},
        {"init", {Notice::init, kRefresh | kRepaint}},
        {"rowenabled", {Notice::rowenabled, none}},
        {"cellenabled", {Notice::cellenabled, kRefresh | kRepaint}},
        {"editcell", {Notice::editcell, none}},
        {"keyfocuschanged", {Notice::keyfocuschanged, none}},
        {"borderchanged", {Notice::borderchanged, none}},
        {"wantfree", {Notice::wantfree, none}},
        {"showallcolumns", {Notice::showallcolumns, none}},
        {"usecharheight", {Notice::usecharheight, none}},
        {"columnheaderheightchanged", {Notice::columnheaderheightchanged, kRefresh}},
    };
    auto it = table.find(msg->name);
    return it == table.end() ? Entry{Notice::unknown, none} : it->second;
}

const t_celldesc& cell_of(void* data)
{
    // The data pointer must be non-null and point to a t_celldesc. Nothing is checked here, so the
    // cases below test data before they call this.
    return *static_cast<const t_celldesc*>(data);
}

}  // namespace

void DataViewComponent::passOn(symbol* msg, void* data)
{
    object_notify(dataView, msg, data);
}

void DataViewComponent::handleNotification(t_jdataview*, symbol* msg, void* data)
{
    if (!msg)
        return;
    const Entry e = lookup(msg);
    // What data points to depends on the message: a column, a cell description or, for showrow, a
    // row. This cast checks nothing, so column may be used only in the cases for column messages.
    auto* column = static_cast<t_jcolumn*>(data);
    juce::TableHeaderComponent* header = getHeader();
    switch (e.notice) {
    case Notice::update:
        for (t_atom_long i = 0, n = jdataview_getnumcolumns(dataView); i < n; ++i)
            addColumn(jdataview_getnthcolumn(dataView, i));
        break;
    case Notice::insetchanged:
        resized();
        break;
    case Notice::columnadded:
    case Notice::columnadded_hidden:
        addColumn(column);
        break;
    case Notice::columndeleted:
        removeColumn(column);
        break;
    case Notice::columnmoved:
        // The index from insertIndexOf() counts hidden columns, but moveColumn() wants one among
        // the visible ones. So the visible columns before it are counted, leaving out the moving
        // one. With A, hidden B, C and an index of 3, the count is 2. A negative index is handed
        // on as -1.
        if (header && column) {
            const int id = static_cast<int>(jcolumn_getid(column));
            const int before = insertIndexOf(column);
            int visibleIndex = -1;
            if (before >= 0) {
                visibleIndex = 0;
                for (int i = 0; i < before; ++i) {
                    const int other = header->getColumnIdOfIndex(i, false);
                    if (other != id && header->isColumnVisible(other))
                        ++visibleIndex;
                }
            }
            header->moveColumn(id, visibleIndex);
        }
        break;
    case Notice::columnnamechanged:
        setColumnName(column, jcolumn_getlabel(column));
        break;
    case Notice::rowheightchanged:
        // Kept in the member as well as in the list, because paintBackground() uses it to place
        // the stripes below the last row.
        rowHeight = static_cast<double>(jdataview_getheight(dataView));
        if (list)
            list->setRowHeight(static_cast<int>(rowHeight));
        break;
    case Notice::columnwidthchanged:
        if (header && column) {
            header->setColumnWidth(static_cast<int>(jcolumn_getid(column)), static_cast<int>(jcolumn_getwidth(column)));
            list->tableColumnsResized(header);
        }
        break;
    case Notice::columnminmaxchanged:
        // The column is taken out and added again so that the header picks up its new width
        // limits.
        removeColumn(column);
        addColumn(column);
        break;
    case Notice::flagschanged:
        // The flags are worked out afresh from the column as a whole, which is why the draggable,
        // sortable and hideable messages can share this case.
        if (header && column)
            header->setColumnPropertyFlags(static_cast<int>(jcolumn_getid(column)), determineColumnFlags(column));
        break;
    case Notice::visibilitychanged:
        if (column)
            setColumnVisible(column, jcolumn_getvisible(column));
        break;
    case Notice::fontnamechanged:
        fontName = jdataview_getfontname(dataView);
        rebuildFont();
        break;
    case Notice::fontsizechanged:
        fontSize = static_cast<float>(jdataview_getfontsize(dataView));
        rebuildFont();
        break;
    case Notice::canselectchanged:
        if (list)
            list->setMultipleSelectionEnabled(static_cast<short>(jdataview_getcanselectmultiple(dataView)) != 0);
        break;
    case Notice::showrow:
        if (list) {
            t_jdataview_section* s = nullptr;
            t_atom_long index = jdataview_row2id(dataView, data, &s);
            // A row that is not found, with no section or a negative index, falls back to the
            // first row of the first section, so the list still scrolls to a definite place.
            if (!s || index < 0) {
                s = jdataview_getnthsection(dataView, 0);
                index = 0;
            }
            list->scrollToEnsureSectionRowIsOnscreen(s, static_cast<int>(index));
        }
        break;
    case Notice::selectcell:
        if (list && data)
            list->selectRowInSection(cell_of(data).section, static_cast<int>(cell_of(data).row), false, true);
        break;
    case Notice::cellchanged: {
        // These returns leave the whole method, not just the switch: without a list, data or a
        // component for the cell, the notice is not passed on to the attached clients either.
        if (!list || !data)
            return;
        const t_celldesc& c = cell_of(data);
        const int row = static_cast<int>(c.row);
        const int id = static_cast<int>(c.column);
        if (!dynamic_cast<DataTableComponent*>(list->getSectionCellComponent(c.section, row, id)))
            return;
        juce::Rectangle<int> dirty;
        // refreshCell() reports through its result whether the list has to update its content, and
        // through dirty which area to redraw. Often the repaint of that area is all that is
        // needed.
        if (refreshCell(c.section, row, id, dirty))
            list->updateContent();
        list->repaint(dirty);
        break;
    }
    case Notice::columnchanged: {
        if (!list || !data)
            return;
        const t_celldesc& c = cell_of(data);
        const int id = static_cast<int>(c.column);
        juce::Rectangle<int> dirty;
        bool any = false;
        bool replace = false;
        // The bound is the line count of the whole list, not that of the section. Rows with no
        // cell component are skipped, so what is refreshed is what has a component now.
        for (int row = 0, n = list->getNumRows(); row < n; ++row) {
            if (!dynamic_cast<DataTableComponent*>(list->getSectionCellComponent(c.section, row, id)))
                continue;
            // refreshCell() must stay on the left of the ||. The other way round, the first true
            // result would stop it from being called for the rows that follow.
            replace = refreshCell(c.section, row, id, dirty) || replace;
            any = true;
        }
        // As in the case for a single cell, a column with nothing to refresh ends here without
        // passing the notice on.
        if (!any)
            return;
        // Updated once after the loop, however many cells asked for it, and repainted once over
        // the area gathered from all of them.
        if (replace)
            list->updateContent();
        list->repaint(dirty);
        break;
    }
    case Notice::sortcolumn:
        // A direction of 1 sorts forwards; any other value sorts backwards.
        if (column)
            sortColumn(static_cast<int>(jcolumn_getid(column)), jcolumn_getsortdirection(column) == 1);
        break;
    case Notice::resort:
    // Both sort again by the header's current column. They differ in the table, where init also
    // asks for a repaint.
    case Notice::init:
        resort();
        break;
    case Notice::rowenabled:
        if (data)
            enableRowInSection(cell_of(data).section, static_cast<int>(cell_of(data).row),
                               static_cast<int>(cell_of(data).value));
        break;
    case Notice::cellenabled:
        if (data)
            setSectionCellEnabled(cell_of(data).section, static_cast<int>(cell_of(data).row),
                                  static_cast<int>(cell_of(data).column), static_cast<int>(cell_of(data).value));
        break;
    case Notice::editcell:
        if (data && list) {
            const t_celldesc& c = cell_of(data);
            // The row is selected, and the others deselected, before its editor opens.
            // editSectionCell() then scrolls to the row if its cell has no component yet.
            list->selectRowInSection(c.section, static_cast<int>(c.row), false, true);
            editSectionCell(c.section, static_cast<int>(c.row), static_cast<int>(c.column));
        }
        break;
    case Notice::keyfocuschanged: {
        const bool focusable = jdataview_getkeyfocusable(dataView) != 0;
        if (list)
            list->setWantsKeyboardFocus(focusable);
        // Kept as the opposite of the list's focus setting; the two have to change together.
        ignoreKeys = !focusable;
        break;
    }
    case Notice::borderchanged:
        if (list) {
            list->setOutlineThickness(static_cast<int>(jdataview_getborderthickness(dataView)));
            t_jrgba c{};
            // The thickness is applied in any case, but the outline colour changes only if the
            // data view supplies one.
            if (jdataview_getbordercolor(dataView, &c))
                list->setColour(juce::ListBox::outlineColourId, juce_color_from_jrgba(&c));
        }
        break;
    case Notice::wantfree:
        // Just records the request; nothing is freed while the notice is being handled.
        wantFree = true;
        break;
    case Notice::showallcolumns:
        showInvisibleColumns();
        break;
    case Notice::usecharheight:
        fontSizeIsHeight = false;
        break;
    case Notice::columnheaderheightchanged:
        if (list)
            list->setHeaderHeight(juce::roundToInt(jdataview_getcolumnheaderheight(dataView)));
        resized();
        break;
    // Nothing to do for these by themselves: their work is the refresh and repaint asked for in
    // the table.
    case Notice::rowchanged:
    case Notice::numrowschanged:
        break;
    case Notice::unknown:
        // An unknown message is reported but still reaches passOn(), so clients can receive
        // messages this component does not handle.
        object_post(nullptr, "DataViewComponent::handleNotification: unknown notification [%s]", msg->name);
        break;
    }
    // The refresh comes before the repaint so that the list is drawn with its new content. For
    // numrowschanged both bits are set and both steps run.
    if (list) {
        if (e.after & kRefresh)
            updateList();
        if (e.after & kRepaint)
            repaintList();
    }
    // Comes last, so clients hear of the change when the list already shows it. They may free this
    // component in response, so no member may be used after this call.
    passOn(msg, data);
}

}  // namespace kiv::toolkit
