// The background-task pool: four workers taking requests in arrival order, cancelling,
// joining and purging, and the main-thread completions. Idle workers and waiting callers
// sleep on conditions instead of polling.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "kiv/eventcontext.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"
#include "sched/backgroundtask_internal.h"

namespace {

using kiv::backgroundtask::MessageRecord;
using Request = t_backgroundtask_request;

constexpr int kWorkers = 4;
constexpr t_atom_long kTaskEventKind = 14;

struct Pool {
    std::mutex mutex;
    std::condition_variable work;     // a request was queued, or quit
    std::condition_variable changed;  // a request left the execute list
    std::deque<Request*> requests;    // queued, in arrival order
    std::vector<Request*> executing;
    std::deque<Request*> completions; // for the main thread, in the order tasks finished
    bool init = false;
    bool exit = false;
    t_systhread threads[kWorkers] = {};
    t_qelem* completion_qelem = nullptr;
};

// The request this worker thread is running, if any: calls from its own task or completion
// never wait for it, which would wait for ever.
thread_local const Request* t_running = nullptr;
// Set when that request's own task purges its owner: its completion must not reach it.
thread_local bool t_purged = false;

Pool& task_pool()
{
    static Pool* p = new Pool;  // outlives the workers
    return *p;
}

template <class List>
bool contains(const List& list, const Request* r)
{
    return std::find(list.begin(), list.end(), r) != list.end();
}

template <class List>
void remove(List& list, const Request* r)
{
    list.erase(std::find(list.begin(), list.end(), r));
}

// Frees a request that has left every list, with the message record of a message request.
void free_request(Request* r)
{
    if (kiv::backgroundtask::is_message_request(r))
        kiv::backgroundtask::method_caller_free(static_cast<MessageRecord*>(r->owner));
    sysmem_freeptr(r);
}

void complete(Pool& p, Request* r)
{
    t_running = r;
    t_purged = false;
    eventcontext_begin(kTaskEventKind, 0, 0, r->owner);
    r->task(r->owner, r->arg, r);
    r->state = BACKGROUNDTASK_DONE;
    const bool on_main = (r->flags & BACKGROUNDTASK_FLAG_MAINTHREAD) && !t_purged;
    if (!on_main && r->completion && !t_purged)
        r->completion(r->owner, r->arg, r);
    eventcontext_end();
    t_running = nullptr;

    std::unique_lock<std::mutex> lock(p.mutex);
    remove(p.executing, r);
    if (on_main)
        p.completions.push_back(r);
    p.changed.notify_all();
    lock.unlock();
    if (on_main)
        qelem_set(p.completion_qelem);
    else
        free_request(r);
}

void* task_threadproc(void*)
{
    systhread_set_name("backgroundtask");
    Pool& p = task_pool();
    for (;;) {
        std::unique_lock<std::mutex> lock(p.mutex);
        p.work.wait(lock, [&] { return p.exit || !p.requests.empty(); });
        if (p.exit)
            return nullptr;
        Request* r = p.requests.front();
        p.requests.pop_front();
        p.executing.push_back(r);
        r->state = BACKGROUNDTASK_RUNNING;
        lock.unlock();
        complete(p, r);
    }
}

void mainthread_completion(void*)
{
    Pool& p = task_pool();
    for (;;) {
        std::unique_lock<std::mutex> lock(p.mutex);
        if (p.completions.empty())
            return;
        Request* r = p.completions.front();
        p.completions.pop_front();
        lock.unlock();
        if (r->completion)
            r->completion(r->owner, r->arg, r);
        free_request(r);
    }
}

// Called with the pool's mutex held.
void start_pool(Pool& p)
{
    p.completion_qelem = qelem_new(nullptr, mainthread_completion);
    p.init = true;
    for (t_systhread& thread : p.threads) {
        const long err = systhread_create(task_threadproc, nullptr, 0, 0, 0, &thread);
        if (err != 0) {
            thread = nullptr;
            error("backgroundtask thread could not be created: %ld", err);
        }
    }
}

// The pool's lock, held; not held when the pool has not been made yet.
std::unique_lock<std::mutex> lock_made(Pool& p)
{
    std::unique_lock<std::mutex> lock(p.mutex);
    if (!p.init)
        lock.unlock();
    return lock;
}

// Whether the request runs on another thread than the caller's.
bool running_elsewhere(const Pool& p, const Request* r)
{
    return r != t_running && contains(p.executing, r);
}

// Waits, with the lock held, until the request is neither queued nor running on another
// thread.
void wait_until_gone(Pool& p, std::unique_lock<std::mutex>& lock, const Request* r)
{
    p.changed.wait(lock, [&] { return !contains(p.requests, r) && !running_elsewhere(p, r); });
}

// Whether the request is the object's, or a message request that targets the object or
// reports to it.
bool belongs_to(const Request* r, const void* owner)
{
    if (r->owner == owner)
        return true;
    if (!kiv::backgroundtask::is_message_request(r))
        return false;
    const auto* m = static_cast<const MessageRecord*>(r->owner);
    return m->target == owner || m->completion_target == owner;
}

template <class List>
bool any_of_object(const List& list, const void* owner)
{
    return std::any_of(list.begin(), list.end(), [&](const Request* r) { return belongs_to(r, owner); });
}

// Whether a request of the object runs on another thread than the caller's.
bool any_running_elsewhere(const Pool& p, const void* owner)
{
    return std::any_of(p.executing.begin(), p.executing.end(),
                       [&](const Request* r) { return r != t_running && belongs_to(r, owner); });
}

// Moves the object's requests from the list to taken, keeping the order of the others.
template <class List>
void take_of_object(List& list, const void* owner, std::vector<Request*>& taken)
{
    auto mine = std::stable_partition(list.begin(), list.end(), [&](const Request* r) { return !belongs_to(r, owner); });
    taken.insert(taken.end(), mine, list.end());
    list.erase(mine, list.end());
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err backgroundtask_execute(void* owner, void* arg, t_backgroundtask_fn task,
                                            t_backgroundtask_fn completion, t_backgroundtask_request** request,
                                            t_atom_ulong flags)
{
    if (request)
        *request = nullptr;
    Pool& p = task_pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    if (!p.init)
        start_pool(p);
    if (p.exit)
        return -1;
    auto r = reinterpret_cast<Request*>(sysmem_newptrclear(sizeof(Request)));
    if (!r)
        return -1;
    r->flags = flags;
    r->state = BACKGROUNDTASK_QUEUED;
    r->owner = owner;
    r->arg = arg;
    r->task = task;
    r->completion = completion;
    if (request)
        *request = r;
    p.requests.push_back(r);
    p.work.notify_one();
    return 0;
}

KIV_EXPORT long backgroundtask_cancel(t_backgroundtask_request* request)
{
    Pool& p = task_pool();
    std::unique_lock<std::mutex> lock = lock_made(p);
    if (!lock)
        return 0;
    if (contains(p.requests, request)) {
        remove(p.requests, request);
        p.changed.notify_all();
        lock.unlock();
        free_request(request);
        return 0;
    }
    wait_until_gone(p, lock, request);
    return 1;
}

KIV_EXPORT t_kiv_err backgroundtask_join(t_backgroundtask_request* request)
{
    Pool& p = task_pool();
    std::unique_lock<std::mutex> lock = lock_made(p);
    if (!lock)
        return 0;
    if (!contains(p.requests, request) && !contains(p.executing, request))
        return -1;
    wait_until_gone(p, lock, request);
    return 0;
}

KIV_EXPORT void backgroundtask_purge_object(void* owner)
{
    Pool& p = task_pool();
    std::unique_lock<std::mutex> lock = lock_made(p);
    if (!lock)
        return;
    // The lists are searched afresh after every wait: a request that finished meanwhile may
    // have been freed and its address reused by a request of another object. Requests that
    // the running ones queue are taken too.
    if (t_running && belongs_to(t_running, owner))
        t_purged = true;
    std::vector<Request*> unrun;
    for (;;) {
        take_of_object(p.requests, owner, unrun);
        if (!any_running_elsewhere(p, owner))
            break;
        p.changed.wait(lock);
    }
    // Completions still waiting for the main thread would reach the object after its owner
    // has freed it.
    take_of_object(p.completions, owner, unrun);
    if (!unrun.empty())
        p.changed.notify_all();
    lock.unlock();
    for (Request* r : unrun)
        free_request(r);
}

KIV_EXPORT void backgroundtask_join_object(void* owner)
{
    Pool& p = task_pool();
    std::unique_lock<std::mutex> lock = lock_made(p);
    if (!lock)
        return;
    p.changed.wait(lock, [&] { return !any_of_object(p.requests, owner) && !any_running_elsewhere(p, owner); });
}

void backgroundtask_terminate(void)
{
    Pool& p = task_pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    if (!p.init || p.exit)
        return;
    p.exit = true;
    p.work.notify_all();
    lock.unlock();
    for (t_systhread thread : p.threads)
        if (thread)
            systhread_join(thread, nullptr);
    lock.lock();
    // Requests still queued, and completions the main thread has not run, never run.
    std::deque<Request*> unrun;
    unrun.swap(p.requests);
    unrun.insert(unrun.end(), p.completions.begin(), p.completions.end());
    p.completions.clear();
    lock.unlock();
    for (Request* r : unrun)
        free_request(r);
}

}  // extern "C"
