// The request ring of the asynchronous file thread, the thread itself and its quit task.
// A slot is free only when done: the running request keeps its slot, so a full ring is
// refused rather than overwriting it. The idle thread and waiting requesters sleep on
// conditions instead of polling. Once the quit task has ended the thread, the next file made
// (in a kernel started again) starts an empty ring and a new thread.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "kiv/post.h"
#include "kiv/quittask.h"
#include "kiv/systhread.h"
#include "platform/asyncfile_internal.h"

namespace {

constexpr long kSlots = 4096;

enum SlotState : t_int32 { kDone = 0, kQueued = 1, kRunning = 2 };

struct Slot {
    t_int32 state = kDone;
    t_asyncfile_params* params = nullptr;
    uint64_t ticket = 0;  // tells a reuse of the slot from the request a requester waits for
};

struct Ring {
    std::mutex mutex;
    std::condition_variable work;  // a request was queued
    std::condition_variable done;  // a request was finished or the thread ended
    Slot slots[kSlots];
    long head = 0;
    long queued = 0;
    bool running = false;  // the slot before head holds the running request
    bool started = false;
    bool serving = false;  // the thread is there to take requests
    bool exiting = false;
    bool closed = false;   // a quit request was queued: no other request would run
    bool ended = false;    // the quit task ended the thread: the next start makes a new one
    uint64_t tickets = 0;
    t_systhread thread = nullptr;
};

// Set on the asynchronous file thread: its callbacks and methods may make requests too.
thread_local bool t_on_thread = false;

Ring& ring()
{
    static Ring* r = new Ring;  // outlives every thread that may still touch it
    return *r;
}

bool full(const Ring& r)
{
    return r.queued + (r.running ? 1 : 0) >= kSlots;
}

void finish(Ring& r, Slot& slot)
{
    std::lock_guard<std::mutex> hold(r.mutex);
    slot.state = kDone;
    r.running = false;
    r.done.notify_all();
}

void* threadproc(void*)
{
    systhread_set_name("asyncfile");
    t_on_thread = true;
    Ring& r = ring();
    for (;;) {
        std::unique_lock<std::mutex> lock(r.mutex);
        r.work.wait(lock, [&] { return r.queued > 0; });
        Slot& slot = r.slots[r.head];
        slot.state = kRunning;
        r.running = true;
        --r.queued;
        r.head = (r.head + 1) % kSlots;
        t_asyncfile_params* p = slot.params;
        lock.unlock();

        const bool quit = p->kind == ASYNCFILE_QUIT;
        if (!quit)
            kiv::asyncfile::perform(p);
        if (p->callback)
            p->callback(p);
        if (quit) {
            lock.lock();
            r.serving = false;
            lock.unlock();
            finish(r, slot);
            return nullptr;
        }
        finish(r, slot);
    }
}

// Queues under the lock; waits for the request when asked and a thread serves the ring.
// The thread itself cannot wait for its own work: a waiting request it makes (from a callback
// or a method) is carried out at once.
t_kiv_err enqueue(t_asyncfile_params* p)
{
    if (!p)
        return -1;
    Ring& r = ring();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (!r.started || full(r) || ((r.exiting || r.closed) && p->kind != ASYNCFILE_QUIT))
        return -1;
    if (p->kind == ASYNCFILE_QUIT)
        r.closed = true;
    const bool wait = (p->flags & ASYNCFILE_FLAG_WAIT) && !t_on_thread;
    if (t_on_thread && (p->flags & ASYNCFILE_FLAG_WAIT) && p->kind != ASYNCFILE_QUIT) {
        lock.unlock();
        kiv::asyncfile::perform(p);
        if (p->callback)
            p->callback(p);
        return 0;
    }
    Slot& slot = r.slots[(r.head + r.queued) % kSlots];
    slot.state = kQueued;
    slot.params = p;
    const uint64_t ticket = slot.ticket = ++r.tickets;
    ++r.queued;
    r.work.notify_one();
    if (wait)
        r.done.wait(lock, [&] { return slot.ticket != ticket || slot.state == kDone || !r.serving; });
    return 0;
}

t_kiv_err enqueue_kind(t_asyncfile_params* p, t_int32 kind)
{
    if (!p)
        return -1;
    p->kind = kind;
    return enqueue(p);
}

}  // namespace

namespace kiv::asyncfile {

void ensure_started()
{
    Ring& r = ring();
    {
        std::lock_guard<std::mutex> hold(r.mutex);
        if (r.started && !r.ended)
            return;
        if (r.ended) {
            // What was queued after the quit has nothing to run it: it is dropped.
            for (Slot& slot : r.slots)
                slot = Slot{};
            r.head = 0;
            r.queued = 0;
            r.running = false;
            r.exiting = false;
            r.closed = false;
            r.ended = false;
        }
        r.started = true;
        r.serving = true;
    }
    t_systhread thread = nullptr;
    const long err = systhread_create(threadproc, nullptr, 0, 0, 0, &thread);
    std::lock_guard<std::mutex> hold(r.mutex);
    if (err != 0) {
        r.serving = false;
        error("asyncfile thread could not be created: %ld", err);
    } else {
        r.thread = thread;
    }
    quittask_install(asyncfile_terminate, nullptr);
}

bool closed()
{
    Ring& r = ring();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (!r.closed)
        return false;
    if (!t_on_thread)
        r.done.wait(lock, [&] { return !r.serving; });
    return true;
}

}  // namespace kiv::asyncfile

extern "C" {

KIV_EXPORT t_kiv_err asyncfile_makerequest(t_asyncfile_params* p)
{
    return enqueue(p);
}

KIV_EXPORT t_kiv_err asyncfile_read(t_asyncfile_params* p)
{
    return enqueue_kind(p, ASYNCFILE_READ);
}

KIV_EXPORT t_kiv_err asyncfile_write(t_asyncfile_params* p)
{
    return enqueue_kind(p, ASYNCFILE_WRITE);
}

KIV_EXPORT t_kiv_err asyncfile_object_method(t_asyncfile_params* p)
{
    return enqueue_kind(p, ASYNCFILE_OBJECT_METHOD);
}

void asyncfile_terminate(void*)
{
    Ring& r = ring();
    t_systhread thread = nullptr;
    {
        std::unique_lock<std::mutex> lock(r.mutex);
        if (!r.started || r.exiting)
            return;
        r.exiting = true;
        thread = r.thread;
        r.thread = nullptr;
        if (r.serving) {
            // Requests queued before quitting are still carried out: wait for room.
            r.done.wait(lock, [&] { return !full(r) || !r.serving; });
        }
    }
    static t_asyncfile_params quit{};
    quit.kind = ASYNCFILE_QUIT;
    quit.flags = ASYNCFILE_FLAG_WAIT;
    enqueue(&quit);
    if (thread)
        systhread_join(thread, nullptr);
    std::lock_guard<std::mutex> hold(r.mutex);
    r.ended = true;
}

}  // extern "C"
