// Shared pieces of the patcher controller.
#pragma once

#include "kiv/jpatchercontroller.h"

namespace kiv::editor::controller {

// The clock that times the coalescing window, in milliseconds; replaceable, returns the
// previous one.
using clock_fn = double (*)();
double now();
clock_fn set_clock(clock_fn fn);

// A new-box list taken off the controller while its loadbangs run.
struct Delivery {
    t_atom_long count;
    atom* boxes;
    Delivery* outer;
};

// Clears every entry holding the box, in the waiting list and in the lists being delivered.
void forget_box(t_jpatchercontroller* x, void* box);

// "begintransaction" / "endtransaction" to the controller's view, else to every view.
void report_begin(t_jpatchercontroller* x);
void report_end(t_jpatchercontroller* x);

}  // namespace kiv::editor::controller
