// The dirty state travelling up to the patcher that owns the file, and the box listeners.
#include "kiv/jnotify.h"
#include "kiv/linklist.h"
#include "notify/notify_internal.h"

extern "C" {

void jpatcher_updatedirty(t_jpatcher* p)
{
    // Bounded: a parent chain that loops ends where it started.
    t_jpatcher* cur = p;
    for (int depth = 0; cur && depth < 4096; ++depth) {
        kiv::patcher::announce_now(cur, "dirty");
        if (cur->path)
            return;
        cur = jpatcher_get_parentpatcher(cur);
        if (cur == p)
            return;
    }
}

t_kiv_err jpatcher_addboxlistener(t_jpatcher* p, object* listener)
{
    if (!p || !listener)
        return -1;
    if (!p->boxlisteners) {
        p->boxlisteners = linklist_new();
        if (!p->boxlisteners)
            return -1;
        linklist_flags(p->boxlisteners, LINKLIST_FLAG_REFERENCE);
    }
    return linklist_append(p->boxlisteners, listener) < 0 ? -1 : 0;
}

void jpatcher_removeboxlistener(t_jpatcher* p, object* listener)
{
    if (!p || !p->boxlisteners || !listener)
        return;
    linklist_chuckobject(p->boxlisteners, listener);
    if (linklist_getsize(p->boxlisteners) == 0) {
        object_free(p->boxlisteners);
        p->boxlisteners = nullptr;
    }
}

}
