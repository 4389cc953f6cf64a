/* Cords of a box kept aside while the box is rebuilt, boxes written as a set, the log of boxes
   made during an operation, pasting one patcher into another, and replacing a named box by
   script. */
#ifndef KIV_JCORDBAGS_H
#define KIV_JCORDBAGS_H

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

struct _dictionary;
struct _jpatchline;

/* The first cord from outlet of b1 to inlet of b2, else null. */
KIV_EXPORT struct _jpatchline* jpatcher_getpatchline(t_jpatcher* p, t_jbox* b1, t_atom_long outlet, t_jbox* b2,
                                                     t_atom_long inlet);

/* One new dictionary per cord atom (a cord or a cord moniker), holding the cord's dictionary
   under "patchline"; atoms that name no cord of p are skipped. *outv is a new block of
   *outc object atoms (null when none); the caller frees the dictionaries and the block.
   0, or -1 for a missing pointer. */
KIV_EXPORT t_kiv_err jpatcher_linestodictionaries(t_jpatcher* p, t_atom_long argc, atom* argv, t_atom_long* outc,
                                                  atom** outv);
/* The cords touching the box as such dictionaries; 0 also when there are none. */
KIV_EXPORT t_kiv_err jpatcher_baglines(t_jpatcher* p, t_jbox* b, t_atom_long* outc, atom** outv);
/* Makes a cord from each dictionary (the bag is left to the caller). 0, or -1 for a null
   patcher, no atoms or a null atom list. */
KIV_EXPORT t_kiv_err jpatcher_restorelines(t_jpatcher* p, t_atom_long argc, atom* argv);

/* Writes only the boxes the atoms name (boxes, box monikers or box ids) as "boxes". 0 or -1. */
KIV_EXPORT t_kiv_err jpatcher_appendboxestodictionary(t_jpatcher* p, struct _dictionary* d, t_atom_long argc,
                                                      atom* argv);
/* Adds every box and cord of other to p. 0 or -1. */
KIV_EXPORT t_kiv_err jpatcher_pastefrompatcher(t_jpatcher* p, t_jpatcher* other);

/* The new-box log: begin keeps a log that exists; get gives the logged boxes as a new block of
   object atoms (-1 without a log, with an empty one or a missing pointer); end frees it. */
KIV_EXPORT void jpatcher_beginlognewobjects(t_jpatcher* p);
KIV_EXPORT t_kiv_err jpatcher_getnewobjects(t_jpatcher* p, t_atom_long* outc, atom** outv);
KIV_EXPORT void jpatcher_endlognewobjects(t_jpatcher* p);

/* Replaces the box named by the first atom by what the patcher message named by the second
   atom makes from the remaining atoms; the new box keeps the name, place and cords. Nothing
   when no box has the name. */
KIV_EXPORT void jpatcher_script_replace(t_jpatcher* p, t_atom_long argc, atom* argv);

/* 1 when there are at least `expected` atoms and the first ones have the given atom types
   (one int argument per atom), else 0. */
KIV_EXPORT t_atom_long jpatcher_script_validate_args(t_atom_long argc, atom* argv, t_atom_long expected, ...);

KIV_END_C

#endif
