// Redrawing cells, rows and columns, and opening a cell's editor. Row and column redraws may come
// from any thread: their notices reach the components on the main thread.
#include "classes/method_call.h"
#include "dataview/dataview_internal.h"
#include "kiv/atom.h"
#include "kiv/schedule.h"
#include "kiv/symbol.h"

using kiv::objects::as_method;
using namespace kiv::toolkit::dataview;

namespace {

constexpr t_atom_long kEditDelay = 300;

// A cell as three atoms: row index, column id and section.
void pack(const t_celldesc& cell, atom (&av)[3])
{
    atom_setlong(av, cell.row);
    atom_setlong(av + 1, cell.column);
    atom_setobj(av + 2, cell.section);
}

bool has_section(t_jdataview* dv, t_jdataview_section* s)
{
    for (auto& each : dv->state->sections)
        if (each.get() == s)
            return true;
    return false;
}

// The deferred half: the notice named by the selector, with the cell; a row or column notice
// without its row or column, or whose section was deleted meanwhile, redraws every cell. An
// editor for a deleted section's cell is not opened.
void send_cell(t_jdataview* dv, symbol* notice, short ac, atom* av)
{
    if (ac < 3) {
        notify(dv, notice);
        return;
    }
    t_celldesc cell{};
    cell.row = atom_getlong(av);
    cell.column = atom_getlong(av + 1);
    cell.section = static_cast<t_jdataview_section*>(atom_getobj(av + 2));
    const bool gone = !has_section(dv, cell.section);
    if (gone && notice == gensym("editcell"))
        return;
    const bool whole = gone || (notice == gensym("rowchanged") && cell.row < 0) ||
                       (notice == gensym("columnchanged") && cell.column < 0);
    if (whole)
        notify(dv, "cellschanged");
    else
        notify(dv, notice, &cell);
}

void defer_cell(t_jdataview* dv, const char* notice, const t_celldesc& cell)
{
    atom av[3];
    pack(cell, av);
    defer(dv, as_method(&send_cell), gensym(notice), 3, av);
}

}  // namespace

extern "C" {

void jdataview_redrawcell(t_jdataview* dv, symbol* colname, void* row)
{
    if (!dv)
        return;
    t_jcolumn* c = jdataview_getnamedcolumn(dv, colname);
    if (c && row && colname->name[0]) {
        t_jdataview_section* s = nullptr;
        row_index(dv, row, &s);
        if (s && !s->open)
            return;
    }
    qelem_set(dv->refresh);
}

void jdataview_redrawrow(t_jdataview* dv, void* row)
{
    if (!dv)
        return;
    if (!row) {
        qelem_set(dv->refresh);
        return;
    }
    t_celldesc cell{};
    cell.row = row_index(dv, row, &cell.section);
    cell.column = -1;
    defer_cell(dv, "rowchanged", cell);
}

void jdataview_redrawcolumn(t_jdataview* dv, symbol* colname)
{
    if (!dv)
        return;
    if (!colname || !colname->name[0]) {
        qelem_set(dv->refresh);
        return;
    }
    t_celldesc cell{};
    cell.row = -1;
    cell.column = jdataview_colname2id(dv, colname);
    {
        std::shared_lock<std::shared_mutex> list(dv->state->sectionlock);
        cell.section = first_section(dv);
    }
    defer_cell(dv, "columnchanged", cell);
}

void jdataview_editcell(t_jdataview* dv, symbol* colname, void* row)
{
    if (!dv)
        return;
    t_celldesc cell{};
    cell.row = row_index(dv, row, &cell.section);
    cell.column = jdataview_colname2id(dv, colname);
    atom av[3];
    pack(cell, av);
    schedule_defer(dv, as_method(&send_cell), kEditDelay, gensym("editcell"), 3, av);
}

}  // extern "C"
