/* The drawing interface: contexts, image surfaces, patterns, matrices and paths.

   A context (t_jgraphics) keeps a current path in base coordinates: every point a caller passes
   is in user coordinates and goes through the user transform as it is added. The base
   transform, fixed at creation, maps base coordinates to the pixels of the target. Angles are
   radians from the positive x axis towards the positive y axis. Transforms are kept in single
   precision. Contexts, surfaces, patterns and paths are reference counted or owned as stated. */
#ifndef KIV_JGRAPHICS_H
#define KIV_JGRAPHICS_H

#include <stdint.h>

#include "kiv/export.h"
#include "kiv/jgraphics_fillspec.h"
#include "kiv/jgraphics_types.h"

KIV_BEGIN_C

typedef struct _jgraphics t_jgraphics;
typedef struct _jsurface t_jsurface;
typedef struct _jpattern t_jpattern;
typedef struct _jpath t_jpath;

/* Six doubles a, b, c, d, e, f mapping (x, y) to (a·x + c·y + e, b·x + d·y + f). */
typedef t_jmatrix t_jgraphics_matrix;

/* Pixel formats of image surfaces; any other value is taken as A8. */
typedef enum _jgraphics_format {
    JGRAPHICS_FORMAT_ARGB32 = 0,
    JGRAPHICS_FORMAT_RGB24 = 1,
    JGRAPHICS_FORMAT_A8 = 2
} t_jgraphics_format;

typedef enum _jgraphics_line_cap {
    JGRAPHICS_LINE_CAP_BUTT = 0,
    JGRAPHICS_LINE_CAP_ROUND = 1,
    JGRAPHICS_LINE_CAP_SQUARE = 2
} t_jgraphics_line_cap;

typedef enum _jgraphics_line_join {
    JGRAPHICS_LINE_JOIN_MITER = 0,
    JGRAPHICS_LINE_JOIN_ROUND = 1,
    JGRAPHICS_LINE_JOIN_BEVEL = 2
} t_jgraphics_line_join;

typedef enum _jgraphics_fill_rule {
    JGRAPHICS_FILL_RULE_WINDING = 0,
    JGRAPHICS_FILL_RULE_EVEN_ODD = 1
} t_jgraphics_fill_rule;

typedef enum _jgraphics_pattern_type {
    JGRAPHICS_PATTERN_TYPE_SOLID = 0,
    JGRAPHICS_PATTERN_TYPE_SURFACE = 1,
    JGRAPHICS_PATTERN_TYPE_LINEAR = 2,
    JGRAPHICS_PATTERN_TYPE_RADIAL = 3
} t_jgraphics_pattern_type;

typedef enum _jgraphics_extend {
    JGRAPHICS_EXTEND_NONE = 0,
    JGRAPHICS_EXTEND_REPEAT = 1,
    JGRAPHICS_EXTEND_REFLECT = 2,
    JGRAPHICS_EXTEND_PAD = 3
} t_jgraphics_extend;

/* ---- Contexts ---------------------------------------------------------------------------- */

/* A context on the surface with the identity base transform. With no surface, on a 1 by 1
   ARGB surface of its own. One reference for the caller. */
KIV_EXPORT t_jgraphics* jgraphics_create(t_jsurface* target);
/* As jgraphics_create, with the base transform scale(zoom, zoom). */
KIV_EXPORT t_jgraphics* jgraphics_create_zoomed(t_jsurface* target, double zoom);
KIV_EXPORT t_jgraphics* jgraphics_reference(t_jgraphics* g);
/* Drops one reference (null ignored); the last one deletes the context. */
KIV_EXPORT void jgraphics_destroy(t_jgraphics* g);
/* The surface the context was made on (no reference added). */
KIV_EXPORT t_jsurface* jgraphics_get_target(t_jgraphics* g);

/* The drawing state (transforms, source, stroke and fill settings, font) on a stack; the current
   path is not part of it. Restore with nothing saved does nothing. */
KIV_EXPORT void jgraphics_save(t_jgraphics* g);
KIV_EXPORT void jgraphics_restore(t_jgraphics* g);

