// The view's mapping-mode commands and methods (view_mapping.cpp), and the menus' selection
// summary they share with the edit commands (view_commands.cpp).
#pragma once

#include "kiv/class.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

// Adds the commands, which go through the dispatcher, and the methods of mapping mode.
void add_mapping_commands(kivclass* c, method dispatcher);
// Switches the box's parameter mode through the patcher's controller, as one undoable step in
// the event context of mapping (16, 4096).
void set_parameter_enable(t_patcherview* x, object* box, bool enable);
// The selection summary of the menus, computed once per event context.
t_pvselinfo& selinfo(t_patcherview* x);

}  // namespace kiv::patcherview
