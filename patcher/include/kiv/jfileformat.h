/* The patcher's dictionary and its JSON text. */
#ifndef KIV_JFILEFORMAT_H
#define KIV_JFILEFORMAT_H

#include "kiv/export.h"
#include "kiv/jtypes.h"

KIV_BEGIN_C

struct _jpatcher;
struct _dictionary;

/* Appends "patcher" (the patcher's attributes, boxes in creation order and cords) to d; 0, or -1
   for a null argument. */
KIV_EXPORT t_kiv_err jpatcher_appendtodictionary(struct _jpatcher* x, struct _dictionary* d);
/* The patcher as JSON text in a new handle (the caller's), ordered when sort-on-save is on. In
   a runtime build no text is made and *h is left null. 0, or -1 for a null argument. */
KIV_EXPORT t_kiv_err jpatcher_dosavetohandle(struct _jpatcher* x, t_handle* h);
KIV_EXPORT t_kiv_err jpatcher_savetohandle(struct _jpatcher* x, t_handle* h);
/* Saves to the file name in the folder path (flags bit 0: a subpatcher without a file saves
   the patcher that has one). The file is replaced only by a complete write; a save that makes
   no text (a runtime) leaves the file as it was and answers -1. 0, or the error. */
KIV_EXPORT t_kiv_err jpatcher_saveto(struct _jpatcher* x, object* view, const char* name, short path,
                                     t_atom_long flags);
/* Sort-on-save: on at start; the previous value. */
KIV_EXPORT t_atom_long jpatcher_setsortonsave(t_atom_long on);

KIV_END_C

#endif
