/* What the parameter code provides to the controller's parameter, bank and mapping edits, and
   the controller's snapshot, bank, group, mapping and wrapper edits it calls back. An empty
   service makes the edit that needs it fail with -1 (a parameter lookup finds nothing).
   Main thread only. */
#ifndef KIV_JPARAMEDITS_H
#define KIV_JPARAMEDITS_H

#include "kiv/jpatchercontroller.h"

KIV_BEGIN_C

struct _dictionary;

/* Banks have this many parameter slots. */
#define PARAM_BANK_SLOTS 8

typedef struct _param_edit_services {
    /* The parameter object of that name in the patcher, or null. */
    object* (*get_param_object)(t_jpatcher* p, symbol* name);
    /* The hub's bank operations; the box is the requesting box. */
    t_kiv_err (*banks_newbank)(object* hub, object* box, t_atom_long index, symbol* name, t_atom_long count,
                               atom* names);
    t_kiv_err (*banks_editbank)(object* hub, object* box, t_atom_long index, symbol* name, t_atom_long count,
                                atom* names);
    t_kiv_err (*banks_deletebank)(object* hub, object* box, t_atom_long index);
    t_atom_long (*banks_getbankcount)(object* hub);
    symbol* (*banks_getbankname)(object* hub, t_atom_long index);
    /* Fills count atoms with the slots' names ("-" for empty ones). */
    void (*banks_getbankparamnames)(object* hub, t_atom_long index, t_atom_long count, atom* out);
    /* The mappings of the top patcher. */
    void (*map_appendtodictionary)(t_jpatcher* p, struct _dictionary* d);
    t_kiv_err (*map_fromdictionary_direct)(t_jpatcher* p, struct _dictionary* d, t_atom_long replace);
    t_kiv_err (*map_doupdate_direct)(t_jpatcher* p, struct _dictionary* before, struct _dictionary* after);
    t_kiv_err (*map_docreate_direct)(t_jpatcher* p, struct _dictionary* d);
    t_kiv_err (*map_dodelete_direct)(t_jpatcher* p, struct _dictionary* d);
} t_param_edit_services;

KIV_EXPORT const t_param_edit_services* param_edit_services(void);
/* Installs the services (null: none); returns the previous ones. */
KIV_EXPORT t_param_edit_services param_edit_setservices(const t_param_edit_services* s);

/* Snapshots of a box's snapshot list */
KIV_EXPORT void jpatchercontroller_addsnapshot(t_jpatchercontroller* x, object* box, struct _dictionary* d,
                                               t_atom_long position);
KIV_EXPORT void jpatchercontroller_replacesnapshot(t_jpatchercontroller* x, object* box, symbol* id,
                                                   struct _dictionary* d);
KIV_EXPORT void jpatchercontroller_deletesnapshot(t_jpatchercontroller* x, object* box, symbol* id,
                                                  t_atom_long position);
KIV_EXPORT void jpatchercontroller_movesnapshot(t_jpatchercontroller* x, object* box, symbol* id,
                                                t_atom_long position);
KIV_EXPORT void jpatchercontroller_namesnapshot(t_jpatchercontroller* x, object* box, symbol* id, symbol* oldname,
                                                symbol* newname);
KIV_EXPORT void jpatchercontroller_autosavesnapshot(t_jpatchercontroller* x, object* box, char value);

/* Banks of the top patcher's parameter hub: the hub's result, -1 for a bad count or no hub */
KIV_EXPORT t_kiv_err jpatchercontroller_parameterbanks_newbank(t_jpatchercontroller* x, object* box,
                                                               t_atom_long index, symbol* name, t_atom_long count,
                                                               atom* names);
KIV_EXPORT t_kiv_err jpatchercontroller_parameterbanks_editbank(t_jpatchercontroller* x, object* box,
                                                                t_atom_long index, symbol* name,
                                                                t_atom_long count, atom* names);
KIV_EXPORT t_kiv_err jpatchercontroller_parameterbanks_deletebank(t_jpatchercontroller* x, object* box,
                                                                  t_atom_long index);

/* Box groups, made by the patcher's first view: the view's result (0 success), -1 */
KIV_EXPORT t_kiv_err jpatchercontroller_jboxgroup_create(t_jpatchercontroller* x, t_atom_long count, atom* boxes);
KIV_EXPORT t_kiv_err jpatchercontroller_jboxgroup_delete(t_jpatchercontroller* x, t_atom_long count, atom* boxes);
KIV_EXPORT t_kiv_err jpatchercontroller_jboxgroup_append(t_jpatchercontroller* x, t_atom_long count, atom* boxes);
KIV_EXPORT t_kiv_err jpatchercontroller_jboxgroup_remove(t_jpatchercontroller* x, t_atom_long count, atom* boxes);

/* Parameter mappings */
KIV_EXPORT void jpatchercontroller_mapping_state(t_jpatchercontroller* x, struct _dictionary* d);
KIV_EXPORT t_kiv_err jpatchercontroller_mapping_update(t_jpatchercontroller* x, struct _dictionary* before,
                                                       struct _dictionary* after);
/* With apply 0 the mapping already exists (is already gone) and is only recorded. */
KIV_EXPORT t_kiv_err jpatchercontroller_mapping_create(t_jpatchercontroller* x, struct _dictionary* d, char apply);
KIV_EXPORT t_kiv_err jpatchercontroller_mapping_delete(t_jpatchercontroller* x, struct _dictionary* d, char apply);

/* Several parameter edits as one command: begin opens a transaction named by the key, end
   closes it (cancel nonzero: without recording). Both do nothing during undo and redo. */
KIV_EXPORT void jpatchercontroller_wrapper_begin(t_jpatchercontroller* x, symbol* key);
KIV_EXPORT void jpatchercontroller_wrapper_end(t_jpatchercontroller* x, t_atom_long cancel);

KIV_END_C

#endif
