/* Small questions about a patcher (its name, description, kind, the font of older boxes),
   the actions its messages run later on the main thread, box scaling and list swaps. */
#ifndef KIV_JQUERIES_H
#define KIV_JQUERIES_H

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

struct _jpatchline;

/* The file name without a known file-type suffix, else the title, else "patcher"; into a
   buffer of 512 bytes. */
KIV_EXPORT void jpatcher_namestring(t_jpatcher* p, char* out);
/* The title when set (*titled 1), else the name or the empty symbol (*titled 0). */
KIV_EXPORT symbol* jpatcher_get_windowtitle(t_jpatcher* p, char* titled);
/* What shows the patcher, for search results: empty at the top, "abstraction FILE",
   "subpatcher NAME", or the class of the holding box and the file name. Cut to size. */
KIV_EXPORT void jpatcher_getdescription(t_jpatcher* p, char* out, t_atom_long size);
/* The font of older boxes: the number given back while the patcher has no older font
   settings (then *name is that number's font), else 0. */
KIV_EXPORT t_atom_long jpatcher_getboxfont(t_jpatcher* p, short fontnum, double* size, symbol** name);

/* Kinds of patcher, by the class of the associated object or the class namespace. */
KIV_EXPORT t_atom_long jpatcher_is_wom_patcher(t_jpatcher* p);
KIV_EXPORT t_atom_long jpatcher_is_wusk_patcher(t_jpatcher* p);
KIV_EXPORT t_atom_long jpatcher_is_inside_wusk_patcher(t_jpatcher* p);
/* 1 when the first bpatcher box of the patcher file found by the name embeds its patcher.
   Names of 2048 bytes or more are refused (0). */
KIV_EXPORT t_atom_long jpatcher_file_contains_bpatcher(const char* name);

/* The deferred actions of "write", "writeas", "dispose", "front", "frontnocheck" and
   "makemixerpatcherowner". Writing does nothing in a runtime. */
KIV_EXPORT void jpatcher_dowrite(t_jpatcher* p);
KIV_EXPORT void jpatcher_dowriteas(t_jpatcher* p);
KIV_EXPORT void jpatcher_dodispose(t_jpatcher* p);
KIV_EXPORT void jpatcher_dofront(t_jpatcher* p);
KIV_EXPORT void jpatcher_dofrontnocheck(t_jpatcher* p);
KIV_EXPORT void jpatcher_domakemixerpatcherowner(t_jpatcher* p);

/* Multiplies both rectangles of the box by the factor / its font size by the ratio. */
KIV_EXPORT void jpatcher_scalebox(t_jbox* b, double factor);
KIV_EXPORT void jpatcher_scaleboxfont(t_jbox* b, double ratio);
/* Moves the midpoints of a cord from the source box to a box in the moved list by dx, dy. */
KIV_EXPORT void jpatcher_offsetlines(struct _jpatchline* l, t_jbox* source, double dx, double dy,
                                     t_linklist* moved);

/* The list becomes the patcher's box (cord) list; the old list is freed, not its items. */
KIV_EXPORT void jpatcher_swapboxlist(t_jpatcher* p, t_linklist* list);
KIV_EXPORT void jpatcher_swaplinelist(t_jpatcher* p, t_linklist* list);

KIV_END_C

#endif
