// The Parameters window: a locked patcher holding a separator and the table box whose data view
// lists the parameters of one hub.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jdataview.h"
#include "kiv/jfont.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "paramswindow/window_state.h"

namespace kiv::editor::paramswindow {

inline symbol* sym(const char* s)
{
    return gensym(s);
}

inline bool is(symbol* s, const char* name)
{
    return s && std::strcmp(s->name, name) == 0;
}

// The table box ("param_hub_windata"): client of its data view; rows are parameter objects.
struct t_param_hub_windata {
    t_jbox box;
    t_jdataview* dv;
    double rowheight;
    t_jtextlayout* toollayout;
    char disabled;
    char initializing;
    char floatprecision;
    // The data view's last sort record (column, direction, ...); has_sort when one is kept.
    t_atom_long sortrecord[4];
    char has_sort;
};

// The window object ("param_hub_window").
struct t_param_hub_window {
    object ob;
    object* patcher;
    object* view;
    t_param_hub_windata* table;
    object* hub;
    object* owner;
    object* separator;
};

// Class set-up of the table box; 0, or -1 when it cannot be made.
t_kiv_err param_hub_windata_initclass();
t_param_hub_windata* as_windata(object* o);

// Enables or disables the parameter's cells and the row itself by the table's rules.
void windata_enable_cells(t_param_hub_windata* x, object* param);
void windata_enable_row(t_param_hub_windata* x, object* param);
void windata_enable_rows(t_param_hub_windata* x);
void windata_setdisabled(t_param_hub_windata* x, char disabled);
void windata_addrows(t_param_hub_windata* x, t_atom_long count, object** params);
void windata_add_cell_methods(kivclass* c);

// Coded attributes: the labels of their codes; the code of a label (fallback when none fits).
const std::vector<const char*>& coded_labels(symbol* column);
bool is_coded(symbol* column);
t_atom_long code_of_label(symbol* column, symbol* label);

// Cell text of a parameter attribute as the table shows it.
std::string windata_celltext(const t_param_hub_windata* x, symbol* column, object* param);
// The item labels and enabled flags of a cell's menu; empty when the cell has none.
struct CellMenu {
    std::vector<symbol*> items;
    std::vector<char> enabled;
};
CellMenu windata_cellmenu(symbol* column, object* param);
// The atoms an edit of the column stores; empty for a column that is not edited.
std::vector<atom> windata_edit_atoms(symbol* column, t_atom_long ac, const atom* av);
// The tool column's menu actions.
void windata_tool_action(object* param, t_atom_long index);

// The stored form of a rectangle and the table's column state (null data view: no columns).
t_dictionary* window_state_to_dictionary(const double rect[4], t_jdataview* dv);
// "parameter_window.json" of the preferences folder: read (null without it) and written.
t_dictionary* window_state_read();
void window_state_write(t_dictionary* d);
// Applies the kept column state to the table's data view.
void window_state_apply(t_param_hub_windata* table, const WindowState& state);

}  // namespace kiv::editor::paramswindow
