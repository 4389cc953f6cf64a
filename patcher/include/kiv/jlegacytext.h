/* The older text form of patchers: lines to "#N" make objects (above all new patchers with
   "vpatcher"), lines to "#P" add boxes, cords and settings to the patcher being built, and
   "#P pop" finishes it. Pasting such text evaluates it with the target bound to "#P". */
#ifndef KIV_JLEGACYTEXT_H
#define KIV_JLEGACYTEXT_H

#include "kiv/binbuf.h"
#include "kiv/jtypes.h"

KIV_BEGIN_C

struct _jpatcher;
struct _dictionary;

/* Set by the application: "#P preset" lines make nothing. */
KIV_EXPORT extern char g_kiv_ignorelegacypresets;

/* The object maker's messages ("vpatcher", "vpreset", "picture", "comlet", "vtable"); run
   when "#N" is made. */
KIV_EXPORT void qnew_register_kivpatcher(kivclass* c);
/* The "#P" messages of the patcher class (box kinds, "fasten", "lcolor", "pop", ...). */
KIV_EXPORT void jpatcher_registerinternals(kivclass* c);

/* "#N" messages. vpatcher takes left, top, right, bottom; with "#PO" bound it answers that
   patcher (and clears the binding) instead of making one. */
KIV_EXPORT void* vpatcher_new(symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT void* qpicture_new(symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT void* comlet_new(symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT void* vtable_new(symbol* s, t_atom_long argc, atom* argv);
/* The assistance text of the last "comlet" line (bound to "g_inout_binlet"), or null. */
KIV_EXPORT binbuf* comlet_buffer(void);

/* A legacy box line (kind, then x, y, ... as the text gives them) made into a box of the
   patcher; a kind that cannot be made leaves a 100 by 20 placeholder at (x, y). The box, or
   null when the line is refused. */
KIV_EXPORT void* jpatcher_newinstance(struct _jpatcher* p, symbol* kind, t_atom_long argc, atom* argv);
/* Shifts a new box by the patcher's paste offset. */
KIV_EXPORT void jpatcher_offsetobject(struct _jpatcher* p, object* box);

/* The other "#P" messages. */
KIV_EXPORT t_kiv_err jpatcher_fasten(struct _jpatcher* p, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT void jpatcher_lcolor(struct _jpatcher* p, t_atom_long index);
/* Finishes the patcher: "#P" and "#B" as they were when it was made, the window opened when
   show is set, queued for loadbang, made the newest object. Answers the patcher. */
KIV_EXPORT void* jpatcher_pop(struct _jpatcher* p, t_atom_long show);
KIV_EXPORT void* jpatcher_hidden(struct _jpatcher* p, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT void jpatcher_background(struct _jpatcher* p);
KIV_EXPORT void jpatcher_noclick(struct _jpatcher* p);
KIV_EXPORT void jpatcher_setbglock(struct _jpatcher* p, t_atom_long flag);
KIV_EXPORT void jpatcher_origin(struct _jpatcher* p, t_atom_long x, t_atom_long y);
KIV_EXPORT void jpatcher_offset(struct _jpatcher* p, t_atom_long x, t_atom_long y);
KIV_EXPORT void jpatcher_border(struct _jpatcher* p, t_atom_long border);
KIV_EXPORT t_atom_long jpatcher_getlinecount(struct _jpatcher* p);

/* Evaluates legacy text into the patcher ("#P" bound to it); with intoitself the text's top
   "vpatcher" is the patcher itself instead of a new subpatcher. 0, -1 without a patcher or
   buffer, KIV_ERR_INVALID_PTR when a box's creation freed the patcher (nothing of it may be
   touched). */
KIV_EXPORT t_kiv_err jpatcher_pastefrombinbuf(struct _jpatcher* p, binbuf* b, t_atom_long intoitself);

KIV_END_C

#endif
