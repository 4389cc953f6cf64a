// Parameters of a patcher tree by long name, for the listener classes and param.api.
#pragma once

#include <vector>

#include "kiv/object.h"

namespace kiv::params {

// The owner of the usable parameter of that long name in the patcher's top-level tree, or null.
object* parameter_owner_named(object* patcher, symbol* name);
// The long names of the tree's usable parameters, sorted byte by byte.
std::vector<symbol*> parameter_names_of(object* patcher);

}  // namespace kiv::params
