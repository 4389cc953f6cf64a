#pragma once
// State shared by the colour table's sources.

#include "kiv/hashtab.h"
#include "kiv/jcolor.h"

namespace kiv::styles {

// Id to record; owns the records. Made by jcolor_initclass.
t_hashtab* id_table();
// Label to record; references only.
t_hashtab* label_table();
// "color_modified" with the id, to every client of the id table.
void announce(symbol* id);

}  // namespace kiv::styles
