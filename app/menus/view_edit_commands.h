// The Edit menu's undo, redo and select all, and the lock and save commands, as commands of the
// patcher view.
#pragma once

namespace kiv::app {

// Adds the commands to the patcher view's class; a second call does nothing.
void install_view_edit_commands();

}  // namespace kiv::app
