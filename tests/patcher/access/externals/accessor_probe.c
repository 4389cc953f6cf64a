/* A plain-C external that reaches boxes and patchers only through the program's exported
   accessors. */
#include "kiv/jaccess.h"

/* Gives the box the rectangle, reads it back through the patching rectangle and reports
   the grid and the file version: 0 when everything answered as expected. */
KIV_EXPORT long accessor_probe(object* patcher, object* box);
long accessor_probe(object* patcher, object* box)
{
    t_rect r = {5, 6, 70, 20};
    t_rect back = {0, 0, 0, 0};
    double gx = 0;
    if (jbox_set_rect(box, &r) != 0)
        return 1;
    if (jbox_get_patching_rect(box, &back) != 0 || back.x != 5 || back.width != 70)
        return 2;
    if (jpatcher_get_gridsize(patcher, &gx, 0) != 0 || gx <= 0)
        return 3;
    if (jpatcher_get_currentfileversion() != 1)
        return 4;
    if (jbox_get_patcher(box) != patcher)
        return 5;
    return 0;
}
