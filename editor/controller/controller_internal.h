// Shared pieces of the patcher controller.
#pragma once

#include "kiv/jpatchercontroller.h"

namespace kiv::editor::controller {

// The clock that times the coalescing window, in milliseconds; replaceable, returns the
// previous one.
using clock_fn = double (*)();
double now();
clock_fn set_clock(clock_fn fn);

// "begintransaction" / "endtransaction" to the controller's view, else to every view.
void report_begin(t_jpatchercontroller* x);
void report_end(t_jpatchercontroller* x);

}  // namespace kiv::editor::controller
