/* Mark levels over boxes, the cord queries on a set of boxes, and bulk updates that postpone
   cord upkeep while many boxes move. */
#ifndef KIV_JMARKS_H
#define KIV_JMARKS_H

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

struct _jpatchline;

/* Opens / closes a mark level. At most 64 levels nest; a deeper push is refused with an
   error and its level marks nothing until the matching pop. */
KIV_EXPORT void jpatcher_box_pushtemp(t_jpatcher* p);
KIV_EXPORT void jpatcher_box_poptemp(t_jpatcher* p);
/* Clears the current level's bit in every box. */
KIV_EXPORT void jpatcher_box_cleartemp(t_jpatcher* p);
/* Marks each box named by the atoms (a box, a box moniker, or a box id symbol). */
KIV_EXPORT void jpatcher_box_marktemp(t_jpatcher* p, t_atom_long argc, atom* argv);
/* The current level's bit of the box (0 for null); sets or clears it. */
KIV_EXPORT t_atom_ulong jpatcher_box_checktemp(t_jpatcher* p, t_jbox* b);
KIV_EXPORT void jpatcher_box_settemp(t_jpatcher* p, t_jbox* b, t_atom_long flag);

/* Cord marks (they do not nest). */
KIV_EXPORT void jpatchline_cleartemp(struct _jpatchline* l);
KIV_EXPORT void jpatchline_counttemp(struct _jpatchline* l, t_atom_long* counter);

/* Cords among a set of boxes: both ends in the set / ending in it / starting in it. *outv
   receives a new block of object atoms in cord-list order (null when none; the caller frees
   it). 0, or -1 when an out pointer is missing. */
KIV_EXPORT t_kiv_err jpatcher_getfullyconnectedlines(t_jpatcher* p, t_atom_long argc, atom* argv,
                                                     t_atom_long* outc, atom** outv);
KIV_EXPORT t_kiv_err jpatcher_getinletlines(t_jpatcher* p, t_atom_long argc, atom* argv, t_atom_long* outc,
                                            atom** outv);
KIV_EXPORT t_kiv_err jpatcher_getoutletlines(t_jpatcher* p, t_atom_long argc, atom* argv, t_atom_long* outc,
                                             atom** outv);
/* Either end marked: used by the semi-connected cord query. */
KIV_EXPORT t_kiv_err jpatcher_getsemiconnectedlines(t_jpatcher* p, t_atom_long argc, atom* argv,
                                                    t_atom_long* outc, atom** outv);

/* Cords ending at / starting from the box; either out pointer may be null. 0. */
KIV_EXPORT t_kiv_err jpatcher_getboxconnectioncounts(t_jpatcher* p, t_jbox* b, t_atom_long* inlets,
                                                     t_atom_long* outlets);

/* Removes from the box list (*listc atoms of boxes) every box named in the set, or every box
   carrying the current bit; order is kept. 0, or -1 for missing arguments. */
KIV_EXPORT t_kiv_err jpatcher_excludeboxes(t_jpatcher* p, t_atom_long setc, atom* setv, t_atom_long* listc,
                                           atom* listv);
KIV_EXPORT t_kiv_err jpatcher_excludemarkedboxes(t_jpatcher* p, t_atom_long* listc, atom* listv);

/* Marks every box downstream of b with mark word 1, depth first, counting each in the
   patcher's mark word (the caller zeroes the boxes' words first). */
KIV_EXPORT void jpatcher_markconnected(t_jpatcher* p, t_jbox* b);

/* Between these, a moved box is only marked; the finish updates each cord touching a marked
   box once. */
KIV_EXPORT void jpatcher_beginbulkupdate(t_jpatcher* p);
KIV_EXPORT void jpatcher_finishbulkupdate(t_jpatcher* p);

/* Writes the "boxes" array: every box (or every marked one), oldest first, each box's
   dictionary wrapped under "box"; boxes that write nothing are left out. 0, or -1. */
KIV_EXPORT t_kiv_err jpatcher_doappendboxestodictionary(t_jpatcher* p, struct _dictionary* d,
                                                         t_atom_long markedonly);
/* Writes the "lines" array of the cords the atoms name (cords or cord monikers), in
   cord-list order, each wrapped under "patchline". 0, or -1. */
KIV_EXPORT t_kiv_err jpatcher_appendlinestodictionary(t_jpatcher* p, struct _dictionary* d, t_atom_long argc,
                                                      atom* argv);
/* Appends "classnamespace" with the patcher's class namespace. */
KIV_EXPORT t_kiv_err jpatcher_appendclassnamespacetodictionary(t_jpatcher* p, struct _dictionary* d);

KIV_END_C

#endif
