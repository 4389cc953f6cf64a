// Main-thread clocks: a clock with a queue element is run by the main queue instead of the
// poll. The element is attached and detached under the clock's list mutex, which the poll
// holds while it reads it.
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "sched/qelem_internal.h"
#include "sched/scheduler.h"

namespace {

void run_clock(void* clock)
{
    clock_doexecute(static_cast<t_clock*>(clock));
}

}  // namespace

extern "C" {

KIV_EXPORT void clock_set_mainthread(t_clock* c, long flag)
{
    if (!c)
        return;
    t_qelem* made = flag ? qelem_new(c, run_clock) : nullptr;
    t_qelem* dropped = nullptr;
    t_scheduler* r = kiv::sched::lock_list(c->scheduler);
    if (flag) {
        if (!c->mainthread_element) {
            c->mainthread_element = made;
            made = nullptr;
        }
    } else {
        dropped = static_cast<t_qelem*>(c->mainthread_element);
        c->mainthread_element = nullptr;
    }
    kiv::sched::unlock_list(r);
    qelem_free(made);  // it had one already
    kiv::sched::qelem_free_after_run(dropped);
}

}  // extern "C"
