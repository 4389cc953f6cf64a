/* Filling a patcher from its dictionary, and adding boxes and cords from one. */
#ifndef KIV_JFILL_H
#define KIV_JFILL_H

#include "kiv/export.h"
#include "kiv/jtypes.h"

KIV_BEGIN_C

struct _jpatcher;
struct _dictionary;

/* Applies a patcher dictionary to a patcher being made: attributes, then boxes and cords. 0, or
   KIV_ERR_INVALID_PTR when a box's creation freed the patcher (nothing of it may be touched). */
KIV_EXPORT t_kiv_err jpatcher_fromdictionary(struct _jpatcher* x, struct _dictionary* d);
/* Adds the boxes and cords of d (or of its "patcher" dictionary). 0, or KIV_ERR_INVALID_PTR when a
   box's creation freed the patcher: the paste stopped there and nothing of it may be touched. */
KIV_EXPORT t_kiv_err jpatcher_pastefromdictionary(struct _jpatcher* x, struct _dictionary* d);

/* The height-to-character-height ratio of a font at a size, used to convert font sizes of old
   files; 0 when the font cannot be made. None by default (sizes are then kept). */
typedef double (*t_jpatcher_fontratio_fn)(symbol* fontname, double size);
KIV_EXPORT t_jpatcher_fontratio_fn jpatcher_setfontratio(t_jpatcher_fontratio_fn fn);

KIV_END_C

#endif
