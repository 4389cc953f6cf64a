/* Routing a patch cord around the boxes of its patcher. Main thread only. */
#ifndef KIV_JROUTER_H
#define KIV_JROUTER_H

#include "kiv/export.h"
#include "kiv/jpatchline.h"

KIV_BEGIN_C

/* Replaces the cord's midpoints by the corners of a path on cells of 3 units that leaves the
   outlet downward, avoids the other boxes and enters the inlet from above (a 1,500 ms search);
   lines the cord up when none is found. 0 when a route was applied (or the path was empty),
   else the finder's failure code. */
KIV_EXPORT t_kiv_err jpatchline_route(t_jpatchline* l);
/* Sets the search's time limit in milliseconds for later routes (1500 at start); returns the
   previous one. */
KIV_EXPORT t_atom_long jpatchline_route_settimelimit(t_atom_long ms);
/* Gives the cord class its "route" method and the router's cost methods. */
KIV_EXPORT t_kiv_err jpatchline_router_init(void);

KIV_END_C

#endif
