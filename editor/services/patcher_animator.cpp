// The patcher animator: one clock per patcher steps every running animation task.
#include <vector>

#include "classes/method_call.h"
#include "services/animator_clock.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/jnotify.h"
#include "kiv/jpatcheranimator.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systimer.h"

namespace kiv::editor {
namespace {

// Runs timed callbacks for a patcher's objects off a single clock. jpatcheranimator_get finds or
// makes the animator stored on a patcher; adding a task puts a block on its list and starts the
// clock if that task is the first. A tick reads the time once, calls the tasks back, drops the
// finished ones and re-arms the clock while some are left. Objects with tasks are watched, so that
// a dying object's tasks are dropped with it. ensure_class has to run first, as it sets the class
// and the symbols the others use.
kivclass* s_animator_class = nullptr;
// Null means the system timer. A replacement must count in the same unit as task durations, since
// the two are compared.
t_animator_now s_now = nullptr;

double now()
{
    return s_now ? s_now() : systimer_gettime();
}
symbol* s_key = nullptr;
symbol* s_animate = nullptr;

// Tasks are memory blocks the list frees; the list is read-only while a step runs.
t_linklist* new_task_list()
{
    t_linklist* l = linklist_new();
    linklist_flags(l, LINKLIST_FLAG_MEMORY);
    linklist_readonly(l, 1);
    return l;
}

bool has_task_of(t_jpatcheranimator* x, object* animatee)
{
    for (t_atom_long i = 0, n = linklist_getsize(x->tasks); i < n; ++i) {
        auto* t = static_cast<t_jpatcheranimator_task*>(linklist_getindex(x->tasks, i));
        if (t && t->animatee == animatee)
            return true;
    }
    return false;
}

// Animatees are held by raw pointer: the animator hears their "free" and drops their tasks.
void watch(t_jpatcheranimator* x, object* animatee)
{
    // Must run before the new task is appended: afterwards has_task_of would find that very task
    // and the animatee would go unregistered.
    if (!has_task_of(x, animatee))
        object_attach_byptr_register(x, animatee, gensym("nobox"));
}

void unwatch_unless_busy(t_jpatcheranimator* x, const std::vector<object*>& animatees)
{
    // Runs after a prune, so an object that still has another task on the list stays watched.
    for (object* a : animatees)
        if (!has_task_of(x, a))
            object_detach_byptr(x, a);
}

void notify_views(t_jpatcheranimator* x, const char* what)
{
    jpatcher_patchernotify(reinterpret_cast<t_jpatcher*>(x->patcher), gensym(what));
}

void* animator_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* x = static_cast<t_jpatcheranimator*>(object_alloc(s_animator_class));
    if (!x)
        return nullptr;
    x->patcher = argc > 0 ? static_cast<object*>(atom_getobj(argv)) : nullptr;
    x->clock = clock_new(x, kiv::objects::as_method(&jpatcheranimator_tick));
    clock_set_mainthread(x->clock, 1);
    x->tasks = new_task_list();
    return x;
}


void animator_notify(t_jpatcheranimator* x, symbol*, symbol* msg, void* sender, void*)
{
    static symbol* s_free = gensym("free");
    if (msg != s_free || !sender)
        return;
    // The sender is going away, so its tasks are dropped without a last callback into it.
    linklist_prune(x->tasks, reinterpret_cast<t_llfun>(&jpatcheranimator_prune_animatee), sender, 0);
    object_detach_byptr(x, sender);
}

void ensure_class()
{
    // Set before the lookup, because finding the class already registered returns early and
    // callers still need both symbols.
    s_animate = gensym("animate");
    s_key = gensym("##patcheranimator##");
    // Looked up each time: a restarted kernel has a new class table.
    if ((s_animator_class = class_findbyname(gensym("nobox"), gensym("jpatcheranimator"))))
        return;
    using kiv::objects::as_method;
    kivclass* c = class_new("jpatcheranimator", as_method(&animator_new), as_method(&jpatcheranimator_free),
                            sizeof(t_jpatcheranimator), nullptr, atomtype_gimme, 0);
    class_addmethod(c, as_method(&animator_notify), "notify", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    s_animator_class = c;
}

}  // namespace

t_animator_now animator_set_clock(t_animator_now fn)
{
    t_animator_now old = s_now;
    s_now = fn;
    return old;
}

}  // namespace kiv::editor

using namespace kiv::editor;

