/* Sorting boxes and cords, and the canonical order of a patcher dictionary. Comparators are
   called as (left, right) by linklist_sort and answer nonzero when the left item may stay in
   front; one answering 0 on equal keys emits equal items in reverse input order. */
#ifndef KIV_JSORT_H
#define KIV_JSORT_H

#include "kiv/export.h"
#include "kiv/jtypes.h"
#include "kiv/linklist.h"

KIV_BEGIN_C

struct _jpatcher;
struct _dictionary;

/* Text order with bytes taken as signed: nonzero when a may stay in front of b (a <= b). */
KIV_EXPORT t_atom_long jpatcher_string_cmpfn(const char* a, const char* b);

/* Sorts the boxes held by the atoms in place; atoms holding no object go to the tail as null
   atoms. 0, or -1 for a null patcher, atom list or comparator. */
KIV_EXPORT t_kiv_err jpatcher_sortboxes(struct _jpatcher* p, t_atom_long argc, atom* argv, t_cmpfn cmp);
/* By x (or y) of "patching_rect" when rectname is that name, else of the presentation rect. */
KIV_EXPORT t_kiv_err jpatcher_sortboxes_byxpos_sym(struct _jpatcher* p, symbol* rectname, t_atom_long ascending,
                                                   t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatcher_sortboxes_byypos_sym(struct _jpatcher* p, symbol* rectname, t_atom_long ascending,
                                                   t_atom_long argc, atom* argv);

/* Box comparators on the stored rectangles: ascending ones keep ties, descending ones reverse them. */
KIV_EXPORT t_atom_long jbox_cmpfn_patching_rect_leftright(void* a, void* b);
KIV_EXPORT t_atom_long jbox_cmpfn_patching_rect_rightleft(void* a, void* b);
KIV_EXPORT t_atom_long jbox_cmpfn_presentation_rect_leftright(void* a, void* b);
KIV_EXPORT t_atom_long jbox_cmpfn_presentation_rect_rightleft(void* a, void* b);
KIV_EXPORT t_atom_long jbox_cmpfn_patching_rect_topbottom(void* a, void* b);
KIV_EXPORT t_atom_long jbox_cmpfn_patching_rect_bottomtop(void* a, void* b);
KIV_EXPORT t_atom_long jbox_cmpfn_presentation_rect_topbottom(void* a, void* b);
KIV_EXPORT t_atom_long jbox_cmpfn_presentation_rect_bottomtop(void* a, void* b);

/* Sorts the cords held by the atoms by the smaller x of their two ends (ties reversed); 0. */
KIV_EXPORT t_kiv_err jpatcher_sortlines(struct _jpatcher* p, t_atom_long argc, atom* argv);
KIV_EXPORT t_atom_long jpatcher_sortlines_cmpfun(void* a, void* b);

/* Dictionary-entry comparators: ascending by key text in the order above, ties kept. */
KIV_EXPORT t_atom_long jpatcher_sortdictionary_bykeys_cmpfn(void* a, void* b);
KIV_EXPORT t_atom_long object_sortdictionary_bykeys_cmpfn(void* a, void* b);
/* Cord-dictionary comparator: source id, destination id ascending; outlet, inlet descending;
   0 when an id is missing or the cords are equal. */
KIV_EXPORT t_atom_long jpatcher_dictionary_cmpfn_line(void* a, void* b);
/* File-list order: patchers first by "name", other objects by class name (unsigned bytes). */
KIV_EXPORT t_atom_long jpatcher_sortbyobjectname_cb(void* a, void* b);

/* Canonical order under "boxes" or "lines" of the patcher dictionary held by holder (subpatchers
   first, then the keys of each entry; cords also by the cord comparator). 0, the last lookup
   error, or -1 for another key. */
KIV_EXPORT t_kiv_err jpatcher_sortnameddictionary(struct _dictionary* holder, symbol* key);
/* Both of the above, "boxes" then "lines". */
KIV_EXPORT t_kiv_err jpatcher_sortdictionary(struct _dictionary* holder);

KIV_END_C

#endif
