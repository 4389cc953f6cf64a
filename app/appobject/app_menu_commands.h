// The application object's menu commands (new documents, help, windows, editor-only panels,
// scheduler switches, snap to grid, the message-trace debugger, quitting).
#pragma once

#include "kiv/class.h"
#include "kiv/object.h"

namespace kiv::app {

void add_menu_commands(kivclass* c);
// "quit" (deferred to the low-priority queue) and "quitnow", among the class methods.
void add_quit_messages(kivclass* c);
// Switches message tracing on or off, locking overdrive off while it is on. Switching off while
// the debugger is stepping only continues; the trace stays on until the next request.
void trace_enable(object* app, long on);
// The snap-to-grid state the patcher views read through "g_kiv_snaptogrid".
t_atom_long* snaptogrid_state();
// Snap to grid and tracing back at their first values (the application object's end).
void menu_commands_reset();

}  // namespace kiv::app
