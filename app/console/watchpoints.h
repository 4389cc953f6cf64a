// The application's side of watchpoints: cords and the trace command redrawn with the tracing
// state.
#pragma once

namespace kiv::app {

// Every watchpoint's cord is told it changed, and the "traceenable" check mark follows the
// tracing state (the kernel switches tracing off with its last watchpoint).
void watchpoints_redraw();

}  // namespace kiv::app
