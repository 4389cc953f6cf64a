// The Mappings window controller (nobox class "parameter_map_window"): the window patcher and
// its view, tab and table box, the source type shown, and the rows last received from the map.
#pragma once

#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "mappings/mapping_cells.h"
#include "mappings/mappings_table_box.h"

KIV_BEGIN_C

typedef struct _parameter_map_window {
    object ob;
    object* patcher;        // the top-level patcher whose map is shown
    object* map;            // its map object
    object* windowpatcher;  // the hidden patcher holding the boxes
    object* view;           // the view that shows it
    t_parameter_map_windata* table;
    object* tab;
    object* line;
    symbol* filter;
    t_atom_long rowcount;
    t_dictionary** rows;  // owned copies, replaced on every refresh
} t_parameter_map_window;

KIV_END_C

namespace kiv::app::mappings {

// Takes the map's rows afresh and shows them.
void refresh(t_parameter_map_window* x);
// Fills the data view with the rows of the window's filter.
void show_rows(t_parameter_map_window* x);
// The table's row with the same type, source and destination as the mapping; null when gone.
t_dictionary* find_row(t_parameter_map_window* x, const MappingRow& mapping);
void add_commands(struct kivclass* c);

}  // namespace kiv::app::mappings
