// The Parameters window's kept layout as "parameter_window.json" holds it: the rectangle and
// the visible columns with their widths, and the sort.
#pragma once

#include <vector>

#include "kiv/dictionary.h"
#include "kiv/symbol.h"

namespace kiv::editor::paramswindow {

struct ColumnState {
    symbol* name;
    t_atom_long width;
};

struct WindowState {
    bool has_rect = false;
    double rect[4] = {50, 100, 1050, 300};
    bool has_state = false;
    std::vector<ColumnState> columns;
    symbol* sortcolumn = nullptr;
    t_atom_long sortdirection = 0;
};

// The layout a stored dictionary holds; entries of other shapes are left out.
WindowState window_state_from_dictionary(t_dictionary* d);

}  // namespace kiv::editor::paramswindow
