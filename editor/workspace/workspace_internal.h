// Shared pieces of the patcher's workspace side.
#pragma once

#include <string>

#include "kiv/dictionary.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jworkspace.h"

namespace kiv::editor::workspace {

// The dictionary under restore: set only while a restore runs, for the subpatchers made then.
t_dictionary*& under_restore();

// Nonzero while the service reports a restore; kind receives its kind (0 without a service).
bool inside_restore(char* kind = nullptr);

// The entry of "subpatchers" filed under the patcher's box path, or null.
t_dictionary* subpatcher_entry(t_dictionary* d, t_jpatcher* p);

// The patcher's edit controller, or null.
inline t_jpatchercontroller* controller_of(t_jpatcher* p)
{
    return p && p->controller && jpatchercontroller_getpatcher(p->controller)
               ? reinterpret_cast<t_jpatchercontroller*>(p->controller)
               : nullptr;
}

// A symbol or string entry as text; empty when absent.
std::string text_entry(t_dictionary* d, const char* key);

}  // namespace kiv::editor::workspace
