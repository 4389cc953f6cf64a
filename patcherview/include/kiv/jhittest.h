/* Hit testing of boxes in a patcher view, and grid snapping of canvas points. Coordinates are
   canvas coordinates (unzoomed patcher units). Main thread only. */
#ifndef KIV_JHITTEST_H
#define KIV_JHITTEST_H

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

/* What lies under a point. The functions below produce only None, Content, Inlet, Outlet and
   Frame; Sizing comes from the sizing handle, Line and LineLocked from the canvas. */
typedef enum _HitTestResult {
    HitTestNone = 0,
    HitTestContent = 1,   /* the click belongs to the object */
    HitTestInlet = 2,     /* index: the inlet */
    HitTestOutlet = 3,    /* index: the outlet */
    HitTestSizing = 4,
    HitTestLine = 5,
    HitTestLineLocked = 6,
    HitTestFrame = 7      /* select, move or drag the box */
} t_hittestresult;

/* One box. Only the Option bit (8) of the modifiers is read: it inverts cord priority. result
   and index may be null; index is written only for inlets, outlets and hits passed up from a
   contained view. A null view tests the box as unlocked, in patching mode, without autolock. */
KIV_EXPORT void jbox_hittest(t_jbox* box, object* view, t_atom_long modifiers, t_hittestresult* result,
                             t_atom_long* index, double x, double y);
/* The boxes of the view, topmost first, skipping hidden boxes, boxes that ignore clicks, locked
   background boxes and (in presentation) boxes not presented. -1 for a null patcher or view
   (outputs untouched); else the outputs are cleared first and the box list's result returned. */
KIV_EXPORT t_kiv_err jpatcher_hittest(t_jpatcher* p, object* view, t_hittestresult* result, t_jbox** box,
                                      t_atom_long* index, double x, double y);
/* A box-relative point inside a box that shows a contained view, resolved in that view (the
   box's contained-view record answers "findcontainedview" with the view it shows for the outer
   view; nested views to a depth of 32). Outputs as jpatcher_hittest, cleared first. */
KIV_EXPORT t_kiv_err jboxview_hittest(t_jbox* box, object* view, t_hittestresult* result, t_jbox** hitbox,
                                      t_atom_long* index, double x, double y);
/* Rounds each given coordinate to the nearest multiple of the patcher's grid size on its axis,
   halves away from zero; a grid size of 0 or less leaves it. */
KIV_EXPORT void jpatcher_snappointtogrid(t_jpatcher* p, double* x, double* y);

/* The "Prioritize Patch Cords" preference: inlet and outlet zones stop at the box's edge. */
KIV_EXPORT void jbox_hittest_setprioritizepatchlines(t_atom_long on);
KIV_EXPORT t_atom_long jbox_hittest_getprioritizepatchlines(void);

/* Whether the view's selection holds the box. */
KIV_EXPORT t_atom_long jbox_is_selected_in_view(object* box, object* view);

KIV_END_C

#endif
