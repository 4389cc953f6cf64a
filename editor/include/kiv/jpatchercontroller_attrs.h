/* The patcher controller's attribute edits: box and cord attributes ("setattr"), patcher,
   global-object and parameter attributes, and returning boxes to their style and defaults.
   Each change is one undoable command whose undo restores the old values. Main thread only. */
#ifndef KIV_JPATCHERCONTROLLER_ATTRS_H
#define KIV_JPATCHERCONTROLLER_ATTRS_H

#include "kiv/jpatchercontroller.h"

KIV_BEGIN_C

struct _dictionary;

/* "setattr" list: attribute, mode (-1 the value only; else also follow the style when 1),
   value count V, V values, then the targets (boxes or cords as objects, monikers or ids).
   0; -1 for an invalid list. */
KIV_EXPORT t_kiv_err jpatchercontroller_setattr_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_setpatcherattr_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc,
                                                           atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_setglobalattr_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc,
                                                          atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_setparameterattr_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc,
                                                             atom* argv);
/* Style attributes follow the style again and other changed attributes take their defaults;
   with keepstyle 0 the boxes also lose their style. 0. */
KIV_EXPORT t_kiv_err jpatchercontroller_setdefaults_imp(t_jpatchercontroller* x, void* ignored, t_atom_long count,
                                                        atom* boxes, t_atom_long keepstyle);

KIV_EXPORT t_kiv_err jpatchercontroller_setattr(t_jpatchercontroller* x, t_atom_long count, atom* targets,
                                                symbol* attr, t_atom_long mode, t_atom_long ac, atom* av);
KIV_EXPORT t_kiv_err jpatchercontroller_setcolorattr(t_jpatchercontroller* x, t_atom_long count, atom* targets,
                                                     symbol* attr, t_atom_long mode, const double rgba[4]);
/* "setattr" of "<prefix>_<key>" for every entry, in order; 0. */
KIV_EXPORT t_kiv_err jpatchercontroller_dictionary_setattr(t_jpatchercontroller* x, symbol* prefix,
                                                           struct _dictionary* d, t_atom_long mode,
                                                           t_atom_long count, atom* targets);
KIV_EXPORT t_kiv_err jpatchercontroller_setparameterattr(t_jpatchercontroller* x, symbol* name, symbol* attr,
                                                         t_atom_long ac, atom* av);
/* Records the patcher's present value into the open command's do (nonzero) or undo list; -1
   without a transaction or attribute. */
KIV_EXPORT t_kiv_err jpatchercontroller_savepatcherattr(t_jpatchercontroller* x, t_atom_long isdo, symbol* attr);

KIV_EXPORT t_atom_long jpatchercontroller_match_setattr_invocation(t_invocation* entry, t_invocation* added);
KIV_EXPORT symbol* jpatchercontroller_hash_setattr_invocation(t_invocation* inv);
KIV_EXPORT t_atom_long jpatchercontroller_match_setpatcherattr_invocation(t_invocation* a, t_invocation* b);

KIV_END_C

#endif
