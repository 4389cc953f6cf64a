#pragma once
// Plain value types shared by the drawing layer and its users: colours, points, sizes,
// rectangles and affine matrices, all in double precision.

#ifdef __cplusplus
extern "C" {
#endif

// A colour with components from 0 to 1.
typedef struct _jrgba {
  double red;
  double green;
  double blue;
  double alpha;
} t_jrgba;

typedef struct _pt {
  double x;
  double y;
} t_pt;

typedef struct _size {
  double width;
  double height;
} t_size;

typedef struct _rect {
  double x;
  double y;
  double width;
  double height;
} t_rect;

// An affine transform: x' = xx*x + xy*y + x0, y' = yx*x + yy*y + y0.
typedef struct _jmatrix {
  double xx;
  double yx;
  double xy;
  double yy;
  double x0;
  double y0;
} t_jmatrix;

#ifdef __cplusplus
}
#endif
