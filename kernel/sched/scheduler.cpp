// Scheduler objects: the class, the global scheduler, the thread's current scheduler,
// chaining to the global scheduler, time setting, shifting and purging.
#include "sched/scheduler.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/systimer.h"
#include "classes/method_call.h"
#include "objects/object_live.h"
#include "atoms/atom_number.h"

extern "C" {
// Keeps scheduler objects and the time-ordered clock lists behind them. A chained scheduler keeps
// its clocks in the global scheduler's list, so freeing, shifting and purging go through lock_list
// to reach the list in use and then pick out their own clocks by the scheduler field. Chaining
// instead holds both list mutexes and moves the clocks across. Until scheduler_init has run the
// global pointer is null, and chaining does nothing.
t_scheduler* g_global_scheduler = nullptr;
// The class's free method.
static void scheduler_free_method(t_scheduler* s);
}

namespace kiv::sched {

namespace {

std::once_flag g_class_once;
std::once_flag g_init_once;
std::atomic<kivclass*> g_scheduler_class{nullptr};
// Null means this thread has chosen no scheduler, and scheduler_get falls back to the global one.
thread_local t_scheduler* t_current = nullptr;
std::atomic<long (*)(void*)> g_purgefree{nullptr};

void make_class()
{
    // The once flag is spent even when class_new fails. The class then stays null, scheduler_new
    // returns null and is_scheduler is false for every pointer.
    std::call_once(g_class_once, [] {
        using kiv::objects::as_method;
        kivclass* c = class_new("scheduler", as_method(&scheduler_new), as_method(&scheduler_free_method),
                                sizeof(t_scheduler), nullptr, 0);
        if (!c)
            return;
        class_register(gensym("nobox"), c);
        g_scheduler_class = c;
    });
}

}  // namespace

SchedState& state()
{
    // Built on the first call, so static initialisers in other source files can use it whatever
    // their order.
    static SchedState s;
    return s;
}

// Between resolving and locking, another thread may chain s. If s resolved to itself and is then
// chained, the second resolve gives the global scheduler, so the stale mutex is dropped and the
// loop tries again. Once the check passes the answer holds until unlock, because
// scheduler_chaintoglobal changes the flag with both mutexes held.
t_scheduler* lock_list(t_scheduler* s)
{
    for (;;) {
        t_scheduler* r = resolve(s);
        if (!r)
            return nullptr;
        systhread_mutex_lock(r->list_mutex);
        if (resolve(s) == r)
            return r;
        systhread_mutex_unlock(r->list_mutex);
    }
}

void unlock_list(t_scheduler* locked)
{
    if (locked)
        systhread_mutex_unlock(locked->list_mutex);
}

// Equal due times keep their order of insertion: with 10, 20, 20, 30 in the list, a new 20 goes
// just before the 30. Only due decides the place; reported is stored alongside.
void list_insert(t_scheduler* r, t_clock* c, double due, double reported)
{
    t_clock** p = &r->first;
    while (*p && (*p)->due <= due)
        p = &(*p)->next;
    c->next = *p;
    c->due = due;
    c->reported = reported;
    *p = c;
    set_cell(c, &r->first);
}

// The clocks are neither run nor freed. Clearing each cell makes the clock read as unset, so a
// later unset or free does not look for it in this list.
void list_empty(t_scheduler* r)
{
    t_clock* c = r->first;
    r->first = nullptr;
    while (c) {
        t_clock* next = c->next;
        c->next = nullptr;
        set_cell(c, nullptr);
        c = next;
    }
}

// The live-object test comes before object_class, so a stale pointer is rejected without being
// read.
bool is_scheduler(void* p)
{
    return p && g_scheduler_class && kiv::objects::live_object_contains(p) &&
           object_class(p) == g_scheduler_class;
}

// A chained scheduler shares the global list, yet both passes are needed: each removes just the
// clocks whose scheduler field matches its own argument.
void purge_object_clocks(void* own_scheduler, void* x)
{
    t_scheduler* g = scheduler_getglobal();
    t_scheduler* own = is_scheduler(own_scheduler) ? static_cast<t_scheduler*>(own_scheduler) : nullptr;
    if (own)
        scheduler_purgeclocks(own, x);
    if (g && own != g)
        scheduler_purgeclocks(g, x);
}

void free_scheduler_if_owned(void* scheduler, void* x)
{
    if (is_scheduler(scheduler) && static_cast<t_scheduler*>(scheduler)->owner == x)
        freeobject(scheduler);
}

}  // namespace kiv::sched

using namespace kiv::sched;

