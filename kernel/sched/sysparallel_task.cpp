// Parallel task and worker objects: classes, making, settings and freeing.
#include <cstddef>
#include <mutex>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/sysparallel.h"
#include "classes/method_call.h"
#include "sched/parallel_pool.h"
#include "sched/parallel_shared.h"

using kiv::objects::as_method;

namespace {

// Makes parallel tasks and their workers as kernel objects, holds their settings and frees them.
// Both constructors first go through the one-time class setup. A task owns an array of workers
// that start with its data and procedure; workers_made says how many entries are filled, while
// workercount says how many an execution may use. Setting new data or a new procedure on the task
// copies it into those workers, and freeing the task ends its private pool before the workers go.
kivclass* g_task_class = nullptr;
kivclass* g_worker_class = nullptr;

// A worker owns none of the things it points to, so its class has nothing to release beyond the
// object itself.
void* free_nothing(void*)
{
    return nullptr;
}

void add_attr(kivclass* c, const char* name, const char* type, std::size_t offset)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, static_cast<t_atom_long>(offset)));
}

void make_classes()
{
    kivclass* t = class_new("sysparallel_task", nullptr, as_method(&sysparallel_task_free),
                            sizeof(t_sysparallel_task), nullptr, atomtype_cant, 0);
    kivclass* w = class_new("sysparallel_worker", nullptr, as_method(&free_nothing), sizeof(t_sysparallel_worker),
                            nullptr, atomtype_cant, 0);
    if (!t || !w)
        return;
    class_obexoffset_set(t, offsetof(t_sysparallel_task, obex));
    class_obexoffset_set(w, offsetof(t_sysparallel_worker, obex));
    add_attr(t, "priority", "char", offsetof(t_sysparallel_task, priority));
    add_attr(t, "benchmark", "char", offsetof(t_sysparallel_task, benchmark));
    add_attr(t, "iteration", "long", offsetof(t_sysparallel_task, iteration));
    add_attr(t, "begintime", "float64", offsetof(t_sysparallel_task, begintime));
    add_attr(t, "endtime", "float64", offsetof(t_sysparallel_task, endtime));
    add_attr(w, "id", "long", offsetof(t_sysparallel_worker, id));
    add_attr(w, "begintime", "float64", offsetof(t_sysparallel_worker, begintime));
    add_attr(w, "endtime", "float64", offsetof(t_sysparallel_worker, endtime));
    class_addmethod(t, as_method(&sysparallel_task_execute), "execute", atomtype_cant, 0);
    class_addmethod(t, as_method(&sysparallel_task_cancel), "cancel", atomtype_cant, 0);
    class_addmethod(t, as_method(&sysparallel_task_workerproc), "workerproc", atomtype_cant, 0);
    class_addmethod(t, as_method(&sysparallel_task_data), "data", atomtype_cant, 0);
    class_addmethod(w, as_method(&sysparallel_worker_execute), "execute", atomtype_cant, 0);
    symbol* nobox = gensym("nobox");
    class_register(nobox, t);
    class_register(nobox, w);
    // The globals are set only once both classes are complete; if either could not be made, both
    // stay null and sysparallel_init reports failure.
    g_task_class = t;
    g_worker_class = w;
}

t_sysparallel_worker* make_worker(void* data, method proc, t_sysparallel_task* task, t_atom_long id)
{
    auto* w = static_cast<t_sysparallel_worker*>(object_alloc(g_worker_class));
    if (!w)
        return nullptr;
    w->data = data;
    w->workerproc = proc;
    w->task = task;
    w->id = id;
    w->begintime = 0;
    w->endtime = 0;
    return w;
}

}  // namespace

namespace kiv::sched {

long sysparallel_init()
{
    static std::once_flag once;
    // The setup runs once, even with threads racing here, and is not retried: after a failure each
    // later call returns -1 as well.
    std::call_once(once, [] {
        make_classes();
        parallel_low_pool();
        gensym("audiothreadcount");
        gensym("audiothreadjoin");
        gensym("audiothreadleave");
    });
    return g_task_class && g_worker_class ? 0 : -1;
}

}  // namespace kiv::sched