extern "C" {

t_jpatcheranimator* jpatcheranimator_new(object* patcher)
{
    ensure_class();
    atom a;
    atom_setobj(&a, patcher);
    return static_cast<t_jpatcheranimator*>(object_new_typed(gensym("nobox"), gensym("jpatcheranimator"), 1, &a));
}

t_jpatcheranimator* jpatcheranimator_get(object* patcher)
{
    if (!patcher)
        return nullptr;
    // Sets s_key, so it has to come before the lookup.
    ensure_class();
    void* found = nullptr;
    if (object_obex_lookup(patcher, s_key, &found) == 0 && found)
        return static_cast<t_jpatcheranimator*>(found);
    t_jpatcheranimator* x = jpatcheranimator_new(patcher);
    if (x)
        object_obex_store(patcher, s_key, x);
    return x;
}

t_kiv_err jpatcheranimator_addtask(t_jpatcheranimator* x, object* animatee, void* data, double duration)
{
    if (!x || !animatee)
        return KIV_ERR_GENERIC;
    auto* t = reinterpret_cast<t_jpatcheranimator_task*>(sysmem_newptrclear(sizeof(t_jpatcheranimator_task)));
    if (!t)
        return KIV_ERR_OUT_OF_MEMORY;
    t->start = now();
    // If the lookup gives null the task is still queued, and its first tick drops it.
    t->callback = reinterpret_cast<t_animate_fn>(reinterpret_cast<void (*)()>(zgetfn(animatee, s_animate)));
    t->animatee = animatee;
    t->data = data;
    t->duration = duration;
    watch(x, animatee);
    linklist_append(x->tasks, t);
    // A count of one means the list was empty, so the clock is started and the views are told.
    // Later tasks join the ticks already under way.
    if (linklist_getsize(x->tasks) == 1) {
        clock_fdelay(x->clock, 0);
        notify_views(x, "jpatcheranimator_begin");
    }
    return KIV_ERR_NONE;
}

void jpatcheranimator_canceltasks(t_jpatcheranimator* x, object* animatee)
{
    if (!x || !animatee)
        return;
    // Cancelled tasks get no final callback. The clock is not stopped: if the list is now empty,
    // the pending tick finds nothing to run and sends the end notice.
    linklist_prune(x->tasks, reinterpret_cast<t_llfun>(&jpatcheranimator_prune_animatee), animatee, 0);
    object_detach_byptr(x, animatee);
}

void jpatcheranimator_free(t_jpatcheranimator* x)
{
    // The animatees are noted first because the task blocks that name them go with the list. The
    // clock is freed before the list, so no tick can find the list gone.
    std::vector<object*> watched;
    for (t_atom_long i = 0, n = linklist_getsize(x->tasks); i < n; ++i)
        if (auto* t = static_cast<t_jpatcheranimator_task*>(linklist_getindex(x->tasks, i)))
            watched.push_back(t->animatee);
    if (x->clock)
        object_free(x->clock);
    x->clock = nullptr;
    if (x->tasks)
        object_free(x->tasks);
    x->tasks = nullptr;
    for (object* a : watched)
        object_detach_byptr(x, a);
}

t_atom_long jpatcheranimator_tick_task(t_jpatcheranimator_task* t, t_jpatcheranimator* x)
{
    if (!t || !t->callback)
        return -1;
    const double elapsed = x->now - t->start;
    // With start 1000 and duration 200, a tick at 1050 passes 0.25, and one at 1200 makes the last
    // call with 1.0 and returns -1 to be pruned. Time running backwards also ends the task. A
    // duration of zero ends at once, so the division below never sees it.
    if (elapsed < 0 || elapsed >= t->duration) {
        t->callback(t->animatee, t->data, 1, 1.0);
        return -1;
    }
    t->callback(t->animatee, t->data, 0, elapsed / t->duration);
    return 0;
}

t_atom_long jpatcheranimator_prune_animatee(t_jpatcheranimator_task* t, object* animatee)
{
    return t && t->animatee == animatee ? -1 : 0;
}

void jpatcheranimator_tick(t_jpatcheranimator* x)
{
    // Read once, so that the tasks of one step are measured against the same moment.
    x->now = now();
    // Copied before the prune, which frees finished tasks and with them the pointers needed for
    // unwatching.
    std::vector<object*> before;
    for (t_atom_long i = 0, n = linklist_getsize(x->tasks); i < n; ++i)
        if (auto* t = static_cast<t_jpatcheranimator_task*>(linklist_getindex(x->tasks, i)))
            before.push_back(t->animatee);
    linklist_prune(x->tasks, reinterpret_cast<t_llfun>(&jpatcheranimator_tick_task), x, 0);
    unwatch_unless_busy(x, before);
    // The clock fires once per delay, so each step re-arms it; with no tasks left it stays idle
    // until a new one is added.
    if (linklist_getsize(x->tasks) > 0)
        clock_fdelay(x->clock, JPATCHERANIMATOR_INTERVAL);
    else
        notify_views(x, "jpatcheranimator_end");
}

}  // extern "C"
