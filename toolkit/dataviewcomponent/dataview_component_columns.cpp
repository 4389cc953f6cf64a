// The data view's columns mirrored into the table header, keyed by column id.
#include "dataview/dataview_internal.h"
#include "kiv/dataview_table_component.h"
#include "kiv/dictionary.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit {

// Keeps the table header in step with the client's columns, matched by column id. Adding,
// removing, renaming and showing go from the column to the header; updateColumnVisibility and
// tableColumnsResized copy the header's state back into the columns through forEachHeaderColumn.
// Without a list the header cannot be reached, and the lookups give -1 or 0.
int DataViewComponent::insertIndexOf(t_jcolumn* column)
{
    symbol* before = jcolumn_getinsertbefore(column);
    t_jcolumn* b = before ? jdataview_getnamedcolumn(dataView, before) : nullptr;
    if (!b || !list)
        return -1;
    // A result of -1 makes the header append the column; that also happens when the named column
    // is known but not yet in the header.
    return list->getHeader().getIndexOfColumnId(static_cast<int>(jcolumn_getid(b)), false);
}

int DataViewComponent::determineColumnFlags(t_jcolumn* column)
{
    using H = juce::TableHeaderComponent;
    int flags = 0;
    if (jcolumn_getvisible(column))
        flags |= H::visible;
    // Equal limits leave nothing to resize: 40 to 40 is fixed, 40 to 200 is resizable.
    if (jcolumn_getmaxwidth(column) > jcolumn_getminwidth(column))
        flags |= H::resizable;
    if (jcolumn_gethideable(column))
        flags |= H::appearsOnColumnMenu;
    const bool sortable = jcolumn_getsortable(column) != 0;
    if (sortable)
        flags |= H::sortable;
    if (sortable && jcolumn_getinitiallysorted(column))
        flags |= H::sortedForwards;
    if (jcolumn_getdraggable(column))
        flags |= H::draggable;
    return flags;
}

void DataViewComponent::addColumn(t_jcolumn* column)
{
    if (!list || !column)
        return;
    auto& header = list->getHeader();
    const int id = static_cast<int>(jcolumn_getid(column));
    // Ids in the header must be unique, so a column added twice is left as it is.
    if (header.getIndexOfColumnId(id, false) >= 0)
        return;
    symbol* label = jcolumn_getlabel(column);
    header.addColumn(kiv::utf8_string(label ? label->name : ""), id, static_cast<int>(jcolumn_getwidth(column)),
                     static_cast<int>(jcolumn_getminwidth(column)), static_cast<int>(jcolumn_getmaxwidth(column)),
                     determineColumnFlags(column), insertIndexOf(column));
}

void DataViewComponent::removeColumn(t_jcolumn* column)
{
    if (list && column)
        list->getHeader().removeColumn(static_cast<int>(jcolumn_getid(column)));
}

void DataViewComponent::setColumnName(t_jcolumn* column, symbol* name)
{
    if (list && column)
        list->getHeader().setColumnName(static_cast<int>(jcolumn_getid(column)),
                                        kiv::utf8_string(name ? name->name : ""));
}

void DataViewComponent::setColumnVisible(t_jcolumn* column, int visible)
{
    if (list && column)
        list->getHeader().setColumnVisible(static_cast<int>(jcolumn_getid(column)), visible != 0);
}

void DataViewComponent::showInvisibleColumns()
{
    for (t_atom_long i = 0, n = jdataview_getnumcolumns(dataView); i < n; ++i) {
        t_jcolumn* c = jdataview_getnthcolumn(dataView, i);
        if (!c || jcolumn_getvisible(c))
            continue;
        // Written straight to the field, so the header is brought in line by the call after it.
        c->hidden = 0;
        setColumnVisible(c, 1);
    }
}

// Calls f for the header's columns, hidden ones included, whose id the data view still knows. The
// count is taken once, so f must not add or remove columns.
template <typename F>
void DataViewComponent::forEachHeaderColumn(F&& f)
{
    if (!list || !dataView)
        return;
    auto& header = list->getHeader();
    for (int i = 0, n = header.getNumColumns(false); i < n; ++i) {
        const int id = header.getColumnIdOfIndex(i, false);
        if (t_jcolumn* c = jdataview_id2column(dataView, id))
            f(header, id, c);
    }
}

void DataViewComponent::updateColumnVisibility()
{
    forEachHeaderColumn([](juce::TableHeaderComponent& header, int id, t_jcolumn* c) {
        jcolumn_setvisible(c, header.isColumnVisible(id) ? 1 : 0);
    });
}

// The header calls this as its listener when widths change; storing them keeps the client's
// columns equal to what is shown.
void DataViewComponent::tableColumnsResized(juce::TableHeaderComponent*)
{
    forEachHeaderColumn(
        [](juce::TableHeaderComponent& header, int id, t_jcolumn* c) { c->width = header.getColumnWidth(id); });
}

// Counts visible columns only: with ids 1, 2 and 3 and 2 hidden, id 3 gives 1 and id 2 gives -1.
int DataViewComponent::getVisibleIndexOfColumn(t_jcolumn* column)
{
    if (!list || !column)
        return -1;
    return list->getHeader().getIndexOfColumnId(static_cast<int>(jcolumn_getid(column)), true);
}

// 0 stands for no column, as an id in a JUCE header must not be 0.
int DataViewComponent::getColumnIdOfIndex(int index, bool onlyVisible)
{
    return list ? list->getHeader().getColumnIdOfIndex(index, onlyVisible) : 0;
}

int DataViewComponent::getSortColumn()
{
    return list ? list->getHeader().getSortColumnId() : 0;
}

void DataViewComponent::appendColumnInfo(t_dictionary* d)
{
    if (!list || !d)
        return;
    auto& header = list->getHeader();
    for (int i = 0, n = header.getNumColumns(false); i < n; ++i) {
        const int id = header.getColumnIdOfIndex(i, false);
        symbol* name = jdataview_id2colname(dataView, id);
        if (!name)
            continue;
        // getColumnPosition takes an index among the visible columns, so a hidden column, at -1,
        // is written with width 0 rather than looked up.
        const int visibleIndex = header.getIndexOfColumnId(id, true);
        const int width = visibleIndex >= 0 ? header.getColumnPosition(visibleIndex).getWidth() : 0;
        dictionary_appendlong(d, name, width);
    }
}

}  // namespace kiv::toolkit
