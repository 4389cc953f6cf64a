// The timing helpers of parameters: a clock ("dataclock") and a main-thread queue element
// ("dataqelem") that hand a two-byte record to their callback.
#pragma once

#include "kiv/object.h"
#include "kiv/sched.h"

namespace kiv::params {

// Byte 0: open the hand-over context with the write-through bit; byte 1: the tick happened
// inside a context of code 2305.
struct HandOver {
    char write_through = 0;
    char from_2305 = 0;
};

using t_handover_fn = void (*)(void* user, HandOver record);

void data_timers_initclasses();

// A clock on the scheduler (the current one when null) calling fn(user, record).
object* dataclock_new(void* user, t_handover_fn fn, t_scheduler* s);
void dataclock_fdelay(object* clock, HandOver record, double delay);
void dataclock_unset(object* clock);

// A queue element calling fn(user, record) on the main thread.
object* dataqelem_new(void* user, t_handover_fn fn);
void dataqelem_set(object* q, HandOver record);

}  // namespace kiv::params
