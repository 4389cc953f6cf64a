/* The patcher's editing messages: moving, sizing, removing, replacing and restacking boxes,
   embedding the patcher in a box, and the switches that allow or forbid editing. Box
   arguments are boxes, box monikers or box ids; other atoms and boxes not found are skipped. */
#ifndef KIV_JEDITING_H
#define KIV_JEDITING_H

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

/* (rectangle kind, dx, dy, box ...): moves / resizes the boxes' rectangle of that kind.
   Moving patching rectangles also moves the midpoints of cords between two moved boxes.
   The last box's result; -1 with fewer than four atoms. */
KIV_EXPORT t_kiv_err jpatcher_moveboxes(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatcher_sizeboxes(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);

/* Frees the boxes with their cords; -1 without boxes or while the message debugger holds
   execution. */
KIV_EXPORT t_kiv_err jpatcher_remove(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatcher_deleteobj(t_jpatcher* p, t_jbox* b);

/* (dictionary, [keep flag], box ...): replaces each box by the first box of the dictionary's
   "boxes", keeping its id, scripting name, position, presentation, stacking place and cords
   (with the keep flag also its annotation, hint, background, hidden and click ignoring). */
KIV_EXPORT t_kiv_err jpatcher_replace(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);

/* Restacking (box ...); the moved boxes keep their order among themselves. */
KIV_EXPORT t_kiv_err jpatcher_bringtofront(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatcher_sendtoback(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatcher_bringforward(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatcher_sendbackward(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);
/* Moves the boxes into / out of the background. */
KIV_EXPORT t_kiv_err jpatcher_includebg(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatcher_excludebg(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);

/* The box becomes the patcher's containing box (refused with an error when it has one,
   unless it is an edited abstraction). */
KIV_EXPORT void jpatcher_imbed(t_jpatcher* p, t_jbox* box);
/* Marks the nearest enclosing patcher loaded from its own file, and its subpatchers without
   a file of their own, as edited abstractions. */
KIV_EXPORT void jpatcher_allowmod(t_jpatcher* p);
/* Forbids editing in the patcher's whole tree; "please" allows it again, any other word
   does nothing. */
KIV_EXPORT void jpatcher_noedit(t_jpatcher* p);
KIV_EXPORT void jpatcher_allowedit(t_jpatcher* p, symbol* word);

KIV_END_C

#endif
