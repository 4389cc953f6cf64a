/*
 * Runs a call at once on the main thread, or parks it with copied atoms in one mutex-guarded queue
 * that defer_seam_run drains in arrival order.
 */
#include "sched/defer_seam.h"

#include <deque>
#include <mutex>
#include <vector>

#include "kiv/systhread.h"

namespace kiv::sched {
namespace {

struct Pending {
    object* x;
    DeferredCall fn;
    symbol* s;
    std::vector<atom> atoms;
};

std::mutex g_lock;
std::deque<Pending>& queue()
{
    static auto* q = new std::deque<Pending>;  // lives to the end of the process
    return *q;
}

}  // namespace

bool defer_seam_medium(object* x, DeferredCall fn, symbol* s, short ac, const atom* av)
{
    if (systhread_ismainthread()) {
        fn(x, s, ac, const_cast<atom*>(av));
        return false;
    }
    Pending p{x, fn, s, {}};
    // A null av or a count of zero or less leaves the list empty; the run then passes a count of 0
    // and a null pointer.
    if (av && ac > 0)
        p.atoms.assign(av, av + ac);
    std::lock_guard<std::mutex> hold(g_lock);
    queue().push_back(std::move(p));
    return true;
}

int defer_seam_run()
{
    int ran = 0;
    for (;;) {
        Pending p;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            if (queue().empty())
                return ran;
            p = std::move(queue().front());
            queue().pop_front();
        }
        // The lock is free here, so fn may queue more calls or ask for the count without deadlock.
        // The atoms belong to p and die with this pass, so fn must not keep the pointer.
        p.fn(p.x, p.s, short(p.atoms.size()), p.atoms.empty() ? nullptr : p.atoms.data());
        ++ran;
    }
}

int defer_seam_pending()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return int(queue().size());
}

}  // namespace kiv::sched
