/* The record a multitouch box object gets with "mt_mousedown" and its kin: one pointer event at
   a box-relative canvas point. 80 bytes in native byte order; the reserved bytes are unset. */
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef enum _pointerkind {
    POINTERKIND_MOUSE = 1,
    POINTERKIND_TOUCH = 2,
    POINTERKIND_OTHER = 3 /* a pen or anything else */
} t_pointerkind;

typedef struct _pointerevent {
    int32_t kind;
    int32_t reserved1;
    int64_t index; /* the input source's index */
    double x;
    double y;
    int32_t modifiers; /* kernel modifier bits */
    int32_t reserved2;
    double pressure;
    double orientation;
    double rotation;
    double tiltx;
    double tilty;
} t_pointerevent;

#ifdef __cplusplus
static_assert(sizeof(t_pointerevent) == 80, "pointer event layout");
static_assert(offsetof(t_pointerevent, modifiers) == 32 && offsetof(t_pointerevent, tilty) == 72,
              "pointer event layout");
#endif
