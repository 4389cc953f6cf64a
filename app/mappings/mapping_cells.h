// What the Mappings window's table shows of one mapping (a full-form mapping dictionary): cell
// texts, values, menus, the kind of cell and which cells may be edited.
#pragma once

#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/symbol.h"

namespace kiv::app::mappings {

// The settings of a mapping dictionary, defaults filled in.
struct MappingRow {
    symbol* srctype = nullptr;
    symbol* srcname = nullptr;
    symbol* dstname = nullptr;
    double min = 0.0;
    double raz = 1.0;
    double scale = 1.0;
    t_atom_long steps = 0;
    t_atom_long flags = 0;
    t_atom_long active = 1;
    t_atom_long relative = 0;
    t_atom_long trigger = 0;
    t_atom_long pickup = 0;
};

MappingRow read_row(t_dictionary* d);

// The columns in order, with their labels and widths.
struct ColumnSpec {
    const char* name;
    const char* label;
    int width;
    bool hideable;
    bool numeric;
};
const std::vector<ColumnSpec>& columns();

// The texts of a menu column ("relative", "trigger", "pickup"); empty for other columns.
const std::vector<const char*>& menu_items(symbol* column);

// The cell text; "INVALID" for what cannot be shown.
std::string cell_text(symbol* column, t_dictionary* row);
// One atom: the cell's value; the symbol "INVALID" for other columns.
atom cell_value(symbol* column, t_dictionary* row);
// "type" never; "exponent" and "steps" not for switch-like sources; "relative" only for MIDI.
bool cell_editable(symbol* column, t_dictionary* row);
// The data view's cell kind and options for the column.
int cell_kind(symbol* column, long* options);

// A copy of the row with the column set to the value (floats or integers as the column keeps
// them); null for columns that are not settings.
t_dictionary* row_with(t_dictionary* row, symbol* column, const atom* value);

}  // namespace kiv::app::mappings
