/* Loading by name from the search path. */
#ifndef KIV_JNAMELOAD_H
#define KIV_JNAMELOAD_H

#include "kiv/jloading.h"

KIV_BEGIN_C

/* A name found on the search path (patchers, collectives, devices, snippets), loaded with the
   instance arguments; shown when asked ("ishelpfile" set for a help file). */
KIV_EXPORT void* nameload(const char* name, t_atom_long argc, atom* argv, t_atom_long show);
KIV_EXPORT void* nameload_unique(const char* name, t_atom_long argc, atom* argv, t_atom_long show,
                                 t_atom_long unique);
KIV_EXPORT void* nameload_unique_internal(const char* name, short path, t_fourcc type, t_atom_long argc,
                                          atom* argv, t_atom_long show, t_atom_long unique);
/* 1 inside a patcher load's event context on this thread. */
KIV_EXPORT t_atom_long jpatcher_loading_eventcontext(void);

KIV_END_C

#endif
