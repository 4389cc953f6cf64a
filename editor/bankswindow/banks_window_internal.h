// The Parameter Banks window: a locked patcher holding one box whose data view lists the banks
// of a hub, a row per bank, its name and its eight parameter slots.
#pragma once

#include <string>
#include <vector>

#include "kiv/jbox.h"
#include "kiv/jdataview.h"
#include "kiv/object.h"
#include "kiv/param_windows.h"
#include "kiv/symbol.h"

namespace kiv::editor::bankswindow {

inline symbol* sym(const char* s)
{
    return gensym(s);
}

// The table box ("param_banks_windata").
struct t_param_banks_windata {
    t_jbox box;
    object* owner;
    t_jdataview* dv;
    double selectcolor[4];
    double brgba[4];
    double frgba[4];
    double rowheight;
    char reporting;
};

// The window object ("param_banks_window").
struct t_param_banks_window {
    object ob;
    object* patcher;
    object* view;
    t_param_banks_windata* databox;
    object* hub;
};

t_kiv_err param_banks_windata_initclass();
t_param_banks_windata* as_banks_windata(object* o);

// Rows are list positions, never the records: the hub's list moves its records when it changes,
// and a row reads the record at its position when it is drawn (null past the end).
void* banks_row(t_atom_long position);
t_atom_long banks_row_position(void* row);
const t_param_bank* banks_row_bank(object* hub, void* row);

// The name and slot cells: text, value, the slot menu (at most 512 items) and an edit, which
// the box reports to its clients as "bankschanged" with an edited copy of the bank.
std::string banks_celltext(symbol* column, const t_param_bank* bank);
symbol* banks_cellvalue(symbol* column, const t_param_bank* bank);
std::vector<symbol*> banks_slotmenu(object* hub);
void banks_setvalue(t_param_banks_windata* x, symbol* column, const t_param_bank* bank, t_atom_long ac, atom* av);

}  // namespace kiv::editor::bankswindow