/* The user transform: each operation acts first on user coordinates. */
KIV_EXPORT void jgraphics_translate(t_jgraphics* g, double tx, double ty);
KIV_EXPORT void jgraphics_rotate(t_jgraphics* g, double angle);
KIV_EXPORT void jgraphics_scale(t_jgraphics* g, double sx, double sy);
KIV_EXPORT void jgraphics_transform(t_jgraphics* g, const t_jgraphics_matrix* matrix);
KIV_EXPORT void jgraphics_set_matrix(t_jgraphics* g, const t_jgraphics_matrix* matrix);
KIV_EXPORT void jgraphics_get_matrix(t_jgraphics* g, t_jgraphics_matrix* matrix);
KIV_EXPORT void jgraphics_identity_matrix(t_jgraphics* g);
/* Map a point in place through the user transform, or back through its inverse. */
KIV_EXPORT void jgraphics_user_to_device(t_jgraphics* g, double* x, double* y);
KIV_EXPORT void jgraphics_device_to_user(t_jgraphics* g, double* x, double* y);

/* Sources. A colour goes through the colour transform (scale then offset per channel). */
KIV_EXPORT void jgraphics_set_source_rgba(t_jgraphics* g, double red, double green, double blue, double alpha);
KIV_EXPORT void jgraphics_set_source_rgb(t_jgraphics* g, double red, double green, double blue);
/* Nothing when either pointer is null. */
KIV_EXPORT void jgraphics_set_source_jrgba(t_jgraphics* g, const t_jrgba* rgba);
/* Takes a reference on the pattern (null: no source) and records the user transform with it. */
KIV_EXPORT void jgraphics_set_source(t_jgraphics* g, t_jpattern* source);
/* The surface's image with its top-left pixel at (x, y) in user coordinates, repeated around. */
KIV_EXPORT void jgraphics_set_source_surface(t_jgraphics* g, t_jsurface* surface, double x, double y);
/* The shared one-pixel checkerboard of black and white. */
KIV_EXPORT void jgraphics_set_source_shared(t_jgraphics* g);
/* Change the colour transform for later colour sources. */
KIV_EXPORT void jgraphics_scale_source_rgba(t_jgraphics* g, double redscale, double greenscale, double bluescale, double alphascale);
KIV_EXPORT void jgraphics_translate_source_rgba(t_jgraphics* g, double redoffset, double greenoffset, double blueoffset, double alphaoffset);

/* Stroke and fill settings, stored unchecked. */
KIV_EXPORT void jgraphics_set_line_width(t_jgraphics* g, double width);
KIV_EXPORT double jgraphics_get_line_width(t_jgraphics* g);
KIV_EXPORT void jgraphics_set_line_cap(t_jgraphics* g, t_jgraphics_line_cap cap);
KIV_EXPORT t_jgraphics_line_cap jgraphics_get_line_cap(t_jgraphics* g);
KIV_EXPORT void jgraphics_set_line_join(t_jgraphics* g, t_jgraphics_line_join join);
KIV_EXPORT t_jgraphics_line_join jgraphics_get_line_join(t_jgraphics* g);
KIV_EXPORT void jgraphics_set_fill_rule(t_jgraphics* g, t_jgraphics_fill_rule fill_rule);
KIV_EXPORT t_jgraphics_fill_rule jgraphics_get_fill_rule(t_jgraphics* g);
/* On and off lengths in user units; count 0 strokes solid. The offset is stored, not applied. */
KIV_EXPORT void jgraphics_set_dash(t_jgraphics* g, double* dashes, int numdashes, double offset);

/* Drawing with the source. Fill and stroke clear the current path; the _preserve forms keep
   it. Paint covers the whole clip region. */
KIV_EXPORT void jgraphics_fill(t_jgraphics* g);
KIV_EXPORT void jgraphics_fill_preserve(t_jgraphics* g);
KIV_EXPORT void jgraphics_fill_with_alpha(t_jgraphics* g, double alpha);
KIV_EXPORT void jgraphics_fill_preserve_with_alpha(t_jgraphics* g, double alpha);
KIV_EXPORT void jgraphics_stroke(t_jgraphics* g);
KIV_EXPORT void jgraphics_stroke_preserve(t_jgraphics* g);
KIV_EXPORT void jgraphics_stroke_with_alpha(t_jgraphics* g, double alpha);
KIV_EXPORT void jgraphics_stroke_preserve_with_alpha(t_jgraphics* g, double alpha);
KIV_EXPORT void jgraphics_paint(t_jgraphics* g);
KIV_EXPORT void jgraphics_paint_with_alpha(t_jgraphics* g, double alpha);
/* Reduces the clip to the whole-pixel rectangle (user coordinates); restore brings it back. */
KIV_EXPORT void jgraphics_clip(t_jgraphics* g, double x, double y, double width, double height);

