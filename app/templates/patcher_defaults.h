/* Per-patcher defaults of the plug-in interface: atom lists stored under a key for a patcher
   (or PATCHER_DEFAULT_GLOBAL), inherited by its subpatchers. Main thread only. */
#pragma once

#include "kiv/atom.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

#define PATCHER_DEFAULT_GLOBAL ((t_jpatcher*)-1)

/* Stores a copy of the atoms, replacing an earlier value; 0. */
KIV_EXPORT t_kiv_err patcher_setdefault(t_jpatcher* p, symbol* key, long ac, atom* av);
/* The value of the patcher, else of the nearest parent that has one, else the global one:
   its atoms copied into av (which must hold them) and their count; 0, or -1 when none. */
KIV_EXPORT t_kiv_err patcher_getdefault(t_jpatcher* p, symbol* key, long* ac, atom* av);
/* Removes the patcher's value under the key; 0, or -1 when it has none. */
KIV_EXPORT t_kiv_err patcher_removedefault(t_jpatcher* p, symbol* key);

KIV_END_C
