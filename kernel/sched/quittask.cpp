// Quit tasks: a stack of (function, argument) blocks, newest at the head. Mostly used from the
// main thread, but pools and services started on other threads install theirs too, so the list
// is changed under a lock; tasks run outside it.
#include <mutex>

#include "kiv/quittask.h"
#include "kiv/sysmem.h"

namespace {

struct quittask {
    quittask* next;
    t_quittask_fn fn;
    void* arg;
};

quittask* s_util_quittask_head = nullptr;
std::mutex s_quittask_lock;

// Unlinks and frees the newest task that matches; any argument when match_arg is false.
void remove_newest(t_quittask_fn fn, bool match_arg, void* arg)
{
    std::lock_guard lk(s_quittask_lock);
    for (quittask** link = &s_util_quittask_head; *link; link = &(*link)->next) {
        quittask* t = *link;
        if (t->fn == fn && (!match_arg || t->arg == arg)) {
            *link = t->next;
            sysmem_freeptr(t);
            return;
        }
    }
}

// Takes the newest task off the list; null when it is empty.
quittask* pop_newest()
{
    std::lock_guard lk(s_quittask_lock);
    quittask* t = s_util_quittask_head;
    if (t)
        s_util_quittask_head = t->next;
    return t;
}

}  // namespace

extern "C" {

KIV_EXPORT void quittask_install(t_quittask_fn fn, void* arg)
{
    // A failed allocation is reported by the allocator; the task is then not installed.
    auto t = reinterpret_cast<quittask*>(sysmem_newptr(sizeof(quittask)));
    if (!t)
        return;
    t->fn = fn;
    t->arg = arg;
    std::lock_guard lk(s_quittask_lock);
    t->next = s_util_quittask_head;
    s_util_quittask_head = t;
}

KIV_EXPORT void quittask_remove(t_quittask_fn fn)
{
    remove_newest(fn, false, nullptr);
}

KIV_EXPORT void quittask_remove2(t_quittask_fn fn, void* arg)
{
    remove_newest(fn, true, arg);
}

KIV_EXPORT void quittask_exec(void)
{
    while (quittask* t = pop_newest()) {
        if (t->fn)
            t->fn(t->arg);
        sysmem_freeptr(t);
    }
}

}  // extern "C"
