// Main-thread clocks: a clock with a queue element is run by the main queue instead of the
// poll. The element is attached and detached under the clock's list mutex, which the poll
// holds while it reads it. The element holds its own copy of the clock's callback and
// argument, so a run taken off the queue never reads the clock or the element again, and
// freeing either does not wait for a run on another thread.
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "classes/method_call.h"
#include "sched/scheduler.h"

extern "C" {

KIV_EXPORT void clock_set_mainthread(t_clock* c, long flag)
{
    if (!c)
        return;
    t_qelem* made =
        flag ? qelem_new(c->argument, kiv::objects::method_as<t_qelem_fn>(c->callback)) : nullptr;
    // A queued run goes with the owner's purge, as the clock does.
    if (made && c->owner)
        qelem_setowner(made, c->owner);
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
    qelem_free(dropped);
}

}  // extern "C"
