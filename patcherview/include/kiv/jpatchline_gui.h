/* What the view layer adds to patch cords: painters by type, the cord's path and bounds,
   hit tests, completing a connection with its wiggle and the curved-cords setting. */
#ifndef KIV_JPATCHLINE_GUI_H
#define KIV_JPATCHLINE_GUI_H

#include "kiv/export.h"
#include "kiv/jgraphics.h"
#include "kiv/jpatchline.h"

KIV_BEGIN_C

/* A painter: cord, patcher view, highlighted, hover. */
typedef void (*t_jpatchline_paintfn)(t_jpatchline* x, object* view, t_atom_long highlighted, t_atom_long hover);

/* Adds the cord class's view methods, attributes and built-in painters (once). */
KIV_EXPORT void jpatchline_register_gui(void);
/* Registers the painter for the type, replacing any that was there. */
KIV_EXPORT void jpatchline_addpaintmethod(symbol* type, t_jpatchline_paintfn paint, double a, double b);
KIV_EXPORT void jpatchline_initpaintmethod(t_jpatchline* x);
KIV_EXPORT void jpatchline_paint(t_jpatchline* x, object* view, t_atom_long highlighted, t_atom_long hover);
/* The type whose painter the cord uses, or null (message cord). */
KIV_EXPORT symbol* jpatchline_getpainttype(t_jpatchline* x);
KIV_EXPORT symbol* jpatchline_gettype(t_jpatchline* x);
KIV_EXPORT t_atom_long jpatchline_istype(t_jpatchline* x, symbol* type);
KIV_EXPORT t_atom_long jpatchline_issignaltype(t_jpatchline* x);
KIV_EXPORT t_atom_long jpatchline_ismultichannelsignal(t_jpatchline* x);
/* The dash pattern of a signal cord at the probe phase (0 to 31): the count, at most 32. */
KIV_EXPORT int jpatchline_signaldashes(t_atom_long phase, double* dashes);
KIV_EXPORT void jpatchline_setprobephase(t_jpatchline* x, t_atom_long phase);

/* The cached path and outline path (built when absent; null when none can be). */
KIV_EXPORT t_jpath* jpatchline_getpath(t_jpatchline* x);
KIV_EXPORT t_jpath* jpatchline_getstrokedpath(t_jpatchline* x);
KIV_EXPORT void jpatchline_updatepath(t_jpatchline* x);
KIV_EXPORT void jpatchline_getbounds(t_jpatchline* x, t_rect* r);
/* The curve factor and curved flag the cached path was built with. */
KIV_EXPORT double jpatchline_getpathfactor(t_jpatchline* x);
/* Appends one curved segment to g's path. */
KIV_EXPORT void jpatchline_curveto(t_jgraphics* g, double factor, double progress, double offset, double x1,
                                   double y1, double x2, double y2);

/* Hit tests: typed lists (x y w h) and (segment dx dy [free]) with a result. */
KIV_EXPORT t_kiv_err jpatchline_hittest(t_jpatchline* x, symbol* s, t_atom_long ac, atom* av, atom* rv);
KIV_EXPORT t_kiv_err jpatchline_movesegment(t_jpatchline* x, symbol* s, t_atom_long ac, atom* av, atom* rv);
KIV_EXPORT t_atom_long jpatchline_lineintersectsrect(t_pt a, t_pt b, t_rect r);

/* Plugs the cord in onto the box (source when the cord has none, else destination). */
KIV_EXPORT t_kiv_err jpatchline_completeconnection(t_jpatchline* x, object* box, t_atom_long index);
KIV_EXPORT void jpatchline_free_animated(t_jpatchline* x, double ms);
KIV_EXPORT void jpatchline_animate(t_jpatchline* x, double* position, t_atom_long done, double value);
KIV_EXPORT void jpatchline_cancelanimations(t_jpatchline* x);
/* The share of a completed connection's animation spent moving the loose end (0 without one). */
KIV_EXPORT double jpatchline_animationsplit(t_jpatchline* x);
/* The wiggle time of completed connections in milliseconds (default 0). */
KIV_EXPORT void jpatchline_setwiggletime(t_atom_long ms);

/* The curved-cords setting. Setting it animates every cord unless in the start-up context;
   the duration it chose is answered (0 when it did not animate). */
KIV_EXPORT t_atom_long jpatchline_getcurved(void);
KIV_EXPORT double jpatchline_setcurved(t_atom_long ac, atom* av, t_atom_long shift);
/* Running state of the global cord animation: progress 0 to 1, -1 when idle. */
KIV_EXPORT double jpatchline_curvedprogress(void);

KIV_END_C

#endif
