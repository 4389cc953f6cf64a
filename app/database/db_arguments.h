// The attribute arguments of the SQL layer's database objects.
#pragma once

#include <vector>

#include "kiv/atom.h"

namespace kiv::app {

/* The attribute arguments db_open_ext makes its "sqlite" object with; false when the path
   cannot be made native. */
bool db_open_arguments(symbol* dbname, const char* fullpath, long flags, std::vector<atom>& args);

}  // namespace kiv::app
