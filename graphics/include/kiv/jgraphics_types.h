#pragma once
// Value types of the drawing layer: the colours, points, sizes and rectangles every layer
// shares, and the affine matrix.

#include "kiv/jtypes.h"

KIV_BEGIN_C

// An affine transform: x' = xx*x + xy*y + x0, y' = yx*x + yy*y + y0.
typedef struct _jmatrix {
    double xx;
    double yx;
    double xy;
    double yy;
    double x0;
    double y0;
} t_jmatrix;

KIV_END_C
