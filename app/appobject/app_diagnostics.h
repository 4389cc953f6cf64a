// The application object's diagnostic and developer messages: reports of symbols, paths,
// externals and formats, diagnostic switches of the kernel and the drawing layer, small
// self-tests, and a few queries of other code.
#pragma once

#include "kiv/class.h"
#include "kiv/object.h"

namespace kiv::app {

void add_diagnostic_messages(kivclass* c);
// "testschedulepurge" with its delays multiplied by scale (1 for the message): four delayed
// calls whose strings are freed at once. The number of those calls that ran so far.
void app_testschedulepurge_scaled(object* app, t_atom_long scale);
long app_schedulepurge_runs();
// "membench": timed allocations and releases of four size ranges, logged, run on the caller's
// thread and once more by a clock on the scheduler's.
void add_membench_message(kivclass* c);
// The allocations of each "membench" pass (10,240 for the message; 0 puts that back).
void app_membench_setallocations(long n);
// Whether a tracer (a debugger) is attached to the process: TracerPid in /proc/self/status.
bool process_is_traced();

}  // namespace kiv::app

extern "C" KIV_EXPORT long kiv_debug_is_debugger_attached(void);
