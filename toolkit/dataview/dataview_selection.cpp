// Selection in the views of a data view, the client messages around it, and the rows' texts.
#include <string>

#include "dataview/dataview_internal.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

using namespace kiv::toolkit::dataview;

namespace {

// Sends the client a message it implements, with the arguments.
template <class... A>
void tell_client(t_jdataview* dv, const char* selector, A... args)
{
    // The selector is looked up on each call and sent only when the client implements it, so a
    // client may leave out any of these messages. A null dv stops before dv->client is read.
    symbol* s = gensym(selector);
    if (dv && implements(dv->client, s))
        object_method(dv->client, s, args...);
}

// The columns in the first view's header order, hidden ones counted.
std::vector<t_jcolumn*> header_columns(t_jdataview* dv)
{
    std::vector<t_jcolumn*> out;
    const t_atom_long n = jdataview_getnumcolumns(dv);
    for (t_atom_long i = 0; i < n; ++i)
        if (t_jcolumn* c = jdataview_getnthcolumn(dv, i))
            out.push_back(c);
    return out;
}

}  // namespace

extern "C" {

// The array comes from the view's getSelection and becomes the caller's to free with
// sysmem_freeptr, as jdataview_applytoselectedrows does. Null comes back when view_for finds no
// view.
void** jdataview_getselectedrowsforview(t_jdataview* dv, object* pv)
{
    DataViewComponentBase* v = view_for(dv, pv);
    return v ? v->getSelection() : nullptr;
}

void** jdataview_getselectedrows(t_jdataview* dv)
{
    return jdataview_getselectedrowsforview(dv, nullptr);
}

t_atom_long jdataview_selectedrowcountforview(t_jdataview* dv, object* pv)
{
    DataViewComponentBase* v = view_for(dv, pv);
    return v ? v->selectedRowCount() : 0;
}

t_atom_long jdataview_selectedrowcount(t_jdataview* dv)
{
    return jdataview_selectedrowcountforview(dv, nullptr);
}

t_atom_long jdataview_has_selection(t_jdataview* dv)
{
    DataViewComponentBase* v = first_view(dv);
    return v && v->hasSelection();
}

void jdataview_selectnone(t_jdataview* dv)
{
    if (DataViewComponentBase* v = first_view(dv))
        v->deselect();
}

void jdataview_selectrow(t_jdataview* dv, void* row, char deselectothers)
{
    DataViewComponentBase* v = first_view(dv);
    if (!v)
        return;
    if (!row) {
        v->selectLine(0, true);
        return;
    }
    const long line = line_of_row(dv, row);
    if (line >= 0)
        v->selectLine(line, deselectothers != 0);
}

// Moves no row selection itself: it describes the cell to the components through notify, then
// tells the client. An unknown column travels as id -1, and the client hears nothing unless both
// the column name and the row are given.
void jdataview_selectcell(t_jdataview* dv, symbol* colname, void* row)
{
    if (!dv)
        return;
    // The descriptor lives on this stack frame, so a receiver of "selectcell" must copy what it
    // wants to keep.
    t_celldesc cell{};
    cell.row = row_index(dv, row, &cell.section);
    t_jcolumn* c = jdataview_getnamedcolumn(dv, colname);
    cell.column = c ? c->id : -1;
    notify(dv, "selectcell", &cell);
    if (colname && row)
        tell_client(dv, "selected", colname, row);
}

// Selects the row's line in the given view, or in the first view when pv has none, then announces
// the cell. The announcement goes out even when no view exists or the row has no line.
void jdataview_selectcellinview(t_jdataview* dv, object* pv, symbol* colname, void* row)
{
    DataViewComponentBase* v = view_for(dv, pv);
    if (!v)
        v = first_view(dv);
    if (v) {
        const long line = line_of_row(dv, row);
        if (line >= 0)
            v->selectLine(line, true);
    }
    jdataview_selectcell(dv, colname, row);
}

void jdataview_selected(t_jdataview* dv, symbol* colname, void* row)
{
    if (colname && row)
        tell_client(dv, "selected", colname, row);
}

void jdataview_unselected(t_jdataview* dv)
{
    tell_client(dv, "unselected");
}

void jdataview_selectedrow(t_jdataview* dv, void* row)
{
    if (row)
        tell_client(dv, "selectedrow", row);
}

void jdataview_doubleclick(t_jdataview* dv, symbol* colname, void* row)
{
    if (colname && row)
        tell_client(dv, "doubleclick", colname, row);
}

void jdataview_contextualclick(t_jdataview* dv, symbol* colname, void* row)
{
    if (colname && row)
        tell_client(dv, "contextualclick", colname, row);
}

// The rows array must end in a null pointer, since no count is passed. With percell set, 2 rows
// and 3 columns make 6 calls, row by row, each with the column name before the row; otherwise each
// row gets one call.
void jdataview_applytorows(t_jdataview* dv, symbol* msg, char percell, void** rows)
{
    if (!dv || !dv->client || !msg || !rows)
        return;
    // The columns are gathered once, before the first message, so a client that reorders columns
    // while handling one does not disturb the loop.
    const std::vector<t_jcolumn*> columns = percell ? header_columns(dv) : std::vector<t_jcolumn*>{};
    for (void** r = rows; *r; ++r) {
        if (!percell) {
            object_method(dv->client, msg, *r);
            continue;
        }
        for (t_jcolumn* c : columns)
            object_method(dv->client, msg, c->name, *r);
    }
}

void jdataview_applytoselectedrows(t_jdataview* dv, symbol* msg, char percell)
{
    void** rows = jdataview_getselectedrows(dv);
    if (!rows)
        return;
    jdataview_applytorows(dv, msg, percell, rows);
    sysmem_freeptr(rows);
}

// Builds one line per row, each ended by a carriage return. On success *text is a new block that
// the caller must free; when no cell has text, *text is left untouched, so callers should set it
// to null first.
void jdataview_gettextinrows(t_jdataview* dv, void** rows, const char* separator, char** text)
{
    if (!dv || !rows || !text)
        return;
    const std::vector<t_jcolumn*> columns = header_columns(dv);
    std::string out;
    for (void** r = rows; *r; ++r) {
        bool any = false;
        for (t_jcolumn* c : columns) {
            char cell[512];
            jdataview_getcelltext(dv, c->name, *r, cell, sizeof cell);
            // An empty cell adds neither text nor separator: cells "a", "" and "b" with separator
            // "," give "a,b". A row with no text at all adds no line.
            if (!cell[0])
                continue;
            if (any && separator)
                out += separator;
            out += cell;
            any = true;
        }
        if (any)
            out += '\r';
    }
    if (out.empty())
        return;
    *text = reinterpret_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(out.size() + 1)));
    if (*text)
        sysmem_copyptr(out.c_str(), *text, static_cast<t_ptr_uint>(out.size() + 1));
}

}  // extern "C"