extern "C" {

KIV_EXPORT void scheduler_init(void)
{
    std::call_once(g_init_once, [] {
        make_class();
        t_scheduler* g = scheduler_new(nullptr, nullptr, nullptr);
        if (!g)
            return;
        // The global scheduler uses g_timer_critical, so the critical region scheduler_new made
        // for it is released first.
        critical_free(g->timer_critical);
        g->timer_critical = g_timer_critical;
        // Marked as chained to itself, but left out of chained_count, which counts the other
        // schedulers.
        g->chained = 1;
        // Published last, so a thread that loads the pointer with acquire sees the fields set
        // above.
        __atomic_store_n(&g_global_scheduler, g, __ATOMIC_RELEASE);
    });
}

KIV_EXPORT t_scheduler* scheduler_new(void*, void*, void*)
{
    make_class();
    if (!g_scheduler_class)
        return nullptr;
    auto s = static_cast<t_scheduler*>(object_alloc(g_scheduler_class));
    if (!s)
        return nullptr;
    if (systhread_mutex_new(&s->list_mutex, SYSTHREAD_MUTEX_NORMAL) != 0 || !s->list_mutex) {
        // The free method returns early on a null list mutex, which keeps scheduler_count
        // balanced: it has not been raised yet.
        freeobject(s);
        return nullptr;
    }
    critical_new(&s->timer_critical);
    state().scheduler_count.fetch_add(1, std::memory_order_acq_rel);
    return s;
}

static void scheduler_free_method(t_scheduler* s)
{
    if (t_current == s)
        t_current = nullptr;
    if (!s->list_mutex)  // never finished making
        return;
    if (t_scheduler* r = lock_list(s)) {
        for (t_clock** p = &r->first; *p;) {
            t_clock* c = *p;
            // When s is chained this is the global list, so other schedulers' clocks must stay in
            // it.
            if (c->scheduler == s) {
                *p = c->next;
                c->next = nullptr;
                set_cell(c, nullptr);
            } else {
                p = &c->next;
            }
        }
        unlock_list(r);
    }
    systhread_mutex_free(s->list_mutex);
    s->list_mutex = nullptr;
    critical_free(s->timer_critical);
    s->timer_critical = nullptr;
    if (s != g_global_scheduler && is_chained(s))
        state().chained_count.fetch_sub(1, std::memory_order_acq_rel);
    state().scheduler_count.fetch_sub(1, std::memory_order_acq_rel);
}

// Returns the global scheduler, not null, when the thread had none set. Passing null goes back to
// the global one.
KIV_EXPORT t_scheduler* scheduler_set(t_scheduler* s)
{
    t_scheduler* previous = t_current ? t_current : g_global_scheduler;
    t_current = s;
    return previous;
}

KIV_EXPORT t_scheduler* scheduler_get(void)
{
    return t_current ? t_current : __atomic_load_n(&g_global_scheduler, __ATOMIC_ACQUIRE);
}

KIV_EXPORT t_scheduler* scheduler_getglobal(void)
{
    return __atomic_load_n(&g_global_scheduler, __ATOMIC_ACQUIRE);
}

// Looks for a scheduler on the object itself, then on its patcher, then takes the global one. A
// stored pointer that is no longer a live scheduler is passed over.
KIV_EXPORT t_scheduler* scheduler_fromobject(void* x)
{
    t_scheduler* global = scheduler_getglobal();
    // Only live objects are read, so any pointer may be asked about.
    if (!x || !kiv::objects::live_object_contains(x) || object_isnogood(x))
        return global;
    static symbol* s_scheduler = gensym("#S");
    static symbol* s_patcher = gensym("#P");
    void* found = nullptr;
    // A patcher's scheduler goes with the patcher: an object that outlives it falls back.
    if (object_obex_lookup(x, s_scheduler, &found) == 0 && found && kiv::sched::is_scheduler(found))
        return static_cast<t_scheduler*>(found);
    void* patcher = nullptr;
    if (object_obex_lookup(x, s_patcher, &patcher) == 0 && patcher &&
        kiv::objects::live_object_contains(patcher) &&
        object_obex_lookup(patcher, s_scheduler, &found) == 0 && found && kiv::sched::is_scheduler(found)) {
        // Stored on the object itself, so the next call ends at the first lookup.
        object_obex_storeflags(x, s_scheduler, found, 2);
        return static_cast<t_scheduler*>(found);
    }
    return global;
}

KIV_EXPORT void scheduler_chaintoglobal(t_scheduler* s, t_atom_long on)
{
    t_scheduler* g = scheduler_getglobal();
    if (!s || !g)
        return;
    const bool chain = on != 0;
    // The global list's mutex first, then the scheduler's own.
    systhread_mutex_lock(g->list_mutex);
    // s may be the global scheduler, whose mutex is already held.
    if (s != g)
        systhread_mutex_lock(s->list_mutex);
    // Repeating the current setting changes nothing, so chained_count is not adjusted twice.
    if (is_chained(s) != chain) {
        t_scheduler* from = chain ? s : g;
        t_scheduler* to = chain ? g : s;
        if (s != g)
            state().chained_count.fetch_add(chain ? 1 : -1, std::memory_order_acq_rel);
        std::atomic_ref<t_atom_long>(s->chained).store(chain ? 1 : 0, std::memory_order_release);
        if (from != to) {
            std::vector<t_clock*> moving;
            for (t_clock** p = &from->first; *p;) {
                t_clock* c = *p;
                if (c->scheduler == s) {
                    *p = c->next;
                    moving.push_back(c);
                } else {
                    p = &c->next;
                }
            }
            for (t_clock* c : moving)
                list_insert(to, c, c->reported, c->reported);
            if (!moving.empty())
                systimer_signal();
        }
    }
    if (s != g)
        systhread_mutex_unlock(s->list_mutex);
    systhread_mutex_unlock(g->list_mutex);
}

KIV_EXPORT t_kiv_err scheduler_chaintoglobal_get(t_scheduler* s, void*, long* ac, atom** av)
{
    if (!s || !ac || !av)
        return KIV_ERR_INVALID_PTR;
    char allocated = 0;
    if (t_kiv_err err = atom_alloc(ac, av, &allocated))
        return err;
    atom_setlong(*av, is_chained(s) ? 1 : 0);
    return KIV_ERR_NONE;
}

// Anything that yields no number leaves value at 0, which unchains.
KIV_EXPORT t_kiv_err scheduler_chaintoglobal_set(t_scheduler* s, void*, long ac, atom* av)
{
    if (!s)
        return KIV_ERR_INVALID_PTR;
    if (ac < 1 || !av)
        return KIV_ERR_MISSING_ARGS;
    t_atom_long value = 0;
    switch (atom_gettype(av)) {
    case atomtype_long:
    case atomtype_float:
        value = atom_getlong(av);
        break;
    case atomtype_symbol: {
        symbol* text = atom_getsym(av);
        if (auto parsed = text ? kiv::atoms::read_long_in_range(text->name) : std::nullopt)
            value = *parsed;
        else
            post("%s: bad number", text ? text->name : "");
        break;
    }
    default:
        break;
    }
    scheduler_chaintoglobal(s, value);
    return KIV_ERR_NONE;
}

// A chained scheduler gets the global one's critical region, so clocks in one list share one
// region.
KIV_EXPORT t_critical scheduler_get_timer_critical(t_scheduler* s)
{
    t_scheduler* r = resolve(s);
    return (r && r->timer_critical) ? r->timer_critical : g_timer_critical;
}

KIV_EXPORT void scheduler_is_run_by_pluginterface(t_scheduler* s)
{
    if (s)
        store_flag(s->run_by_pluginterface, 1);
}

KIV_EXPORT void scheduler_settime(t_scheduler* s, double time)
{
    if (s) {
        store(s->time, time);
        return;
    }
    store(g_sched_over.time, time);
    if (t_scheduler* g = scheduler_getglobal())
        store(g->time, time);
}

KIV_EXPORT void scheduler_setaudioschedulertime(t_scheduler* s, double time)
{
    if (s)
        store(resolve(s)->audio_time, time);
}

KIV_EXPORT void scheduler_shift(t_scheduler* s, double delta)
{
    t_scheduler* r = lock_list(s);
    if (!r)
        return;
    store(s->time, load(s->time) + delta);
    // In a list shared with other schedulers the shifted clocks are put back in order.
    std::vector<t_clock*> shifted;
    for (t_clock** p = &r->first; *p;) {
        t_clock* c = *p;
        if (c->scheduler == s) {
            c->due += delta;
            c->reported += delta;
            if (r != s) {
                *p = c->next;
                // Reinsertion waits for the walk to end. With delta 10, a clock moved from 10 to
                // 20 would land behind another scheduler's 15, and the walk would meet it and
                // shift it again.
                shifted.push_back(c);
                continue;
            }
        }
        p = &c->next;
    }
    for (t_clock* c : shifted)
        list_insert(r, c, c->due, c->reported);
    unlock_list(r);
}

KIV_EXPORT void scheduler_purgeclocks(t_scheduler* s, void* owner)
{
    t_scheduler* r = lock_list(s);
    if (!r)
        return;
    long (*purgefree)(void*) = g_purgefree.load(std::memory_order_acquire);
    for (t_clock** p = &r->first; *p;) {
        t_clock* c = *p;
        if (c->owner != owner || c->scheduler != s) {
            p = &c->next;
            continue;
        }
        // The cell stays: the clock reads as set until it is set again, unset or freed.
        *p = c->next;
        c->next = nullptr;
        // The handler runs with the list mutex held, so it must not lock this list. It may free
        // the clock, which is why c is unlinked beforehand and not touched afterwards.
        if (purgefree)
            purgefree(c->argument);
    }
    unlock_list(r);
}

// There is one slot: a later call replaces the handler, and null turns it off.
void scheduler_set_purgefree_method(long (*fn)(void* argument))
{
    g_purgefree.store(fn, std::memory_order_release);
}

}  // extern "C"