// A count of 0 or less is replaced by the processor count, and the result is cut to
// SYSPARALLEL_MAX_WORKERS. Returns null without a procedure or when an allocation fails.
KIV_EXPORT t_sysparallel_task* sysparallel_task_new(void* data, method workerproc, long count)
{
    if (!workerproc || kiv::sched::sysparallel_init() != 0)
        return nullptr;
    if (count <= 0)
        count = sysparallel_processorcount();
    if (count > SYSPARALLEL_MAX_WORKERS)
        count = SYSPARALLEL_MAX_WORKERS;
    auto* x = static_cast<t_sysparallel_task*>(object_alloc(g_task_class));
    if (!x)
        return nullptr;
    x->data = data;
    x->workerproc = workerproc;
    x->workercount = count;
    x->priority = SYSPARALLEL_PRIORITY_LOW;
    x->benchmark = 0;
    x->iteration = 0;
    x->begintime = 0;
    x->endtime = 0;
    x->cancel = 0;
    // pool and workers_made have to be set before the first object_free below, because
    // sysparallel_task_free reads both.
    x->pool = nullptr;
    x->workers_made = 0;
    x->flags = 0;
    x->workers = reinterpret_cast<t_sysparallel_worker**>(
        sysmem_newptrclear(sizeof(t_sysparallel_worker*) * SYSPARALLEL_MAX_WORKERS));
    if (!x->workers) {
        object_free(x);
        return nullptr;
    }
    for (long i = 0; i < count; ++i) {
        x->workers[i] = make_worker(data, workerproc, x, i);
        if (!x->workers[i]) {
            object_free(x);
            return nullptr;
        }
        // Raised after each success, so a failure at the third worker frees exactly the two
        // already made.
        x->workers_made = i + 1;
    }
    return x;
}

KIV_EXPORT t_kiv_err sysparallel_task_workercount(t_sysparallel_task* x, long count)
{
    if (!x)
        return -1;
    // The magnitude of a negative count, without negating LONG_MIN.
    t_atom_long n = count < 0 ? (count < -x->workers_made ? x->workers_made : -static_cast<t_atom_long>(count)) : count;
    // Zero asks for the processor count; the result is then cut to the workers that exist, since
    // no new ones are made here. With four made, -3 gives 3 and 8 gives 4.
    if (n == 0)
        n = sysparallel_processorcount();
    x->workercount = n < x->workers_made ? n : x->workers_made;
    return 0;
}

KIV_EXPORT void sysparallel_task_data(t_sysparallel_task* x, void* data)
{
    if (!x)
        return;
    x->data = data;
    // Overwrites the pointer in each worker of the array; workers made through
    // sysparallel_worker_new are not in it and keep theirs.
    for (t_atom_long i = 0; i < x->workers_made; ++i)
        x->workers[i]->data = data;
}

KIV_EXPORT void sysparallel_task_workerproc(t_sysparallel_task* x, method workerproc)
{
    if (!x)
        return;
    x->workerproc = workerproc;
    for (t_atom_long i = 0; i < x->workers_made; ++i)
        x->workers[i]->workerproc = workerproc;
}

KIV_EXPORT t_kiv_err sysparallel_task_cancel(t_sysparallel_task* x)
{
    // Only raises the flag and returns; it does not wait for running workers.
    if (x)
        x->cancel = 1;
    return 0;
}

KIV_EXPORT void sysparallel_task_free(t_sysparallel_task* x)
{
    if (!x)
        return;
    // The pool goes first because its threads may still be using the workers. It is null or a
    // private pool, since choose_pool never stores the shared low pool here.
    delete static_cast<kiv::sched::ParallelPool*>(x->pool);  // stops and joins its threads
    x->pool = nullptr;
    if (x->workers) {
        for (t_atom_long i = 0; i < x->workers_made; ++i)
            object_free(x->workers[i]);
        sysmem_freeptr(x->workers);
        x->workers = nullptr;
    }
    x->workers_made = 0;
}

KIV_EXPORT void sysparallel_task_benchprint(t_sysparallel_task* x)
{
    if (!x)
        return;
    post("SYSPARALLEL BENCH");
    post("PROCESSOR COUNT: %d", static_cast<int>(sysparallel_processorcount()));
    post("WORKER COUNT: %d", static_cast<int>(x->workercount));
    // Both stamps are 0 when the last execution ran with benchmark off, so this then prints 0.
    post("TOTAL TASK TIME:  %f", x->endtime - x->begintime);
    double sum = 0;
    for (t_atom_long i = 0; i < x->workercount; ++i) {
        // A missing worker adds nothing to the sum but still counts in the average's divisor.
        t_sysparallel_worker* w = i < x->workers_made ? x->workers[i] : nullptr;
        if (!w) {
            post("error trying to print worker[%d]", static_cast<int>(i));
            continue;
        }
        post("WORKER[%d] TIME:  %f", static_cast<int>(i), w->endtime - w->begintime);
        sum += w->endtime - w->begintime;
    }
    post("AVERAGE WORKER TIME: %f", x->workercount > 0 ? sum / static_cast<double>(x->workercount) : 0.0);
}

KIV_EXPORT t_sysparallel_worker* sysparallel_worker_new(void* data, method workerproc, t_sysparallel_task* task)
{
    if (!workerproc || !task || kiv::sched::sysparallel_init() != 0)
        return nullptr;
    // The worker is not entered in the task's array, so freeing the task leaves it to its creator.
    return make_worker(data, workerproc, task, 0);
}

KIV_EXPORT t_kiv_err sysparallel_worker_execute(t_sysparallel_worker* x)
{
    if (x)
        kiv::sched::run_parallel_worker(x);
    return 0;
}

KIV_EXPORT void sysparallel_worker_free(t_sysparallel_worker*) {}
