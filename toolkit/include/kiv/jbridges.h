/* The mouse, the cursor, the displays and the keyboard in kernel terms, and small conversions
   of box fonts and colour attributes. */
#ifndef KIV_JBRIDGES_H
#define KIV_JBRIDGES_H

#include "kiv/jfont.h"
#include "kiv/jgraphics.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* The pointer in screen coordinates; either output may be null. */
KIV_EXPORT void jmouse_getposition_global(int* x, int* y);
KIV_EXPORT void jmouse_setposition_global(int x, int y);
/* A canvas point of the view, or a point relative to the box's rectangle in it; nothing for a
   null view. */
KIV_EXPORT void jmouse_setposition_view(object* patcherview, double x, double y);
KIV_EXPORT void jmouse_setposition_box(object* patcherview, object* box, double x, double y);
/* Cursors 0..18: none, arrow, wait, I-beam, crosshair, copying, pointing hand, dragging hand,
   left-right, up-down and four-way resize, the four edges, the four corners. Any other number
   gives the arrow. With a box: the box's component in that view (every view of its patcher
   when the view is null); with a view alone: its canvas. */
KIV_EXPORT void jmouse_setcursor(object* patcherview, object* box, long cursor);
KIV_EXPORT void jmouse_setcursor_surface(object* patcherview, object* box, t_jsurface* surface, int xhot, int yhot);

/* The object under the mouse: a box's object, or the patcher of a patcher view; null when none.
   Which component stands for which object is told by the resolver the view layer installs at
   start-up (null: none); installing returns the previous one. */
typedef object* (*t_jmouse_objectresolver)(void* component);
KIV_EXPORT object* jmouse_getobject(void);
KIV_EXPORT t_jmouse_objectresolver jmouse_setobjectresolver(t_jmouse_objectresolver resolver);

KIV_EXPORT long jmonitor_getnumdisplays(void);
/* x, y, width, height of the display (its usable area when workarea is non-zero); zeros for an
   index out of range. */
KIV_EXPORT void jmonitor_getdisplayrect(long workarea, long displayindex, t_rect* rect);
KIV_EXPORT void jmonitor_getdisplayrect_foralldisplays(long workarea, t_rect* rect);
/* 1.0 for an index out of range. */
KIV_EXPORT double jmonitor_getdisplayscalefactor(long displayindex);
KIV_EXPORT double jmonitor_getdisplayscalefactor_forpoint(double x, double y);
/* Physical to logical screen coordinates and back, after rounding to whole pixels. */
KIV_EXPORT t_pt jmonitor_scale_pt(t_pt pt);
KIV_EXPORT t_pt jmonitor_unscale_pt(t_pt pt);

/* The modifier keys and buttons now, as kernel modifier bits (never the auto-repeat bit). */
KIV_EXPORT long jkeyboard_getcurrentmodifiers(void);

/* From the box's "fontface" (0 plain, 1 bold, 2 italic, 3 bold italic). */
KIV_EXPORT void jbox_fontface_to_weight_slant(object* box, long* weight, long* slant);
/* A new font of the box's name, size and face; null for a null box. */
KIV_EXPORT t_jfont* jbox_createfont(object* box);
/* Sets a colour attribute from the colour's four values; an error for a null colour. */
KIV_EXPORT t_kiv_err object_attr_setjrgba(void* x, symbol* name, const t_jrgba* color);

KIV_END_C

#endif
