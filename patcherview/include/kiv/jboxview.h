/* The views a box shows inside itself: per view of the outer patcher, a patcher view of the
   box's contained patcher, with a scroll offset, scroll bars, click-through, drag-scrolling,
   a background mode and a border. The record ("jboxview") is kept with the box. */
#ifndef KIV_JBOXVIEW_H
#define KIV_JBOXVIEW_H

#include "kiv/jbox.h"

KIV_BEGIN_C

/* Registers the record class; 0, or -1. */
KIV_EXPORT t_kiv_err jboxview_init(void);
/* Gives a box class the contained-view methods and the nine attributes
   ("viewvisibility", "offset", "lockeddragscroll", "clickthrough", "enablehscroll",
   "enablevscroll", "lockedsize", "bgmode", "border"). */
KIV_EXPORT void jboxview_addtoclass(struct kivclass* c);

/* Asks the box's object "candisplayview"; when it answers nonzero, makes the record once. */
KIV_EXPORT t_atom_long jboxview_can_display_containingview(t_jbox* box);
/* True when the box can show a view and "viewvisibility" is on. */
KIV_EXPORT t_atom_long jboxview_display_containingview(t_jbox* box);
/* The contained view shown in the box for that outer view, or null. */
KIV_EXPORT object* jboxview_find_containedview(t_jbox* box, object* outerView);
/* Marks the nine attributes disabled unless enabled; "viewvisibility" stays enabled. */
KIV_EXPORT void jboxview_enable_containedviewattrs(t_jbox* box, t_atom_long enabled);
/* Resizes the box for a change of "viewvisibility". */
KIV_EXPORT void jboxview_viewvisibilitychanged(t_jbox* box);
/* Forgets the sizes taken when shown and hidden. */
KIV_EXPORT void jboxview_clearsizecache(t_jbox* box);
KIV_EXPORT void jboxview_updatescrollbars(t_jbox* box);
/* Redraws the shown patcher and enables the box's "bgcolor" only with "bgmode" 2. */
KIV_EXPORT void jboxview_notifybgcolor(t_jbox* box);

/* Attribute persistence: the nine attributes into / from a dictionary; the ones of a box
   dictionary kept on the box until its record exists, then applied. */
KIV_EXPORT void jboxview_dictionary_appendattributes(t_jbox* box, struct _dictionary* d);
KIV_EXPORT void jboxview_dictionary_getattributes(t_jbox* box, struct _dictionary* d);
KIV_EXPORT void jboxview_cachejboxviewattributes(t_jbox* box, struct _dictionary* d);
KIV_EXPORT void jboxview_restorejboxviewattributes(t_jbox* box);

/* The box methods, callable directly. */
KIV_EXPORT void jboxview_internal_newpatcherview(t_jbox* box, object* outerView);
KIV_EXPORT void jboxview_freepatcherview(t_jbox* box, object* outerView);
KIV_EXPORT void jboxview_mousedown(t_jbox* box, object* outerView, t_pt pt, t_atom_long modifiers);
KIV_EXPORT void jboxview_mousedrag(t_jbox* box, object* outerView, t_pt pt, t_atom_long modifiers);
KIV_EXPORT void jboxview_mouseup(t_jbox* box, object* outerView, t_pt pt, t_atom_long modifiers);

KIV_END_C

#endif
