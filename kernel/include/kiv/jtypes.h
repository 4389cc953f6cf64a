/* Colours, rectangles, points and sizes as the layers hand them to externals. */
#ifndef KIV_JTYPES_H
#define KIV_JTYPES_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Red, green, blue and alpha, each 0.0 to 1.0. */
typedef struct _jrgba {
    double red;
    double green;
    double blue;
    double alpha;
} t_jrgba;

typedef struct _rect {
    double x;
    double y;
    double width;
    double height;
} t_rect;

/* A point; a size uses the same two doubles as width and height. */
typedef struct _pt {
    double x;
    double y;
} t_pt;

typedef t_pt t_size;

KIV_END_C

#endif
