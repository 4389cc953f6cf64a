/* How box, cord and patcher changes reach the patcher's views (always on the main thread),
   pending box redraws, dirty propagation, transactions and box listeners. */
#ifndef KIV_JNOTIFY_H
#define KIV_JNOTIFY_H

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

struct _jpatchline;

/* Box announcement (name, box): delivered through defer, at once on the main thread. "free"
   is always delivered at once: the box is gone afterwards. */
KIV_EXPORT void jpatcher_boxnotify(t_jpatcher* p, t_jbox* b, symbol* s);
/* The delivery: the patcher's own upkeep (new-object log, scripting names, cords) and
   "boxnotify" to every view. Atoms: (name, box). */
KIV_EXPORT void jpatcher_doboxnotify(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);

/* Cord announcements (name, cord), deferred the same way. */
KIV_EXPORT void jpatcher_linenotify(t_jpatcher* p, struct _jpatchline* l, symbol* s);
KIV_EXPORT void jpatcher_dolinenotify(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);

/* Patcher announcements (name, patcher) to the views, deferred the same way. */
KIV_EXPORT void jpatcher_patchernotify(t_jpatcher* p, symbol* name);
KIV_EXPORT void jpatcher_dopatchernotify(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);

/* "redraw" (deferred) and "refresh" (always queued), and their deliveries. */
KIV_EXPORT void jpatcher_redraw(t_jpatcher* p);
KIV_EXPORT void jpatcher_refresh(t_jpatcher* p);
KIV_EXPORT void jpatcher_doredraw(t_jpatcher* p);
KIV_EXPORT void jpatcher_dorefresh(t_jpatcher* p);

/* A view's own change: "locked" sets the patcher locked when every view is (editing
   environment only). */
KIV_EXPORT void jpatcher_viewnotify(t_jpatcher* p, object* view, symbol* s);

/* Pending redraws: a box with one announces "redrawcontents" or "redraw" and clears it. */
KIV_EXPORT void jbox_boxnotifyredrawifspooled(t_jbox* b);
KIV_EXPORT void jpatcher_redrawpendingnow(t_jpatcher* p);

/* "dirty" to the patcher's views, then up the tree until a patcher with a file of its own. */
KIV_EXPORT void jpatcher_updatedirty(t_jpatcher* p);

/* "begintransaction" / "endtransaction" to the client alone, or to every view. */
KIV_EXPORT void jpatcher_notifybegintransaction(t_jpatcher* p, object* client);
KIV_EXPORT void jpatcher_notifyendtransaction(t_jpatcher* p, object* client);

/* Box listeners: the list is made on the first and freed after the last. */
KIV_EXPORT t_kiv_err jpatcher_addboxlistener(t_jpatcher* p, object* listener);
KIV_EXPORT void jpatcher_removeboxlistener(t_jpatcher* p, object* listener);

KIV_END_C

#endif
