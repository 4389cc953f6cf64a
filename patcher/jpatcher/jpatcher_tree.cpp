// The patcher's place in the tree: its parent, its top patcher and its subpatchers.
#include "jpatcher/jpatcher_internal.h"
#include "kiv/attr.h"
#include "kiv/linklist.h"
#include "kiv/patcher.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"
#include "objects/object_live.h"

namespace kiv::patcher {

t_jpatcher* live_creationparent(t_jpatcher* x)
{
    object* parent = x->creationparent;
    // A recorded pointer may outlive its object: it is read only while the object is live.
    if (!parent || !kiv::objects::live_object_usable(parent) || !ispatcher(parent))
        return nullptr;
    return reinterpret_cast<t_jpatcher*>(parent);
}

void each_subpatcher_fn(t_jpatcher* x, void (*fn)(t_jpatcher* sub, void* arg), void* arg)
{
    if (!x->boxes)
        return;
    for (t_atom_long i = 0, n = linklist_getsize(x->boxes); i < n; ++i) {
        object* inner = kivcore_jbox_get_object(static_cast<object*>(linklist_getindex(x->boxes, i)));
        if (!inner)
            continue;
        t_atom_long index = 0;
        while (void* sub = object_subpatcher(inner, &index, nullptr)) {
            if (ispatcher(sub))
                fn(static_cast<t_jpatcher*>(sub), arg);
        }
    }
}

}  // namespace kiv::patcher

extern "C" {

t_jpatcher* jpatcher_get_parentpatcher(t_jpatcher* x)
{
    if (!x)
        return nullptr;
    static symbol* s_patcher = gensym("patcher");
    static symbol* s_parentpatcher = gensym("parentpatcher");
    if (x->box) {
        void* holder = object_attr_getobj(x->box, s_patcher);
        return ispatcher(holder) ? static_cast<t_jpatcher*>(holder) : nullptr;
    }
    if (x->assoc && !object_isnogood(x->assoc)) {
        void* answer = nullptr;
        object_method(x->assoc, s_parentpatcher, &answer);
        return ispatcher(answer) ? static_cast<t_jpatcher*>(answer) : nullptr;
    }
    return kiv::patcher::live_creationparent(x);
}

t_jpatcher* jpatcher_get_toppatcher(t_jpatcher* x)
{
    // A bounded climb: a parent chain that loops ends where it started.
    t_jpatcher* top = x;
    for (int depth = 0; top && depth < 4096; ++depth) {
        t_jpatcher* up = jpatcher_get_parentpatcher(top);
        if (!up || up == x)
            break;
        top = up;
    }
    return top;
}

void jpatcher_setnoedit(t_jpatcher* x, char value)
{
    if (!x)
        return;
    x->noedit = value;
    kiv::patcher::each_subpatcher(x, [value](t_jpatcher* sub) { jpatcher_setnoedit(sub, value); });
}

}
