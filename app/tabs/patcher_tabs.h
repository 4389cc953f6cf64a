// Subpatchers shown as tabs of a parent's or top-level patcher's window: the tab entries, the
// host's tab list and the patcher attributes "showontab" and "showrootpatcherontab".
#pragma once

#include "kiv/jpatcher.h"

extern "C" {

// One tab entry ("patchertabimpl" in "nobox").
struct t_patchertabimpl {
    object ob;
    t_atom_long mode;       // 0 none, 1 parent, 2 top-level
    t_jpatcher* host;       // the patcher whose list holds the entry, or null
    t_jpatcher* tabpatcher; // the patcher the tab shows
    object* box;            // the tab patcher's box, attached to for its moves
};

t_kiv_err patchertabimpl_initclass(void);
t_patchertabimpl* patchertabimpl_new(t_jpatcher* tabpatcher, t_atom_long mode);
// The title the tab shows: the window title, "unnamed", "%s (root)" for the host's own tab.
symbol* patchertabimpl_tabname(t_patchertabimpl* x);

// Adds "showontab", "showrootpatcherontab", "gettabpatcherbyname" and "gettabpatcherbyindex".
void jpatcher_register_tab(struct kivclass* c);

void jpatcher_addtab(t_jpatcher* host, t_patchertabimpl* entry);
void jpatcher_removetab(t_jpatcher* host, t_patchertabimpl* entry);
void jpatcher_set_showrootpatcherontab(t_jpatcher* x, t_atom_long flag);
// Nonzero when a goes before b: entries without a box first, then by box x, then y.
t_atom_long jpatcher_addtab_cmpfun(void* a, void* b);
t_jpatcher* jpatcher_gettabpatcherbyname(t_jpatcher* x, symbol* name);
t_jpatcher* jpatcher_gettabpatcherbyindex(t_jpatcher* x, t_atom_long index);
t_atom_long jpatcher_matchtabname(t_patchertabimpl* entry, symbol* name);
}

namespace kiv::app {
// Registers the tab entry class and the patcher's tab attributes (now and on re-registration).
t_kiv_err install_patcher_tabs();
}  // namespace kiv::app
