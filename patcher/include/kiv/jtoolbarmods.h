/* A patcher's own changes to its toolbar definition: item names it adds and item names it
   hides. Both lists are made on first use and freed with the patcher. */
#ifndef KIV_JTOOLBARMODS_H
#define KIV_JTOOLBARMODS_H

#include "kiv/export.h"
#include "kiv/object.h"

KIV_BEGIN_C

struct _jpatcher;
struct _dictionary;

/* Hides the item: an added item only leaves the additions, else the name is appended to the
   exclusions (a name already there is appended again). 0, or -1 without a patcher or name. */
KIV_EXPORT t_kiv_err jpatcher_excludetoolbaritem(struct _jpatcher* x, symbol* name);
/* The mirror image: an excluded item only leaves the exclusions, else it is appended to the
   additions. */
KIV_EXPORT t_kiv_err jpatcher_includetoolbaritem(struct _jpatcher* x, symbol* name);
/* "toolbaradditions" then "toolbarexclusions" as arrays of symbols, each only when not empty. */
KIV_EXPORT void jpatcher_toolbarmods_appendtodictionary(struct _jpatcher* x, struct _dictionary* d);
/* Appends the symbols of the two saved arrays to the lists, additions first. */
KIV_EXPORT void jpatcher_toolbarmods_fromdictionary(struct _jpatcher* x, struct _dictionary* d);

KIV_END_C

#endif
