/* Box groups: boxes of a patcher selected, moved and framed as one, kept in a list per patcher
   and saved under "boxgroups". Main thread only. */
#ifndef KIV_JBOXGROUP_H
#define KIV_JBOXGROUP_H

#include "kiv/jpatcher.h"
#include "kiv/linklist.h"

KIV_BEGIN_C

typedef struct _jboxgroup t_jboxgroup;

/* Registers the class "jboxgroup" in "nobox" once. */
KIV_EXPORT void jboxgroup_initclass(void);

/* A group of the boxes (null boxes skipped), in no patcher's list yet. */
KIV_EXPORT t_jboxgroup* jboxgroup_new(symbol* s, t_atom_long count, atom* boxes);
/* A group appended to the patcher's list; shown and selected in the view when one is given.
   Null without patcher or boxes. */
KIV_EXPORT t_jboxgroup* jboxgroup_newforpatcherview(object* view, t_jpatcher* patcher, t_atom_long count,
                                                    atom* boxes);
KIV_EXPORT t_atom_long jboxgroup_getindex(t_jboxgroup* g);
/* The group's boxes in a new array the caller frees; 0 and none without boxes. */
KIV_EXPORT t_kiv_err jboxgroup_getboxes(t_jboxgroup* g, t_atom_long* count, atom** boxes);

KIV_EXPORT t_atom_long jboxgroup_boxisgrouped(object* box);
/* 0 with the boxes of the box's group (a new array when both outputs are given); -1 when the
   box is in no group. */
KIV_EXPORT t_kiv_err jboxgroup_boxes_forbox(object* box, t_atom_long* count, atom** boxes);
/* The patcher's groups (front to back); the list is the patcher's, null without groups. */
KIV_EXPORT t_linklist* jboxgroup_patchergroups(t_jpatcher* p);

KIV_EXPORT void jboxgroup_appendtodictionary(t_jpatcher* p, struct _dictionary* d);
/* Makes the groups of "boxgroups" (dictionaries with "boxes", or plain arrays of ids), with ids
   renamed by the patcher's id changes; a group needs two boxes that exist. */
KIV_EXPORT void jboxgroup_restorefromdictionary(t_jpatcher* p, struct _dictionary* d);
KIV_EXPORT void jboxgroup_attach_patcherview(object* view);

/* The log of groups made between begin and end. */
KIV_EXPORT void jboxgroup_beginlognewgroups(void);
KIV_EXPORT t_atom_long jboxgroup_loggedgroupscount(void);
KIV_EXPORT t_kiv_err jboxgroup_boxes_forloggedgroup(t_atom_long i, t_atom_long* count, atom** boxes);
KIV_EXPORT void jboxgroup_endlognewgroups(void);

/* The view's group operations (also its methods of the same names without "patcherview_"). */
KIV_EXPORT t_kiv_err patcherview_creategroup_withboxes(object* view, t_atom_long count, atom* boxes);
/* Number of groups the removal of the boxes leaves with fewer than two boxes; appended to
   *doomed (made on first use, not owning) when given. */
KIV_EXPORT t_atom_long patcherview_removalwoulddeletegroup(object* view, t_atom_long count, atom* boxes,
                                                           t_linklist** doomed);
KIV_EXPORT t_kiv_err patcherview_removefromgroup_withboxes(object* view, t_atom_long count, atom* boxes,
                                                           t_atom_long* outcount, atom** outboxes);
KIV_EXPORT t_kiv_err patcherview_appendtogroup_withboxes(object* view, t_atom_long count, atom* boxes,
                                                         t_atom_long* outcount, atom** outboxes);
/* Writes the groups whose boxes are all among the given ones. */
KIV_EXPORT void patcherview_appendgroupstodictionary(object* view, struct _dictionary* d, t_atom_long count,
                                                     atom* boxes);

KIV_END_C

#endif
