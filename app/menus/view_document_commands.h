// Locking and saving the front patcher from its window in the editing environment.
#pragma once

#include "kiv/class.h"

namespace kiv::app {

// Adds "lock" and "save" to the patcher view's commands (run by its command dispatcher), and the
// view's "saveto", "rawwindsave" and "rawwindsaveas" (also answered to "windsaveas").
void add_view_document_commands(kivclass* view, method dispatch);

}  // namespace kiv::app
