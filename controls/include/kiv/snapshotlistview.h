/* The snapshot list box ("snapshotlistview" in "box"): the snapshots of its "refobject" with a
   last row "New...", sending the snapshot commands to its "owner" window. */
#ifndef KIV_SNAPSHOTLISTVIEW_H
#define KIV_SNAPSHOTLISTVIEW_H

#include "kiv/eventcontext.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Registers the class once; 0, or -1 when it cannot be made. */
KIV_EXPORT t_kiv_err snapshotlistview_initclass(void);

/* Sends the message with the atoms to the object inside the user-interface context of snapshot
   edits (kind 2, code 772, the object as data), in which a snapshot owner routes the change
   through its patcher's controller so that it can be undone. */
static inline void snapshot_send_in_context(object* o, symbol* selector, long ac, atom* av)
{
    if (!o || !selector)
        return;
    eventcontext_begin(2, 772, 0, o);
    object_method_typed(o, selector, ac, av, NULL);
    eventcontext_end();
}

KIV_END_C

#endif
