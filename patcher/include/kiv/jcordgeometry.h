/* Cord geometry: the midpoints a cord runs through, their snapping and straightening, and the
   right-angled line-up; cords made by code and the nearest inlet or outlet to a point. */
#ifndef KIV_JCORDGEOMETRY_H
#define KIV_JCORDGEOMETRY_H

#include "kiv/export.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

struct _dictionary;
typedef struct _jpatchline t_jpatchline;

/* Midpoints. The storage block is the cord's `midpoints`: count, capacity, then capacity
   points (x, y) in patching coordinates. */
KIV_EXPORT t_kiv_err jpatchline_getstartpoint(t_jpatchline* x, double* px, double* py);
KIV_EXPORT t_kiv_err jpatchline_getendpoint(t_jpatchline* x, double* px, double* py);
/* -4 when the storage cannot grow. */
KIV_EXPORT t_kiv_err jpatchline_insertsegment(t_jpatchline* x, t_atom_long index, double px, double py);
KIV_EXPORT t_kiv_err jpatchline_removesegment(t_jpatchline* x, t_atom_long index);
KIV_EXPORT t_kiv_err jpatchline_setmidpoint(t_jpatchline* x, t_atom_long index, double px, double py);
KIV_EXPORT t_kiv_err jpatchline_offsetmidpoints(t_jpatchline* x, double dx, double dy);
KIV_EXPORT t_kiv_err jpatchline_straighten(t_jpatchline* x, symbol* s, t_atom_long argc, atom* argv, atom* rv);
KIV_EXPORT void jpatchline_lineup(t_jpatchline* x);
/* The `midpoints` setter: x y pairs. */
KIV_EXPORT t_kiv_err jpatchline_settrail(t_jpatchline* x, void* attr, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatchline_alloctrail(t_jpatchline* x, t_atom_long capacity);
KIV_EXPORT t_kiv_err jpatchline_dosetmidpoint(t_jpatchline* x, t_atom_long index, double px, double py);
KIV_EXPORT void jpatchline_straightenends(t_jpatchline* x);
KIV_EXPORT void jpatchline_dostraighten(t_jpatchline* x, t_atom_long announce);
KIV_EXPORT void jpatchline_freepath(t_jpatchline* x);
/* What the view layer keeps on a cord (cached paths, scratch context, painter state) is freed
   through this: with all 0 only the cached paths (on every geometric change), with all 1
   everything (when the cord is freed). */
typedef void (*t_jpatchline_viewfree)(t_jpatchline* x, t_atom_long all);
KIV_EXPORT void jpatchline_setviewfree(t_jpatchline_viewfree fn);
KIV_EXPORT void jpatchline_notifychanged(t_jpatchline* x);

/* Cords made by code. Null (-1) for a null box, a cord with the same ends, or a failure. */
KIV_EXPORT t_jpatchline* jpatcher_doconnectobj(t_jpatcher* p, t_jbox* b1, t_atom_long outlet, t_jbox* b2,
                                               t_atom_long inlet);
/* A colour number c > 0 gives the cord box palette colour c - 1; hidden hides it. */
KIV_EXPORT t_kiv_err jpatcher_connectobj(t_jpatcher* p, t_jbox* b1, t_atom_long outlet, t_jbox* b2,
                                         t_atom_long inlet, t_atom_long ignored, short colour, short hidden);
KIV_EXPORT t_kiv_err jpatcher_connectobj_withlineformat(t_jpatcher* p, t_jbox* b1, t_atom_long outlet, t_jbox* b2,
                                                        t_atom_long inlet, struct _dictionary* format);

/* Per-cord steps over a patcher's cord list. */
/* 1 when the cord's ends are the four atoms: source box, outlet, destination box, inlet. */
KIV_EXPORT t_atom_long jpatcher_findline(t_jpatchline* x, atom* ends);
/* Frees the cord when it is plugged into the outlet or inlet the atom holds. 0. */
KIV_EXPORT t_atom_long jpatcher_freelineifattached(t_jpatchline* x, void* ignored1, void* ignored2, atom* port);
typedef struct _jpatcher_linefunc {
    void (*fn)(t_jpatchline* x, void* arg1, void* arg2, void* arg3);
    void* arg1;
    void* arg2;
    void* arg3;
} t_jpatcher_linefunc;
KIV_EXPORT t_atom_long jpatcher_applyfunc(t_jpatchline* x, t_jpatcher_linefunc* f);

/* The inlet or outlet of the candidate boxes (object atoms) nearest to (px, py), as the view
   shows them; with a reference box only ports that can connect to its port refindex. Out kind
   0 outlet, 1 inlet; the out box stays null and the index -1 when none. -1 for a null patcher
   or atom list. */
KIV_EXPORT t_kiv_err jpatcher_nearestconnectableio(t_jpatcher* p, object* view, t_jbox* ref, t_atom_long refindex,
                                                   t_atom_long outlets, t_atom_long inlets, double px, double py,
                                                   t_atom_long count, atom* boxes, t_jbox** outbox,
                                                   t_atom_long* outindex, t_atom_long* outkind);
KIV_EXPORT t_kiv_err jpatcher_nearestinlet(t_jpatcher* p, object* view, t_atom_long count, atom* boxes,
                                           t_jbox** outbox, t_atom_long* outindex, double px, double py);
KIV_EXPORT t_kiv_err jpatcher_nearestoutlet(t_jpatcher* p, object* view, t_atom_long count, atom* boxes,
                                            t_jbox** outbox, t_atom_long* outindex, double px, double py);

KIV_END_C

#endif