/* Offscreen groups: push saves the state and sends drawing into a new transparent image; pop
   restores the state and hands back what was drawn. */
KIV_EXPORT void jgraphics_push_group(t_jgraphics* g);
/* A surface pattern on the group whose matrix is the user transform now current (one reference
   for the caller). */
KIV_EXPORT t_jpattern* jgraphics_pop_group(t_jgraphics* g);
KIV_EXPORT void jgraphics_pop_group_to_source(t_jgraphics* g);
/* The group's surface (one reference for the caller). */
KIV_EXPORT t_jsurface* jgraphics_pop_group_surface(t_jgraphics* g);
/* Where drawing goes now (no reference added). */
KIV_EXPORT t_jsurface* jgraphics_get_group_target(t_jgraphics* g);

/* Whole-pixel draws with the last colour set by jgraphics_set_source_rgba; they ignore the
   current path, the source pattern, the fill rule and the dashes. */
KIV_EXPORT void jgraphics_rectangle_fill_fast(t_jgraphics* g, double x, double y, double width, double height);
KIV_EXPORT void jgraphics_rectangle_draw_fast(t_jgraphics* g, double x, double y, double width, double height, double linewidth);
KIV_EXPORT void jgraphics_line_draw_fast(t_jgraphics* g, double x1, double y1, double x2, double y2, double linewidth);

/* Queries on the current path, in user coordinates. */
KIV_EXPORT int jgraphics_in_fill(t_jgraphics* g, double x, double y);
KIV_EXPORT int jgraphics_path_intersects_line(t_jgraphics* g, double x1, double y1, double x2, double y2);
/* The bounds of the flattened path; an empty path gives (1e9, 1e9) and (-1e9, -1e9), each
   mapped back to user coordinates. Null outputs are skipped. */
KIV_EXPORT void jgraphics_fill_extents(t_jgraphics* g, double* x1, double* y1, double* x2, double* y2);

/* Module set-up: the shared pattern and a quit task that releases it. */
KIV_EXPORT void jgraphics_init(void);
KIV_EXPORT long jgraphics_system_canantialiastexttotransparentbg(void);
/* Obsolete switches: they post that they are no longer supported, or do nothing. */
KIV_EXPORT void jgraphics_setdebugrepaints(long on);
KIV_EXPORT void jgraphics_setcoalescerepaintrectangles(long on);
KIV_EXPORT void jgraphics_settriggerrepaintsfrommainthread(long on);
KIV_EXPORT void jgraphics_setscrollmultiplier(double multiplier);

/* ---- Current path ------------------------------------------------------------------------ */

/* Speech bubble sides. */
typedef enum _jgraphics_bubble_side {
    JGRAPHICS_BUBBLE_SIDE_TOP = 0,
    JGRAPHICS_BUBBLE_SIDE_LEFT = 1,
    JGRAPHICS_BUBBLE_SIDE_BOTTOM = 2,
    JGRAPHICS_BUBBLE_SIDE_RIGHT = 3
} t_jgraphics_bubble_side;

/* Element kinds of a path. */
typedef enum _jgraphics_path_type {
    JGRAPHICS_PATH_STARTNEWSUBPATH = 0,
    JGRAPHICS_PATH_LINETO = 1,
    JGRAPHICS_PATH_QUADRATICTO = 2,
    JGRAPHICS_PATH_CUBICTO = 3,
    JGRAPHICS_PATH_CLOSEPATH = 4
} t_jgraphics_path_type;

/* One element of a path in 28 bytes: a start or line uses (x1, y1); a quadratic curve its
   control (x1, y1) and end (x2, y2); a cubic curve two controls and the end (x3, y3). Unused
   values are 0. */
typedef struct _jgraphics_path_elem {
    float x1, y1, x2, y2, x3, y3;
    int32_t type;
} t_jgraphics_path_elem;

