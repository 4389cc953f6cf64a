// The least registry of class namespaces: enough for creation by name and for the
// class-loading seam. The namespace layer replaces it with full registration (box
// finishing, read-only tables, aliases, loading of externals).
#pragma once

#include "kiv/class.h"

namespace kiv::objects {

// The namespace symbols "box" and "nobox".
symbol* namespace_box();
symbol* namespace_nobox();

}  // namespace kiv::objects
