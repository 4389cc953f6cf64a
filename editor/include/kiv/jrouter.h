/* Routing a patch cord around the boxes of its patcher. Main thread only. */
#ifndef KIV_JROUTER_H
#define KIV_JROUTER_H

#include "kiv/export.h"
#include "kiv/jpatchline.h"

KIV_BEGIN_C

/* Replaces the cord's midpoints by the corners of a path on cells of 3 pixels that avoids the
   other boxes (a 1,500 ms search); lines the cord up when none is found. 0, or -1. */
KIV_EXPORT t_kiv_err jpatchline_route(t_jpatchline* l);
/* Gives the cord class its "route" method and the router's cost methods. */
KIV_EXPORT t_kiv_err jpatchline_router_init(void);

KIV_END_C

#endif
