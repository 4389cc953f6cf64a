// The host's remote-control and modulation objects of a device: gathered with the parameters,
// ordered by their "lastindex", numbered by the hub, and saved and restored by box path.
#pragma once

#include "kiv/dictionary.h"
#include "kiv/object.h"

namespace kiv::params {

struct t_param_hub;
struct HubData;

enum Remotelike { kRemotes = 0, kModulators = 1 };

// Fills the set's remotes and modulators from the holder's tables. With full set, the current
// ones of the holder patcher keep their place before those of other patchers.
void param_hub_gather_remotelikes(t_param_hub* x, HubData& into, t_atom_long full);
// Swapping in: the hub listens to each one that is still registered; then, outside the hub's
// lock, tells each of the current set its index.
void param_hub_attach_remotelikes(t_param_hub* x, HubData& d);
void param_hub_number_remotelikes(t_param_hub* x);
void param_hub_detach_remotelikes(t_param_hub* x, HubData& d);
// "free" from a remote or modulator: its entry is cleared. True when the sender was one.
bool param_hub_remotelike_notify(t_param_hub* x, symbol* message, void* sender);

// Box path -> {"index": its "lastindex", "normalized"}; 0, or -1 for a null dictionary.
t_kiv_err param_hub_save_remotelike_todictionary(t_param_hub* x, t_dictionary* d, Remotelike which);
// Every registered one gets index -1, each one named by a box path its saved index and
// "normalized", and the gathered ones their new positions by "lastindex".
t_kiv_err param_hub_restore_remotelike_fromdictionary(t_param_hub* x, t_dictionary* d, Remotelike which);

void param_hub_remotes_addmethods(kivclass* c);

}  // namespace kiv::params
