// Linked list: walks that call functions or send messages, with the list unlocked around each call.

#include "classes/forward_variadic.h"
#include "data/linklist_internal.h"

using namespace kiv::data;

namespace {

// Visits every non-null item from head to tail; visit(item) returns true to stop.
// Returns true when stopped.
template <typename Visit>
bool walk(t_linklist* x, Visit visit)
{
    list_lock lk(x, lock_mode::read);
    walk_scope w(x);
    bool stopped = false;
    for (t_llelem* e = x->head; e;) {
        w.visit(e);
        t_llelem* next = e->next;
        if (void* item = e->thing) {
            lk.unlock();
            stopped = visit(item);
            lk.relock();
            if (stopped)
                break;
        }
        e = next;
    }
    lk.unlock();
    w.finish();
    return stopped;
}

// Sends no message to plain data or memory blocks.
bool sends_messages(t_linklist* x)
{
    list_lock lk(x, lock_mode::read);
    return !(x->flags & (LINKLIST_FLAG_DATA | LINKLIST_FLAG_MEMORY));
}

}  // namespace

t_atom_long linklist_funall_imp(t_linklist* x, t_llfun fun, void* arg, t_atom_long breakmode)
{
    if (!x || !fun)
        return 0;
    bool stopped = walk(x, [&](void* item) { return fun(item, arg) != 0 && breakmode; });
    return stopped ? 1 : 0;
}

t_atom_long linklist_funall(t_linklist* x, t_llfun fun, void* arg)
{
    return linklist_funall_imp(x, fun, arg, 0);
}

t_atom_long linklist_funall_break(t_linklist* x, t_llfun fun, void* arg)
{
    return linklist_funall_imp(x, fun, arg, 1);
}

t_atom_long linklist_funindex(t_linklist* x, t_atom_long index, t_llfun fun, void* arg)
{
    if (!fun)
        return 0;
    void* item = linklist_getindex(x, index);
    return item ? fun(item, arg) : 0;
}

void linklist_methodall_imp(t_linklist* x, symbol* s, void* p1, void* p2, void* p3, void* p4, void* p5,
                            void* p6, void* p7, void* p8)
{
    if (!x)
        return;
    walk(x, [&](void* item) {
        // The flags are read before every item: a callee may change them.
        if (sends_messages(x))
            object_method_imp(item, s, p1, p2, p3, p4, p5, p6, p7, p8);
        return false;
    });
}

KIV_FORWARD_VARIADIC(linklist_methodall, linklist_methodall_imp);

void* linklist_methodindex_imp(t_linklist* x, t_atom_long index, symbol* s, void* p1, void* p2, void* p3,
                               void* p4, void* p5, void* p6, void* p7)
{
    if (!x || !sends_messages(x))
        return nullptr;
    void* item = linklist_getindex(x, index);
    if (!item)
        return nullptr;
    return object_method_imp(item, s, p1, p2, p3, p4, p5, p6, p7, nullptr);
}

KIV_FORWARD_VARIADIC(linklist_methodindex, linklist_methodindex_imp);
