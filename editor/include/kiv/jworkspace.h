/* The patcher's side of the recovery workspace: the dictionary that describes a top patcher
   with its subpatchers, windows and undo logs, the restore that reopens it from such a
   dictionary, and the clean-up that deletes the logs of a workspace left unrestored. */
#ifndef KIV_JWORKSPACE_H
#define KIV_JWORKSPACE_H

#include "kiv/jpatcher.h"

KIV_BEGIN_C

struct _dictionary;

/* What the workspace asks of the layers above it: the program's workspace service, the
   window layer's untitled names and the application's quit state. An empty entry means the
   service is absent. */
typedef struct _workspace_hooks {
    t_kiv_err (*addclient)(object* client);
    void (*removeclient)(object* client);
    t_atom_long (*hasclient)(object* client);
    void (*notifychange)(object* client);
    /* Nonzero while a restore is under way; kind receives the restore kind. */
    t_atom_long (*inside_restore)(char* kind);
    void (*set_inside_restore)(t_atom_long entering);
    void (*adddata)(symbol* name, struct _dictionary* d);
    t_kiv_err (*getdata)(symbol* name, struct _dictionary** d);
    void (*removedata)(symbol* name);
    const char* (*untitled_prefix)(void);
    void (*untitled_inuse)(long n);
    t_atom_long (*quitting)(void);
} t_workspace_hooks;

/* The installed hooks (never null); setting replaces them and returns the previous table. */
KIV_EXPORT const t_workspace_hooks* workspace_hooks(void);
KIV_EXPORT t_workspace_hooks workspace_sethooks(const t_workspace_hooks* hooks);

/* Gives the patcher class its workspace attribute setter and methods. */
KIV_EXPORT void jpatcher_register_workspace(struct kivclass* c);

/* Reached from the patcher layer. */
KIV_EXPORT void jpatcher_workspace_add(t_jpatcher* x);
KIV_EXPORT void jpatcher_workspace_remove(t_jpatcher* x);
KIV_EXPORT void jpatcher_workspace_recoveredits(object* box);
KIV_EXPORT void jpatcher_workspace_jqv_restore(t_jpatcher* x, t_hashtab* loadoptions);

KIV_EXPORT t_kiv_err jpatcher_attrset_workspacedisabled(t_jpatcher* x, void* attr, t_atom_long ac, atom* av);
KIV_EXPORT void jpatcher_notifykivworkspacechange(t_jpatcher* x);
KIV_EXPORT void jpatcher_getkivworkspacedata(t_jpatcher* x, struct _dictionary* d);
/* Restore nonzero reopens the patcher the dictionary describes; 0 deletes its logs. */
KIV_EXPORT void jpatcher_restorefromkivworkspace(struct _dictionary* d, t_atom_long restore);
KIV_EXPORT void jpatcher_restorefromkivworkspace_initsubpatcher(t_jpatcher* x);
KIV_EXPORT void jpatcher_restorefromkivworkspace_initpatcher(t_jpatcher* x, struct _dictionary* d);
KIV_EXPORT void jpatcher_restorefromkivworkspace_initpatcher_withdictionary(t_jpatcher* x, struct _dictionary* d);
KIV_EXPORT void jpatcher_cleanupoldworkspace(struct _dictionary* d);
/* The box path a subpatcher is filed under; the empty symbol for a top patcher. */
KIV_EXPORT symbol* jpatcher_get_boxpath(t_jpatcher* x);
/* The load-finished step of one patcher of a restored tree; 0. */
KIV_EXPORT t_atom_long jpatcher_notifyloadfinished_fun(t_jpatcher* x, void* unused);

KIV_END_C

#endif
