// The double-click that opens an object's Parameters window, given to the class "param_tester".
#pragma once

#include "kiv/class.h"

namespace kiv::app {

// Class hook of "param_tester": adds "dblclick", which opens the Parameters window of the
// object's hub, or shows an obtrusive error when the object has no hub.
void param_tester_register_editor(kivclass* c);

// Files the hook under "param_tester"; classes of that name registered later get it.
void register_param_tester_hook();

}  // namespace kiv::app
