// Helpers shared by the inspector's files.
#pragma once

#include <vector>

#include "kiv/jinspector.h"

namespace kiv::editor::inspector {

// The kernel's parameter tests take a linked list whose first item is the object asked.
t_atom_long list_isparam(t_objectlist* list, symbol* name);
t_atom_long list_purgeable(t_objectlist* list, symbol* name);
// The editors of the table in row order.
std::vector<t_attreditor*> editors_in_row_order(t_jinspector_rows* x);
// Remembers the tab name for the inspectees' class and on a single inspectee.
void remember_tab(t_jinspector_rows* x, symbol* tab);
t_kiv_err symobj_initclass();

}  // namespace kiv::editor::inspector
