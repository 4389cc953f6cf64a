/* Geometric questions the editor asks while the user drags, connects and navigates: snapping
   to box edges and straight cords, the box nearest a point, the next box in an arrow
   direction, the cord under a point, and filters that narrow a list of boxes in place
   (keeping the order of the boxes kept). Rectangles are the view's ("presentation_rect" in
   presentation, else "patching_rect"). Nothing here records undo. Main thread only. */
#ifndef KIV_JSNAPPING_H
#define KIV_JSNAPPING_H

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

struct _jpatchline;

/* Edge kinds of jpatcher_snappointtoobject. */
enum {
    SNAP_LEFT = 1,
    SNAP_TOP = 2,
    SNAP_RIGHT = 3,
    SNAP_BOTTOM = 4,
    SNAP_MIDDLE = 5, /* vertical centre */
    SNAP_CENTER = 6  /* horizontal centre */
};

/* Directions of jpatcher_findnextbox. */
enum { FINDNEXT_UP = 1, FINDNEXT_DOWN = 2, FINDNEXT_LEFT = 3, FINDNEXT_RIGHT = 4 };

/* The box (among count boxes; none: all boxes of the patcher, less the excluded ones, those
   visible in the view) whose edge of that kind lies within distance of the point, inclusive,
   nearest the point; x or y moves onto that edge. Null when none. */
KIV_EXPORT t_jbox* jpatcher_snappointtoobject(t_jpatcher* p, object* view, double* x, double* y, t_atom_long count,
                                              atom* boxes, double distance, t_atom_long excludedcount,
                                              atom* excluded, t_atom_long kind);
/* The front-most box containing the point, else the nearest box (the first of equals). */
KIV_EXPORT t_kiv_err jpatcher_nearestbox(t_jpatcher* p, object* view, t_atom_long count, atom* boxes,
                                         t_jbox** result, double x, double y);
/* The straight cord on which the box could sit so that the cord runs vertically; *connector
   is -1 when none qualifies. Mode 3 skips connector 0, mode 1 the box's last inlet or outlet,
   unless ignoremode is set. */
KIV_EXPORT t_kiv_err jpatcher_snapobjecttoconnection(t_jpatcher* p, t_jbox* box, t_atom_long excludedcount,
                                                     atom* excluded, t_atom_long mode, char ignoremode,
                                                     double distance, t_atom_long* connector, double* boxx,
                                                     double* boxy, char* isdestination, double* otherx,
                                                     double* othery);
/* The next box up, down, left or right of the box (count 0: all boxes); overlapping candidates
   win over the others. Null and -1 for another direction. */
KIV_EXPORT t_kiv_err jpatcher_findnextbox(t_jpatcher* p, object* view, t_jbox* from, t_atom_long direction,
                                          t_atom_long count, atom* boxes, t_jbox** result);
/* The first cord whose "hittest" answers 0 or more for the 5 x 5 square around the point,
   with that answer as the segment; null when none. */
KIV_EXPORT t_kiv_err jpatcher_hittest_line(t_jpatcher* p, object* view, struct _jpatchline** result,
                                           t_atom_long* segment, double x, double y);

/* Filters: *count boxes in, the kept ones out. */
KIV_EXPORT t_kiv_err jpatcher_rectintersectsboxrect(t_jpatcher* p, t_rect* r, symbol* which, t_atom_long* count,
                                                    atom* boxes);
KIV_EXPORT t_kiv_err jpatcher_outletcanconnect(t_jpatcher* p, t_jbox* box, t_atom_long outlet, t_atom_long* count,
                                               atom* boxes);
KIV_EXPORT t_kiv_err jpatcher_inletcanconnect(t_jpatcher* p, t_jbox* box, t_atom_long inlet, t_atom_long* count,
                                              atom* boxes);
/* By the box's top (usetop) or bottom edge: above keeps edges < y, else edges >= y. */
KIV_EXPORT t_kiv_err jpatcher_boxverticalposition(t_jpatcher* p, char above, char usetop, t_atom_long* count,
                                                  atom* boxes, double y);
/* Boxes with a connector compatible with the box's outlet (inlet) of that index whose centre
   lies on the reference point's side of both lines; the ten doubles are the reference point,
   then two points of each line. */
KIV_EXPORT t_kiv_err jpatcher_hasconnectableinletbetweenlines(t_jpatcher* p, object* view, t_jbox* box,
                                                              t_atom_long index, t_atom_long* count, atom* boxes,
                                                              const double* points);
KIV_EXPORT t_kiv_err jpatcher_hasconnectableoutletbetweenlines(t_jpatcher* p, object* view, t_jbox* box,
                                                               t_atom_long index, t_atom_long* count, atom* boxes,
                                                               const double* points);
/* Operator 0: equal values; -1: smaller; 1: greater or equal (and, as for -1, values of
   another count or type). negate turns the test round. */
KIV_EXPORT t_kiv_err jpatcher_queryattr(t_jpatcher* p, symbol* attr, t_atom_long op, t_atom_long negate,
                                        t_atom_long valuecount, atom* values, t_atom_long* count, atom* boxes);
KIV_EXPORT t_kiv_err jpatcher_understands(t_jpatcher* p, symbol* selector, t_atom_long* count, atom* boxes);
/* Rewrites the list in stacking order, front first or back first. */
KIV_EXPORT t_kiv_err jpatcher_sortboxes_byzorder(t_jpatcher* p, t_atom_long frontfirst, t_atom_long count,
                                                 atom* boxes);

/* The background colour of a patcher shown inside its box (the box shows its view): by the
   box's "bgmode", 1 keeps it, 2 takes the box's "bgcolor", 0 makes it transparent. Unchanged
   for a patcher not shown in a box. */
KIV_EXPORT t_kiv_err jpatcher_bgcolor_override(t_jpatcher* p, t_jrgba* colour);

KIV_END_C

#endif
