/* What the Parameters and Parameter Banks windows read of a hub, its parameters and its banks. */
#ifndef KIV_PARAM_WINDOWS_H
#define KIV_PARAM_WINDOWS_H

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* Whether the object is a parameter object. */
KIV_EXPORT t_atom_long param_window_isparameter(object* o);
/* Whether the Parameters window shows the parameter's attribute of that name. */
KIV_EXPORT t_atom_long param_window_display_enabled(object* param, symbol* attribute);
/* The object the parameter serves; null when it has none. */
KIV_EXPORT object* param_window_owner(object* param);

/* The parameters of the hub's current list, in order, as a new block the caller frees with
   sysmem_freeptr. 0; -1 without a hub. */
KIV_EXPORT t_kiv_err param_hub_parameters(object* hub, t_atom_long* count, object*** params);
/* The hub's plug device; null without one. */
KIV_EXPORT object* param_hub_plugdevice(object* hub);
/* The long names of the hub's current automatable parameters, in index order, at most max of
   them (null for an empty entry); the count written. */
KIV_EXPORT t_atom_long param_hub_automatable_names(object* hub, t_atom_long max, symbol** out);

/* A bank record of a hub's bank list (owned by the hub) or a copy the caller edits. */
typedef struct _param_bank t_param_bank;
KIV_EXPORT t_atom_long param_hub_bankrecord_count(object* hub);
/* The record at that list position; null outside the list. The pointer is good until the
   list next changes. */
KIV_EXPORT t_param_bank* param_hub_bankrecord_nth(object* hub, t_atom_long position);
KIV_EXPORT t_atom_long param_bank_getindex(const t_param_bank* b);
/* The name; the empty symbol for an unnamed bank. */
KIV_EXPORT symbol* param_bank_getname(const t_param_bank* b);
/* Slot 0 to 7; null when it is empty or outside. */
KIV_EXPORT symbol* param_bank_getslot(const t_param_bank* b, t_atom_long slot);
KIV_EXPORT t_atom_long param_bank_isfiller(const t_param_bank* b);
/* A copy the caller frees with param_bank_freecopy; null when out of memory. */
KIV_EXPORT t_param_bank* param_bank_copy(const t_param_bank* b);
KIV_EXPORT void param_bank_freecopy(t_param_bank* b);
KIV_EXPORT void param_bank_setname(t_param_bank* b, symbol* name);
KIV_EXPORT void param_bank_setslot(t_param_bank* b, t_atom_long slot, symbol* name);

KIV_END_C

#endif
