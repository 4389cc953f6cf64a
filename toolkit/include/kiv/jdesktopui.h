/* Desktop windows: borderless drawing surfaces placed on the desktop by an object, which
   paints them and gets their mouse events, and which can fade in and out. Also the display
   area holding a point and the titles of new unnamed windows. */
#ifndef KIV_JDESKTOPUI_H
#define KIV_JDESKTOPUI_H

#include "kiv/jgraphics.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"

KIV_BEGIN_C

typedef struct _jdesktopui t_jdesktopui;

/* Stored with the window; nothing reads them yet. */
typedef enum _jdesktopui_flags {
    JDESKTOPUI_FLAGS_FIRSTFLAG = 1
} t_jdesktopui_flags;

/* The owner gets "paint" (window), "hittest" (window, x, y) when it has it, and "mousemove",
   "mouseenter", "mouseleave", "mousedown", "mousedrag", "mouseup", "mousedoubleclick" with
   (window, modifiers, x, y), "mousewheel" with (window, modifiers, x, y, wheel deltas).
   Modifiers come as a long, coordinates and deltas as pointers to doubles; a non-null answer
   to "hittest" is a hit.
   The window starts hidden with opacity 1 and no fades. */
KIV_EXPORT t_jdesktopui* jdesktopui_new(object* owner, t_jdesktopui_flags flags, t_rect* rect);
/* The operations below do nothing for a null window. */
KIV_EXPORT void jdesktopui_destroy(t_jdesktopui* x);
KIV_EXPORT void jdesktopui_setvisible(t_jdesktopui* x, long way);
KIV_EXPORT void jdesktopui_setalwaysontop(t_jdesktopui* x, long way);
KIV_EXPORT void jdesktopui_setrect(t_jdesktopui* x, t_rect* rect);
/* All zeros for a null window; nothing for a null output. */
KIV_EXPORT void jdesktopui_getrect(t_jdesktopui* x, t_rect* rect);
KIV_EXPORT void jdesktopui_setposition(t_jdesktopui* x, long left, long top);
/* Milliseconds; 0: no fade. */
KIV_EXPORT void jdesktopui_setfadetimes(t_jdesktopui* x, long fade_in_ms, long fade_out_ms);
/* The context of the paint under way; null outside a paint. */
KIV_EXPORT t_jgraphics* jdesktopui_get_jgraphics(t_jdesktopui* x);
KIV_EXPORT void jdesktopui_redraw(t_jdesktopui* x);
KIV_EXPORT void jdesktopui_redrawrect(t_jdesktopui* x, t_rect* rect);

/* The whole area (or, with userarea non-zero, the usable area) of the display holding the
   point or nearest to it. */
KIV_EXPORT void jmonitor_getdisplayrect_forpoint(long userarea, t_pt pt, t_rect* rect);

/* "Untitled1", then "Untitled2", ... for the run. */
KIV_EXPORT symbol* jwind_nextuntitled(void);

KIV_END_C

#endif