KIV_EXPORT void jgraphics_new_path(t_jgraphics* g);
KIV_EXPORT void jgraphics_close_path(t_jgraphics* g);
KIV_EXPORT void jgraphics_move_to(t_jgraphics* g, double x, double y);
KIV_EXPORT void jgraphics_line_to(t_jgraphics* g, double x, double y);
KIV_EXPORT void jgraphics_curve_to(t_jgraphics* g, double x1, double y1, double x2, double y2, double x3, double y3);
/* Offsets from the current point, taken in user coordinates. */
KIV_EXPORT void jgraphics_rel_move_to(t_jgraphics* g, double x, double y);
KIV_EXPORT void jgraphics_rel_line_to(t_jgraphics* g, double x, double y);
KIV_EXPORT void jgraphics_rel_curve_to(t_jgraphics* g, double x1, double y1, double x2, double y2, double x3, double y3);
/* Arcs from angle1 towards angle2, joined to the path by a line unless it is empty. arc and
   arc_negative sweep up or down from angle1 to angle2 (moved by whole turns to lie on that
   side); ovalarc sweeps at most one turn; piesegment adds a closed wedge of at most 2.5π
   whose inner circle is the given proportion of the radius. */
KIV_EXPORT void jgraphics_arc(t_jgraphics* g, double x, double y, double radius, double angle1, double angle2);
KIV_EXPORT void jgraphics_arc_negative(t_jgraphics* g, double x, double y, double radius, double angle1, double angle2);
KIV_EXPORT void jgraphics_ovalarc(t_jgraphics* g, double xc, double yc, double radiusx, double radiusy, double angle1,
                                  double angle2);
KIV_EXPORT void jgraphics_piesegment(t_jgraphics* g, double xc, double yc, double radius, double angle1, double angle2,
                                     double innercircleproportionalsize);
/* Corners normalised first: a negative width or height counts from the other side. */
KIV_EXPORT void jgraphics_rectangle(t_jgraphics* g, double x, double y, double width, double height);
/* Corner ellipses of the full oval width and height (limited to the rectangle's). */
KIV_EXPORT void jgraphics_rectangle_rounded(t_jgraphics* g, double x, double y, double width, double height,
                                            double ovalwidth, double ovalheight);
/* An ellipse in the path's own (base) coordinates: the user transform does not apply. */
KIV_EXPORT void jgraphics_oval(t_jgraphics* g, double x, double y, double width, double height);
KIV_EXPORT void jgraphics_ellipse(t_jgraphics* g, double x, double y, double width, double height);
KIV_EXPORT void jgraphics_triangle(t_jgraphics* g, double x1, double y1, double x2, double y2, double x3, double y3);
/* A rounded rectangle with a pointer to the tip from the given side; the pointer's base is at
   most arrowwidth long and sits arrowedgeprop of the way along the free part of that side.
   Nothing for a size of 1 by 1 or less. */
KIV_EXPORT void jgraphics_bubble(t_jgraphics* g, double bodyx, double bodyy, double bodywidth, double bodyheight,
                                 double cornersize, double arrowtipx, double arrowtipy, t_jgraphics_bubble_side whichside,
                                 double arrowedgeprop, double arrowwidth);
/* Appends the path's elements through the user transform. */
KIV_EXPORT void jgraphics_append_path(t_jgraphics* g, t_jpath* path);
/* A copy of the current path as it is kept, in base coordinates (the caller owns it). */
KIV_EXPORT t_jpath* jgraphics_copy_path(t_jgraphics* g);
KIV_EXPORT void jgraphics_path_roundcorners(t_jgraphics* g, double cornerRadius);
/* The path's current point in user coordinates; null outputs are skipped. */
KIV_EXPORT void jgraphics_get_current_point(t_jgraphics* g, double* x, double* y);

/* ---- Path objects ------------------------------------------------------------------------ */

/* Null is ignored. */
KIV_EXPORT void jgraphics_path_destroy(t_jpath* path);
/* The outline of a stroke along the path (the caller owns it). */
KIV_EXPORT t_jpath* jgraphics_path_createstroked(t_jpath* p, double thickness, t_jgraphics_line_join join,
                                                 t_jgraphics_line_cap cap);
KIV_EXPORT double jgraphics_path_getlength(t_jpath* path);
KIV_EXPORT void jgraphics_path_getpointalongpath(t_jpath* path, double distancefromstart, double* x, double* y);
/* The distance along the path of its point nearest to (x, y); the point is written to the
   outputs that are given. */
KIV_EXPORT double jgraphics_path_getnearestpoint(t_jpath* path, double x, double y, double* path_x, double* path_y);
KIV_EXPORT long jgraphics_path_intersectsline(t_jpath* path, double x1, double y1, double x2, double y2);
/* The element count; *elems receives a new kernel block of that many elements (null when
   there are none) that the caller frees with sysmem_freeptr. */
KIV_EXPORT long jgraphics_path_getpathelems(t_jpath* path, t_jgraphics_path_elem** elems);

