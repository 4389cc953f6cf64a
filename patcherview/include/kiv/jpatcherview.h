/* The patcher view: one view of a patcher, class "patcherview" of the "nobox" namespace, made
   with object_new_typed("nobox", "patcherview", argc, argv): argv[0] the patcher; argv[1] an
   owner object, or a symbol naming the holder's class ("" for no holder); further atoms go to
   the holder. The patcher sends its views "patchernotify", "boxnotify" and "linenotify". */
#ifndef KIV_JPATCHERVIEW_H
#define KIV_JPATCHERVIEW_H

#include "kiv/export.h"
#include "kiv/jtypes.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Sets up the GUI toolkit, the look and feel, the event-context bridge and the tooltip window;
   before the first view and after the drawing layer. */
KIV_EXPORT void patcherview_initjuce(void);
/* Tears down what patcherview_initjuce made, the drawing layer and the system menus, then the
   toolkit. */
KIV_EXPORT void patcherview_uninitjuce(void);
/* Defines and registers the class; a second call does nothing. */
KIV_EXPORT void patcherview_initclass(void);

/* Queues one refresh of the view's toolbars and the menus (many calls in one pass: one run). */
KIV_EXPORT void patcherview_commandupdate(object* view);
/* The queued refresh itself. */
KIV_EXPORT void patcherview_docommandupdate(object* view);

/* The drawing context of the box being painted in the view: null for a null view; the setter
   answers -1 for a null view, else 0. */
KIV_EXPORT void* patcherview_get_jgraphics(object* view);
KIV_EXPORT t_kiv_err patcherview_set_jgraphics(object* view, void* g);
/* The zoom steps of the zoom menu, in percent: count receives 9, table the steps. */
KIV_EXPORT void patcherview_get_zoomtable(object* view, t_int32* count, t_int32** table);
/* Rectangles in screen pixels (window) or canvas coordinates (visible canvas); -1 for a null
   view or rectangle. The save rectangle is the window's, grown by the frame's bars above. */
KIV_EXPORT t_kiv_err patcherview_getwindowrect(object* view, t_rect* r);
KIV_EXPORT t_kiv_err patcherview_setwindowrect(object* view, t_rect* r);
KIV_EXPORT t_kiv_err patcherview_getsaverect(object* view, t_rect* r);
KIV_EXPORT t_kiv_err patcherview_getvisiblecanvasrect(object* view, t_rect* r);
/* Zooms and scrolls so that the canvas rectangle fills the view. */
KIV_EXPORT t_kiv_err patcherview_setvisiblecanvasrect(object* view, t_rect* r);
/* Screen pixels and canvas coordinates; either output may be null. */
KIV_EXPORT void patcherview_screentocanvas(object* view, t_atom_long x, t_atom_long y, double* cx, double* cy);
KIV_EXPORT void patcherview_canvastoscreen(object* view, double cx, double cy, t_atom_long* x, t_atom_long* y);
/* Moves the canvas point to the canvas position of its nearest canvas pixel. */
KIV_EXPORT void patcherview_quantizetozoom(object* view, double* cx, double* cy);
/* The view under a screen point, or null. */
KIV_EXPORT object* patcherview_findpatcherview(t_atom_long x, t_atom_long y);
/* The object stored as "##mixerpatcherowner##" by the top-level patcher, or null. */
KIV_EXPORT object* patcherview_getmixerpatcherowner(object* view);
/* The view's selection, as the patcher controller changes it. */
KIV_EXPORT t_atom_long patcherview_isboxselected(object* view, object* box);
KIV_EXPORT void patcherview_addboxestoselection(object* view, t_atom_long count, atom* boxes);
KIV_EXPORT void patcherview_addlinestoselection(object* view, t_atom_long count, atom* lines);
KIV_EXPORT void patcherview_deselectall(object* view);

/* Pictures of a view (surfaces the caller destroys; null without a component). The export
   writes a PNG file (a file name from the caller, else the save dialog) at dpi, 0 for the
   preference; an empty rectangle takes the selected boxes' span, else the whole canvas. */
KIV_EXPORT struct _jsurface* patcherview_getexportimagesurface_ex(object* view, t_atom_long dpi, t_atom_long count,
                                                                  atom* boxes, t_atom_long onlySelected,
                                                                  t_atom_long noFade, t_rect rect);
KIV_EXPORT void patcherview_doexportimage(object* view, symbol* filename, t_atom_long dpi, t_rect rect);
KIV_EXPORT struct _jsurface* patcherview_getboximage(object* view, object* box, t_rect* rect);
/* Inserts a new object box at the canvas point as one undo step and opens it for editing with
   the first atom's text (none without atoms), showing its completion list when autocomplete is
   nonzero; the new box, or null. With Shift held under patching mechanics, outside
   presentation, the box is also connected to the selection. */
KIV_EXPORT object* patcherview_inserttextobj_autocomplete(object* view, t_atom_long argc, atom* argv, t_pt point,
                                                          t_atom_long autocomplete);
/* Makes the box of the box dictionary through the patcher controller, to be edited next. */
KIV_EXPORT void patcherview_doinsert(object* view, struct _dictionary* box);
/* Whether a sidebar tab's command is enabled: 0 without a window frame or when the window cannot
   grow; with setstate, the command's check mark follows whether the tab is the drawer's open one. */
KIV_EXPORT t_atom_long patcherview_sidebartab_enable(object* view, symbol* command, symbol* tabname,
                                                     t_atom_long needselection, t_atom_long* shown,
                                                     t_atom_long setstate, t_atom_long windowonly);

/* Methods "setmaxdeferredpaintrects" and "enablefontfallback" of the application object. */
void kiv_set_maxdeferredpaintrects(object* app, t_atom_long n);
void kiv_set_enablefontfallback(object* app, t_atom_long flag);

KIV_END_C

#endif
