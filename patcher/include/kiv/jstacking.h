/* Box stacking order, unique scripting names, box paths, and the small messages every box
   answers. Index 0 of the patcher's box list is drawn first (at the back); background boxes
   take the front part of the list. */
#ifndef KIV_JSTACKING_H
#define KIV_JSTACKING_H

#include "kiv/jbox.h"

KIV_BEGIN_C

struct _dictionary;

/* Front and back: 0, or -1 when the box is not in its patcher's list. While the box list is
   being walked they run again later (low priority) and return 0 now. A background box stays
   behind every foreground box. */
KIV_EXPORT t_kiv_err jbox_bringtofront(t_jbox* b);
KIV_EXPORT t_kiv_err jbox_bringforward(t_jbox* b);
KIV_EXPORT t_kiv_err jbox_sendtoback(t_jbox* b);
KIV_EXPORT t_kiv_err jbox_sendbackward(t_jbox* b);
/* Just after / before another box of the same patcher; without one, to the back / front.
   0, or -1 when nothing moved. */
KIV_EXPORT t_kiv_err jbox_orderafter(t_jbox* b, t_jbox* other);
KIV_EXPORT t_kiv_err jbox_orderbefore(t_jbox* b, t_jbox* other);
KIV_EXPORT t_kiv_err jbox_orderincrement(t_jbox* b);
KIV_EXPORT t_kiv_err jbox_orderdecrement(t_jbox* b);
KIV_EXPORT t_atom_long jbox_canmoveforward(t_jbox* b);
KIV_EXPORT t_atom_long jbox_canmovebackward(t_jbox* b);

/* The varname setter: a name another box of the patcher holds becomes "name[1]", "name[2]",
   ... (a trailing "[n]" of the request is cut first). */
KIV_EXPORT void jbox_setname(t_jbox* b, symbol* name);
/* The ids of the enclosing boxes, outermost first, then the box's own, joined by "::". The
   empty symbol for no box. */
KIV_EXPORT symbol* jbox_get_boxpath(t_jbox* b);

/* The patcher receives "grabfocus" (box). */
KIV_EXPORT void jbox_grabfocus(t_jbox* b);
/* The patcher receives "replace" (dictionary, box); nothing without either. */
KIV_EXPORT void jbox_swapme(t_jbox* b, struct _dictionary* d);
KIV_EXPORT void jbox_show_caption(t_jbox* b);
KIV_EXPORT void jbox_hide_caption(t_jbox* b);
/* The box hears its own attribute changes and frees. */
KIV_EXPORT t_kiv_err jbox_notify(t_jbox* b, symbol* s, symbol* msg, void* sender, void* data);

/* 1 or 0: the box holds an embedded patcher view, a plug-in host, a device. */
KIV_EXPORT t_atom_long jbox_containsbpatcher(t_jbox* b);
KIV_EXPORT t_atom_long jbox_containsvsttilde(t_jbox* b);
KIV_EXPORT t_atom_long jbox_containskivtilde(t_jbox* b);

/* The contained view ("jboxview" in the box's registration container), or null. */
KIV_EXPORT object* jbox_get_jboxview(t_jbox* b);

KIV_END_C

#endif
