/* What the editing environment adds to the patcher class: the "dirty" and "toolbarid"
   attributes, the old "window" message, box spans, the context-menu items of an embedding box,
   the two box transforms and new untitled patchers. */
#ifndef KIV_JPATCHER_EDITOR_H
#define KIV_JPATCHER_EDITOR_H

#include "kiv/export.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

struct kivclass;

/* The class hook: adds the attributes, transforms and methods to "jpatcher". Runs once. */
KIV_EXPORT void jpatcher_register_editor(struct kivclass* c);

/* Dirty: cansave set, outside a collective, and some patcher of the tree (files of their own
   excluded) whose controller's top serial differs from its saved serial. */
KIV_EXPORT t_atom_long jpatcher_getdirty_fun(t_jpatcher* p, t_atom_long* flag);
KIV_EXPORT t_atom_long jpatcher_isdirty(t_jpatcher* p);

/* The flags of a toolbar definition: 0 and *flags when the definition is known, else -1.
   The application installs the lookup; without one no name is known. */
typedef t_kiv_err (*t_jpatcher_toolbarflags_fn)(symbol* toolbarid, t_atom_long* flags);
KIV_EXPORT void jpatcher_settoolbarflagslookup(t_jpatcher_toolbarflags_fn fn);
/* "toolbarid" setter: -1 without atoms. */
KIV_EXPORT t_kiv_err jpatcher_attrsettoolbarid(t_jpatcher* x, void* attr, t_atom_long ac, atom* av);

/* The old-format "window" message. */
KIV_EXPORT void jpatcher_window(t_jpatcher* x, symbol* s, t_atom_long ac, atom* av);

/* The bounding rectangle of the boxes (all when count is 0) and the cords among them, in the
   view's coordinates (the patching layout without a view). 0, or -1 without patcher or rect. */
KIV_EXPORT t_kiv_err jpatcher_boxspan(t_jpatcher* x, object* view, t_atom_long count, atom* boxes, t_rect* out);

/* Items an embedding box adds to its context menu: with *inout 0 the item names go to
   items[0..1] and *inout becomes their count; otherwise *inout is the chosen item (from 1). */
KIV_EXPORT void jpatcher_contextmenu(t_jpatcher* x, t_atom_long* inout, symbol** items);

/* Box transforms: a new dictionary in *out (the caller owns it). */
KIV_EXPORT void* jpatcher_transform_tobpatcher(t_jpatcher* x, symbol* s, void** out);
KIV_EXPORT void* jpatcher_transform_tosubpatcher(t_jpatcher* x, symbol* s, void** out);
KIV_EXPORT void jpatcher_transform_tosubpatcher_enable(t_jpatcher* x, symbol* s, char* enabled);

/* A new visible untitled patcher ("Untitled" n), loadbanged; null when none could be made. */
KIV_EXPORT t_jpatcher* jpatcher_newdefault(void);

KIV_END_C

#endif
