/* The patcher's views: making, finding, showing and addressing them, the patcher as a client
   of its views (selection tinges), and whole-patcher scaling. Views are "patcherview" objects
   of the "nobox" namespace, made by the editor; the patcher only holds and messages them. */
#ifndef KIV_JVIEWS_H
#define KIV_JVIEWS_H

#include "kiv/jpatcher.h"

KIV_BEGIN_C

enum {
    JPATCHER_GETVIEW_VISIBLE = 1,  /* only a visible view */
    JPATCHER_GETVIEW_FRAME = 2,    /* only a view with a frame component */
    JPATCHER_GETVIEW_PARENT = 4    /* ask the parent patcher when none is found */
};

/* Shows the patcher (making a window view when none owns a window); the first view. */
KIV_EXPORT object* jpatcher_vis(t_jpatcher* p);
KIV_EXPORT object* jpatcher_vis_imp(t_jpatcher* p, t_atom_long check);
KIV_EXPORT void jpatcher_front(t_jpatcher* p);
KIV_EXPORT void jpatcher_frontnocheck(t_jpatcher* p);
KIV_EXPORT void jpatcher_ownervis(t_jpatcher* p, object* owner);
KIV_EXPORT object* jpatcher_makeview(t_jpatcher* p, object* owner);
KIV_EXPORT object* jpatcher_getboxview(t_jpatcher* p);

KIV_EXPORT object* jpatcher_getview(t_jpatcher* p, t_atom_long flags);
KIV_EXPORT t_atom_long jpatcher_canbevisible(t_jpatcher* p);
KIV_EXPORT object* jpatcher_getfirstview(t_jpatcher* p);
KIV_EXPORT object* jpatcher_getnthview(t_jpatcher* p, t_atom_long index);
KIV_EXPORT void jpatcher_linkview(t_jpatcher* p, object* view);
KIV_EXPORT void jpatcher_unlinkview(t_jpatcher* p, object* view);

/* "view" [index] selector atoms: to that view or to every view; without a selector *rv
   receives the number of views. 0, or -1 for a bad index. */
KIV_EXPORT t_kiv_err jpatcher_view(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv, atom* rv);

/* The patcher as a client: its own attribute changes and its views' drags and selections. */
KIV_EXPORT t_kiv_err jpatcher_notify(t_jpatcher* p, symbol* sendername, symbol* msg, void* sender, void* data);

KIV_EXPORT void jpatcher_setprogress(t_jpatcher* p, double value);

/* Scales every box's rectangles / font sizes to the factor (1 to 10) relative to now. */
KIV_EXPORT void jpatcher_scale(t_jpatcher* p, double factor);
KIV_EXPORT void jpatcher_scalefonts(t_jpatcher* p, double factor);

KIV_EXPORT void jpatcher_set_dontshowsubpatcher(t_atom_long flag);
KIV_EXPORT t_atom_long jpatcher_get_dontshowsubpatcher(void);

KIV_END_C

#endif