/* ---- Geometry ---------------------------------------------------------------------------- */

/* Left and top edges are inside, right and bottom edges outside. */
KIV_EXPORT int jgraphics_ptinrect(t_pt p, t_rect r);
KIV_EXPORT int jgraphics_ptinroundedrect(t_pt p, t_rect r, double ovalwidth, double ovalheight);
/* -1 (all bits set) when they overlap and the first has a positive size, else 0. */
KIV_EXPORT int jgraphics_rectintersectsrect(t_rect* r1, t_rect* r2);
/* -1 when inner lies within outer, else 0. */
KIV_EXPORT int jgraphics_rectcontainsrect(t_rect* outer, t_rect* inner);
/* 1 when the segment crosses an edge (tested top, left, right, bottom), else 0; the outputs
   receive the crossing of the last edge tested, even on a miss. */
KIV_EXPORT int jgraphics_line_intersects_rect(double linestartx, double linestarty, double lineendx, double lineendy,
                                              t_rect r, double* ix, double* iy);
/* 1 when both points lie strictly on one side of the line through p1 and p2. */
KIV_EXPORT int jgraphics_points_on_same_side_of_line(t_pt a, t_pt b, t_pt p1, t_pt p2);
/* Rounded to the nearest integer, an exact half upwards. */
KIV_EXPORT long jgraphics_round(double d);

/* ---- Matrices ---------------------------------------------------------------------------- */

/* Except init_rotate, these work in single precision; operations act after the matrix. */
KIV_EXPORT void jgraphics_matrix_init(t_jgraphics_matrix* x, double xx, double yx, double xy, double yy, double x0, double y0);
KIV_EXPORT void jgraphics_matrix_init_identity(t_jgraphics_matrix* x);
KIV_EXPORT void jgraphics_matrix_init_translate(t_jgraphics_matrix* x, double tx, double ty);
KIV_EXPORT void jgraphics_matrix_init_scale(t_jgraphics_matrix* x, double sx, double sy);
KIV_EXPORT void jgraphics_matrix_init_rotate(t_jgraphics_matrix* x, double radians);
KIV_EXPORT void jgraphics_matrix_translate(t_jgraphics_matrix* x, double tx, double ty);
KIV_EXPORT void jgraphics_matrix_scale(t_jgraphics_matrix* x, double sx, double sy);
KIV_EXPORT void jgraphics_matrix_rotate(t_jgraphics_matrix* x, double radians);
/* A singular matrix is left as it is. */
KIV_EXPORT void jgraphics_matrix_invert(t_jgraphics_matrix* x);
/* result = x1 followed by x2 (a point goes through x1 first). */
KIV_EXPORT void jgraphics_matrix_multiply(t_jgraphics_matrix* result, const t_jgraphics_matrix* x1, const t_jgraphics_matrix* x2);
KIV_EXPORT void jgraphics_matrix_transform_point(const t_jgraphics_matrix* matrix, double* x, double* y);

/* ---- Patterns ---------------------------------------------------------------------------- */

/* Each returns a new pattern with one reference for the caller. */
KIV_EXPORT t_jpattern* jgraphics_pattern_create_rgba(double red, double green, double blue, double alpha);
KIV_EXPORT t_jpattern* jgraphics_pattern_create_for_surface(t_jsurface* surface);
KIV_EXPORT t_jpattern* jgraphics_pattern_create_linear(double x0, double y0, double x1, double y1);
/* Centred on (x0, y0), reaching (x1, y1); the radii are stored only. */
KIV_EXPORT t_jpattern* jgraphics_pattern_create_radial(double x0, double y0, double radius0, double x1, double y1, double radius1);
/* Gradients only; ignored for other patterns. */
KIV_EXPORT void jgraphics_pattern_add_color_stop_rgba(t_jpattern* pattern, double offset, double red, double green, double blue, double alpha);
KIV_EXPORT t_jpattern* jgraphics_pattern_reference(t_jpattern* pattern);
/* Drops one reference (null ignored); the last one deletes the pattern. */
KIV_EXPORT void jgraphics_pattern_destroy(t_jpattern* pattern);
KIV_EXPORT t_jgraphics_pattern_type jgraphics_pattern_get_type(t_jpattern* pattern);
/* Stored and returned only: surfaces always repeat, gradients always pad. */
KIV_EXPORT void jgraphics_pattern_set_extend(t_jpattern* pattern, t_jgraphics_extend extend);
KIV_EXPORT t_jgraphics_extend jgraphics_pattern_get_extend(t_jpattern* pattern);
/* The pattern's matrix maps user coordinates to pattern coordinates. */
KIV_EXPORT void jgraphics_pattern_set_matrix(t_jpattern* pattern, const t_jgraphics_matrix* matrix);
KIV_EXPORT void jgraphics_pattern_get_matrix(t_jpattern* pattern, t_jgraphics_matrix* matrix);
KIV_EXPORT void jgraphics_pattern_translate(t_jpattern* pattern, double tx, double ty);
KIV_EXPORT void jgraphics_pattern_scale(t_jpattern* pattern, double sx, double sy);
KIV_EXPORT void jgraphics_pattern_rotate(t_jpattern* pattern, double angle);
KIV_EXPORT void jgraphics_pattern_identity_matrix(t_jpattern* pattern);
/* The surface of a surface pattern (no reference added), else null. */
KIV_EXPORT t_jsurface* jgraphics_pattern_get_surface(t_jpattern* pattern);

