/* What the kernel asks about patchers without knowing the patcher model: patcher tests, the
   top-level patcher of an object, subpatchers, and a walk over every patcher. */
#ifndef KIV_PATCHER_H
#define KIV_PATCHER_H

#include "kiv/types.h"

KIV_BEGIN_C

/* A visitor of patcher_eachdo: called with each patcher and the walk's argument; what it
   answers is read by the patcher's own walk (non-zero asks it to stop). */
typedef t_atom_long (*patcher_visit_fn)(object* patcher, void* argument);

/* 1 when the object's class is "jpatcher" / "bpatcher"; 0 for null or any other class. */
t_atom_long ispatcher(void* x);
t_atom_long isbpatcher(void* x);
/* The top-level patcher containing the object, or null. */
object* object_top_patcher(void* x);
/* As object_top_patcher, else the top-level patcher of the first receiver of the object's
   first outlet. */
object* object_top_patcher_with_fallback(void* x);
/* The object's subpatcher at *index (which is then increased), through its class's
   "subpatcher" method; null when the class has none (the index is then left alone). */
void* object_subpatcher(void* x, t_atom_long* index, void* argument);
/* Calls the function with every patcher of the program, each once. */
void patcher_eachdo(patcher_visit_fn fn, void* argument);
/* 1 while the object being made belongs to a patcher that is still loading, or inside a
   user-interface command or a loading event; else 0. */
t_atom_long is_loading_patcher_or_in_ui_command(void);

KIV_END_C

#endif
