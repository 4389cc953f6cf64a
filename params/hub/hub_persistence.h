// The hub's "parameters" dictionary of a saved patcher, and the entries a loading box takes.
#pragma once

#include "kiv/atomarray.h"
#include "kiv/dictionary.h"

namespace kiv::params {

struct t_param_hub;

// Appends "parameters" (names and order by box path, banks, overrides) to the patcher's
// dictionary; nothing when no parameter is written.
void param_hub_appendtodictionary_patcher(t_param_hub* x, t_dictionary* patcher_dictionary);
// Keeps a clone of the loaded "parameters" (null: forgets the kept one).
void param_hub_restorefromdictionary_patcher(t_param_hub* x, t_dictionary* parameters);
// The saved entry of the box path, used up: [long name, short name, order] (the short name
// empty when the saved names inherit it), and the box's saved overrides. False without one.
bool param_hub_take_saved_entry(t_param_hub* x, symbol* path, t_dictionary** overrides, t_atomarray** answer);
void param_hub_persistence_free(t_param_hub* x);
// The patcher writes and reads the hub's dictionary through its hooks.
void param_hub_install_patcher_hooks();

}  // namespace kiv::params
