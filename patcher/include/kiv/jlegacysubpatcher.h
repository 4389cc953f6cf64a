/* Subpatchers of the older text form: the "#N vpatcher ... #P pop" block before a
   "#P newex ... p NAME" line is the subpatcher of that line's box. */
#ifndef KIV_JLEGACYSUBPATCHER_H
#define KIV_JLEGACYSUBPATCHER_H

#include "kiv/jtypes.h"

KIV_BEGIN_C

struct _jpatcher;

/* While an older text is read: the subpatcher the text finished just before the box line being
   made in `parent`, for the "p" or "patcher" box of that line to hold. Null when there is none;
   a subpatcher is handed out once. */
KIV_EXPORT struct _jpatcher* jpatcher_takelegacysubpatcher(struct _jpatcher* parent);

KIV_END_C

#endif
