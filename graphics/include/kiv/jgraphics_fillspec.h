/* Fillspec: the structured form of a fill dictionary (a solid colour or a linear
   gradient), shared with externals through the drawing and colour functions. */
#ifndef KIV_JGRAPHICS_FILLSPEC_H
#define KIV_JGRAPHICS_FILLSPEC_H

#include "kiv/jgraphics_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Members keep this order and their natural alignment: externals read them. */
typedef struct _fillspec {
    char type;            /* 0 solid colour, 1 gradient */
    char pointsgiven;     /* 1 when pt1 and pt2 were given, 0 when derived from the angle */
    double pt1_x;         /* start and end point in box-relative units (0 to 1) */
    double pt1_y;
    double pt2_x;
    double pt2_y;
    double angle;         /* degrees */
    double proportion;    /* where the mid colour of the gradient lies */
    t_jrgba color1;
    t_jrgba color2;
    t_jrgba color;
    double autogradient;  /* non-zero: the end colour is color1's red, green and blue times this */
} t_fillspec;

#ifdef __cplusplus
}
#endif

#endif
