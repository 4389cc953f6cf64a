/* Finding boxes by scripting name, box id and path, monikers of boxes, cords and patchers,
   unique scripting names and the paste-time id map. */
#ifndef KIV_JNAMES_H
#define KIV_JNAMES_H

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

/* The box with the scripting name (or box id). A name "name.N" (N > 0) that names no box
   is looked up as "name": when that box holds a "poly~", *instance receives its N-th
   numbered patcher. *instance (when given) is cleared first. Null when nothing matches. */
KIV_EXPORT t_jbox* jpatcher_getnamedbox_ex(t_jpatcher* p, symbol* name, t_jpatcher** instance);
KIV_EXPORT t_jbox* jpatcher_getboxfromid_ex(t_jpatcher* p, symbol* id, t_jpatcher** instance);

/* Splits a path at runs of ':' into a null-terminated array, allocated as one block that the
   caller frees with sysmem_freeptr; a leading ':' makes the first element "global". The number
   of elements (0 and a null array for a null path). */
KIV_EXPORT t_atom_long jpatcher_namepath_symarray_new(symbol* path, symbol*** out);

/* Walks a split path from p. *attrname receives the trailing element when it names an
   attribute rather than a box; *outpatcher the patcher that holds the box. */
KIV_EXPORT t_jbox* jpatcher_resolvebox_symarray_ex(t_jpatcher* p, symbol** path, symbol** attrname,
                                                   t_jpatcher** outpatcher);
KIV_EXPORT t_jbox* jpatcher_resolvebox(t_jpatcher* p, symbol* name, symbol** attrname);
KIV_EXPORT t_jbox* jpatcher_resolvebox_ex(t_jpatcher* p, symbol* name, symbol** attrname,
                                          t_jpatcher** outpatcher);
KIV_EXPORT object* jpatcher_resolveobj(t_jpatcher* p, symbol* name, symbol** attrname);
KIV_EXPORT t_jpatcher* jpatcher_resolvepatcher(t_jpatcher* p, symbol* name);
/* The same over box ids. */
KIV_EXPORT t_jbox* jpatcher_resolvebox_boxpath(t_jpatcher* p, symbol* idpath);
KIV_EXPORT object* jpatcher_resolveobj_boxpath(t_jpatcher* p, symbol* idpath);

/* Monikers: unlocked dictionaries naming a box ("jbox"), a cord ("jpatchline") or a patcher
   ("jpatcher") by ids. The caller owns a new moniker. */
KIV_EXPORT struct _dictionary* jpatcher_monikerforobject(t_jpatcher* p, void* o);
/* The object a moniker names; a value that is not a dictionary comes back as it is. */
KIV_EXPORT void* jpatcher_objectformoniker(t_jpatcher* p, void* moniker);
/* 1 when both name the same box or cord, else 0. */
KIV_EXPORT t_atom_long jpatcher_comparemonikers(t_jpatcher* p, void* a, void* b);
KIV_EXPORT t_atom_long jpatcher_compareboxatoms(t_jpatcher* p, const atom* a, const atom* b);

/* The wanted name when no box has it, else the first free "name[1]", "name[2]", ... */
KIV_EXPORT symbol* jpatcher_uniqueboxname(t_jpatcher* p, symbol* wanted);

/* The id map of a paste in progress: records old -> new (nothing without a map); 0. */
KIV_EXPORT t_kiv_err jpatcher_appendnamechange(t_jpatcher* p, symbol* oldid, symbol* newid);
/* The new id recorded for the id, else the id itself. */
KIV_EXPORT symbol* jpatcher_getnamechange(t_jpatcher* p, symbol* id);

/* The box of the patcher that holds the object, or null. */
KIV_EXPORT t_jbox* jpatcher_getjboxfromobj(t_jpatcher* p, void* o);

/* Script helpers: the n-th box (1-based) whose object is of the class named by the symbol
   atom, followed by n (default 1); null when none. */
KIV_EXPORT t_jbox* jpatcher_nthintobox(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);
/* Sends the atoms to the target: a symbol first is the selector; a lone number is "int" or
   "float", several atoms are a "list". */
KIV_EXPORT void jpatcher_sendmessage(void* target, t_atom_long argc, atom* argv);
/* Moves the named rectangle attribute of the box by dx, dy. */
KIV_EXPORT void jpatcher_movebox(void* ignored, t_jbox* box, symbol* rectattr, double dx, double dy);

KIV_END_C

#endif
