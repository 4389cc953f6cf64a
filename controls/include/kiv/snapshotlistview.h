/* The snapshot list box ("snapshotlistview" in "box"): the snapshots of its "refobject" with a
   last row "New...", sending the snapshot commands to its "owner" window. */
#ifndef KIV_SNAPSHOTLISTVIEW_H
#define KIV_SNAPSHOTLISTVIEW_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Registers the class once; 0, or -1 when it cannot be made. */
KIV_EXPORT t_kiv_err snapshotlistview_initclass(void);

KIV_END_C

#endif
