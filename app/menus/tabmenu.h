// The menu of a patcher tab: the items of the interface definition's "tab_actionmenu", with the
// elements its enumerating commands list for the view.
#pragma once

#include "kiv/object.h"

namespace kiv::app {

// Fills the popup menu (a t_jpopupmenu) for the view; list receives the element list of the last
// enumerating command (the caller frees it), else null.
void tabmenu_popup(object* view, void* popup, void** list);
// Runs the action of item n (from 1) of the last filled tab menu.
void tabmenu_result(object* view, t_atom_long n);

}  // namespace kiv::app
