/* The loadbang passes: "loadbang" through a patcher tree in three phases, the queue of
   patchers waiting for their pass, the suspension count, and closebang. */
#ifndef KIV_JLOADBANG_H
#define KIV_JLOADBANG_H

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

/* What the passes take from the layers above; an empty entry is "absent". */
typedef struct _loadbang_hooks {
    /* Non-zero while the Command and Shift keys are both held (absent: never). */
    t_atom_long (*cmdshift_down)(void);
    /* Shows the text in the patcher's message bar, withdrawable under the key (absent: a
       console warning from the patcher). */
    void (*error_obtrusive)(t_jpatcher* p, const char* text, symbol* dontshowid);
    /* 1 when the patcher's snapshot list restored a stored initial snapshot (absent: 0). */
    t_atom_long (*snapshot_initial_restore)(t_jpatcher* p);
    /* The parameter hub serving the patcher, made when create is set; null when none. */
    object* (*parameter_hub)(t_jpatcher* p, t_atom_long create);
} t_loadbang_hooks;

/* The installed hooks (never null); replacing returns the previous table (null: none). */
const t_loadbang_hooks* loadbang_hooks(void);
t_loadbang_hooks loadbang_sethooks(const t_loadbang_hooks* hooks);

/* The pass of one patcher (message "loadbang"): at most once per run of the main-thread
   queues; phase 0 ("preset"), phase 1 (every other object), phase 2 ("loadbang",
   "loadmess", "patcherargs"), then the after-snapshot step. */
KIV_EXPORT void jpatcher_loadbang(t_jpatcher* p);
/* "aftersnapshotrestore" from the patcher to its clients, then to each box that answers it
   (else to the box's object when that does). */
KIV_EXPORT void jpatcher_aftersnapshotrestore(t_jpatcher* p);
/* Sends "loadbang" to the box (else its object) when it belongs to the phase; boxes
   holding subpatchers never do. 0. */
KIV_EXPORT t_atom_long jpatcher_loadbangfun(t_jbox* b, t_atom_long phase);
/* The next patcher of the loadbang queue (messages "getnextloadbang", "setnextloadbang"). */
KIV_EXPORT void jpatcher_getnextloadbang(t_jpatcher* p, t_jpatcher** next);
KIV_EXPORT void jpatcher_setnextloadbang(t_jpatcher* p, t_jpatcher* next);
/* The parameter step of a tree's pass; its first step alone ("loadbang_parameter"). */
KIV_EXPORT void jpatcher_loadbang_parameter(t_jpatcher* p);
/* The parameter hub serving the patcher (message "gethub"), made when create is set; null
   when there is none. */
KIV_EXPORT object* jpatcher_gethub(t_jpatcher* p, t_atom_long create);
/* Before the patcher is freed: the top patcher's hub turns the parameters of its boxes bogus
   (message "preparetofree"). */
KIV_EXPORT void jpatcher_preparetofree(t_jpatcher* p);
KIV_EXPORT t_atom_long jpatcher_loadbang_parameter_prepare(t_jpatcher* p);
/* 1 when a loading event of this thread concerns the patcher's top patcher. */
KIV_EXPORT t_atom_long jpatcher_in_toplevel_load(t_jpatcher* p);
/* "closebang" to the objects of the patcher's own boxes (message "closebang"). */
KIV_EXPORT void jpatcher_closebang(t_jpatcher* p);
KIV_EXPORT t_atom_long jpatcher_closebangfun(void* unused, object* o);
/* Savebang steps: "savebang" to one object that answers it; to the objects of one patcher's
   boxes. Walk a tree with jpatcher_traverse_flags and JPATCHER_TRAVERSE_POSTORDER. 0. */
KIV_EXPORT t_atom_long jpatcher_savebang_iterfn(void* unused, void* o);
KIV_EXPORT t_atom_long jpatcher_savebang_traversefn(t_jpatcher* p, void* unused);

/* Suspension: the new count. The first suspension empties the queue; the resume that
   reaches 0 runs it. */
KIV_EXPORT long loadbang_suspend(void);
KIV_EXPORT long loadbang_resume(void);
KIV_EXPORT long loadbang_suspended(void);

/* The queue of patchers waiting for their tree pass; the newest runs first. */
KIV_EXPORT void loadbang_queueobject(t_jpatcher* p);
KIV_EXPORT void loadbang_clearqueue(void);
KIV_EXPORT void loadbang_deleteobject(t_jpatcher* p);
KIV_EXPORT void loadbang_dequeue(void);
/* The tree pass: the parameter step, then "loadbang" to every patcher, deepest first. With
   Command and Shift held (and the option below clear) loadbang boxes stay silent. */
KIV_EXPORT void loadbang_patcher(t_jpatcher* p);
/* Non-zero during a pass inhibited by the keys; loadbang boxes then send nothing. */
KIV_EXPORT char loadbang_disabled(void);
KIV_EXPORT void noloadbangdisable_set(char flag);
KIV_EXPORT char noloadbangdisable_get(void);

KIV_END_C

#endif
