// What the kernel asks about patchers without knowing the patcher model.
#pragma once

#include "kiv/patcher.h"
#include "kiv/types.h"

extern "C" {

// The top-level patcher containing the object ("#P" in its obex, else itself when it is a
// patcher), asked of the patcher interface; null when neither applies.
object* object_top_patcher(void* x);
// As object_top_patcher, falling back on the patcher of the first receiver of the object's
// first outlet.
object* object_top_patcher_with_fallback(void* x);

}

namespace kiv::objects {

// The patcher an object belongs to: "#P" in its obex, else the object itself when it is a
// patcher; null otherwise.
object* object_own_patcher(void* x);

}  // namespace kiv::objects
