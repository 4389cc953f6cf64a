// The system queue: "sysqelem" objects in a linked list in order of setting, guarded
// for membership changes by a recursive lock of its own.
#include <atomic>
#include <mutex>
#include <vector>

#include "kiv/class.h"
#include "kiv/eventcontext.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "sched/qelem_internal.h"

// Queues callbacks and runs them in the order they were set. Setting an element appends it once to
// a shared list, and its set field is 1 while it waits there. An element that arrives on an empty
// list calls the installed trigger; sysqelem_dequeue takes elements off the front, runs their
// callbacks outside the lock, and triggers again if some remain. Linking, unlinking and changes to
// the set field of a queued element happen under the recursive lock.
struct _sysqelem {
    object header;
    void* user1;
    void* user2;
    t_sysqelem_fn callback;
    void* argument;
    char set;
};

namespace {

using kiv::objects::as_method;

constexpr long kSystemContextKind = 5;

std::once_flag s_sysqelem_once;
kivclass* s_sysqelem_class = nullptr;
t_linklist* s_sysqelem_list = nullptr;
t_critical s_sysqelem_critical = nullptr;
std::atomic<long> s_sysqelem_throttle{1000};
std::atomic<t_queue_trigger> s_sysqelem_trigger{nullptr};

void make_sysqelem_class()
{
    critical_new(&s_sysqelem_critical);
    s_sysqelem_list = linklist_new_locktype(LINKLIST_LOCK_MUTEX);
    if (s_sysqelem_list)
        linklist_flags(s_sysqelem_list, LINKLIST_FLAG_REFERENCE);
    // sysqelem_unset doubles as the free method, so freeing an element that is still queued takes
    // it off the list first.
    kivclass* c = class_new("sysqelem", as_method(&sysqelem_new), as_method(&sysqelem_unset),
                            sizeof(t_sysqelem), nullptr, atomtype_cant, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&sysqelem_set), "set", atomtype_cant, 0);
    class_addmethod(c, as_method(&sysqelem_unset), "unset", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    s_sysqelem_class = c;
}

// Null stands for g_timer_critical, as the lock is when it could not be made.
struct SysLock {
    SysLock() { critical_enter(s_sysqelem_critical); }
    ~SysLock() { critical_exit(s_sysqelem_critical); }
    SysLock(const SysLock&) = delete;
    SysLock& operator=(const SysLock&) = delete;
};

void call_trigger()
{
    // One load serves both the test and the call, so a trigger cleared meanwhile by another thread
    // cannot turn into a null call.
    if (t_queue_trigger trigger = s_sysqelem_trigger.load(std::memory_order_acquire))
        trigger();
}

bool list_holds(t_sysqelem* q)
{
    return linklist_objptr2index(s_sysqelem_list, q) >= 0;
}

}  // namespace

namespace kiv::sched {

void sysqelem_collect_deferred(void* x, void (*collect)(void* call, void* ctx), void* ctx)
{
    sysqelem_initclass();
    if (!s_sysqelem_list)
        return;
    std::vector<t_sysqelem*> matches;
    SysLock hold;
    const t_atom_long size = linklist_getsize(s_sysqelem_list);
    void* item = linklist_getindex(s_sysqelem_list, 0);
    for (t_atom_long i = 0; item && i < size; ++i) {
        auto q = static_cast<t_sysqelem*>(item);
        // Matches are only noted here; unlinking one now would take away the element linklist_next
        // continues from.
        if (q->callback == &defer_exec_sys && defer_target(q->argument) == x)
            matches.push_back(q);
        void* next = nullptr;
        linklist_next(s_sysqelem_list, item, &next);
        item = next;
    }
    // Still under the lock, so no other thread can dequeue or unset a match before its argument is
    // handed over. The element's own callback does not run.
    for (t_sysqelem* q : matches) {
        linklist_chuckobject(s_sysqelem_list, q);
        q->set = 0;
        collect(q->argument, ctx);
    }
}

}  // namespace kiv::sched

extern "C" {

void sysqelem_initclass(void)
{
    std::call_once(s_sysqelem_once, make_sysqelem_class);
}

KIV_EXPORT t_sysqelem* sysqelem_new(void* arg, t_sysqelem_fn fn, void* user1, void* user2)
{
    sysqelem_initclass();
    auto q = static_cast<t_sysqelem*>(object_alloc(s_sysqelem_class));
    if (!q)
        return nullptr;
    q->user1 = user1;
    q->user2 = user2;
    q->callback = fn;
    q->argument = arg;
    q->set = 0;
    return q;
}

KIV_EXPORT void sysqelem_set(t_sysqelem* q)
{
    sysqelem_initclass();
    if (!q || !s_sysqelem_list)
        return;
    bool was_empty = false;
    {
        SysLock hold;
        // An element already waiting keeps its place, so several sets before the next dequeue give
        // one call.
        if (q->set)
            return;
        was_empty = linklist_getsize(s_sysqelem_list) == 0;
        q->set = 1;
        linklist_append(s_sysqelem_list, q);
    }
    // Runs after the lock is released. Sets on a non-empty list call no trigger.
    if (was_empty)
        call_trigger();
}

KIV_EXPORT long sysqelem_unset(t_sysqelem* q)
{
    sysqelem_initclass();
    if (!q || !s_sysqelem_list)
        return 0;
    SysLock hold;
    // Also gives 0 while the callback is running, unless it was set again: dequeue has cleared set
    // by then, and nothing here waits for the callback.
    if (!q->set || !list_holds(q))
        return 0;
    linklist_chuckobject(s_sysqelem_list, q);
    q->set = 0;
    return 1;
}

KIV_EXPORT void sysqelem_dequeue(void)
{
    std::atomic_ref<t_atom_long>(g_kiv_serialno).fetch_add(1, std::memory_order_relaxed);
    sysqelem_initclass();
    if (!s_sysqelem_list)
        return;
    const long throttle = s_sysqelem_throttle.load(std::memory_order_relaxed);
    const t_atom_long size = linklist_getsize(s_sysqelem_list);
    // Fixes the number of rounds up front, so elements set by callbacks cannot prolong the pass.
    // With 1500 waiting and a throttle of 1000, 1000 are taken and 500 stay.
    t_atom_long n = throttle <= 0 ? 0 : (size < throttle ? size : throttle);
    for (; n > 0; --n) {
        t_sysqelem* q = nullptr;
        {
            SysLock hold;
            q = static_cast<t_sysqelem*>(linklist_getindex(s_sysqelem_list, 0));
            if (!q)
                return;
            // set is cleared before the callback runs, so the callback can queue its own element
            // again, at the end of the list.
            if (q->set && linklist_chuckobject(s_sysqelem_list, q) == 0)
                q->set = 0;
            else
                q = nullptr;
        }
        if (q) {
            eventcontext_begin(kSystemContextKind, 0, 0, q->argument);
            if (q->callback)
                q->callback(q->argument, q);
            eventcontext_end();
        }
    }
    if (linklist_getsize(s_sysqelem_list) > 0)
        call_trigger();
}

KIV_EXPORT void sysqelem_setthrottle(long newval, long* oldval)
{
    // -1 only reads the current value. Zero or another negative value is stored and makes
    // sysqelem_dequeue run no callbacks.
    const long old = newval == -1 ? s_sysqelem_throttle.load() : s_sysqelem_throttle.exchange(newval);
    if (oldval)
        *oldval = old;
}

KIV_EXPORT void sysqelem_set_triggersysqelemdequeuemethod(t_queue_trigger fn)
{
    s_sysqelem_trigger.store(fn, std::memory_order_release);
}

}  // extern "C"