/* Sets the source from a fillspec for the rectangle. A colour gives a colour source
   and null; a gradient runs across the rectangle's size from its origin (draw with the context
   translated there) and is returned with a reference the caller drops after drawing. */
KIV_EXPORT t_jpattern* jgraphics_setfill_fromfillspec(t_jgraphics* g, t_fillspec* spec, t_rect* rect);
/* A linear gradient from (x1·width, y1·height) to (x2·width, y2·height) of the rectangle; a
   proportion other than 0.5 moves the mid colour there. The first argument is ignored. */
void jgraphics_gradient_with_points(void* ignored, t_jrgba* color1, t_jrgba* color2, t_rect* rect, t_jpattern** pattern,
                                    double x1, double y1, double x2, double y2, double proportion);
/* Diagonal hatching from the origin, pixelstep apart and wide, reaching past the rectangle
   (callers clip). Uses and clears the current path. */
KIV_EXPORT void jgraphics_diagonal_line_fill(t_jgraphics* g, double pixelstep, double x, double y, double width, double height);

/* ---- Image surfaces ---------------------------------------------------------------------- */

/* A transparent image; a width or height below 1 becomes 1. One reference for the caller; null
   when the image would take more than 2^31 - 1 bytes. */
KIV_EXPORT t_jsurface* jgraphics_image_surface_create(t_jgraphics_format format, int width, int height);
/* Adds a reference (null ignored) and returns the surface. */
KIV_EXPORT t_jsurface* jgraphics_surface_reference(t_jsurface* surface);
/* Drops one reference (null ignored); the last one deletes the surface. */
KIV_EXPORT void jgraphics_surface_destroy(t_jsurface* surface);
/* 0 when there is no image. */
KIV_EXPORT int jgraphics_image_surface_get_width(t_jsurface* surface);
KIV_EXPORT int jgraphics_image_surface_get_height(t_jsurface* surface);
/* Pixels as colours that are not premultiplied; outside the image, set does nothing and get
   answers transparent black. */
KIV_EXPORT void jgraphics_image_surface_set_pixel(t_jsurface* surface, int x, int y, t_jrgba color);
KIV_EXPORT void jgraphics_image_surface_get_pixel(t_jsurface* surface, int x, int y, t_jrgba* color);
/* Clears the rectangle to transparent black. */
KIV_EXPORT void jgraphics_image_surface_clear(t_jsurface* surface, int x, int y, int width, int height);
/* Moves the origin of the surface's drawing by the change in offset (whole pixels). */
KIV_EXPORT void jgraphics_surface_set_device_offset(t_jsurface* surface, double x_offset, double y_offset);
KIV_EXPORT void jgraphics_surface_get_device_offset(t_jsurface* surface, double* x_offset, double* y_offset);
/* Draws the source rectangle of the image into the destination rectangle (user coordinates;
   only its corners are mapped), with the alpha of the last colour source as opacity. */
KIV_EXPORT void jgraphics_image_surface_draw(t_jgraphics* g, t_jsurface* surface, t_rect srcRect, t_rect destRect);
/* Draws the image unscaled with its top-left corner at the user origin, in whole pixels. */
KIV_EXPORT void jgraphics_image_surface_draw_fast(t_jgraphics* g, t_jsurface* surface);

KIV_END_C

#include "kiv/jgraphics_image.h"

#endif
