// Locking and saving the front patcher from its window in the editing environment.
#pragma once

namespace kiv::app {

// Adds "lock" and "save" to the patcher view's commands, and the view's "saveto",
// "rawwindsave" and "rawwindsaveas"; a second call does nothing.
void install_view_document_commands();

}  // namespace kiv::app
