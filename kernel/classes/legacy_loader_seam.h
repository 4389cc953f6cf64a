// The least external loader, until the file and path layer loads externals: opens a shared
// object, finds its entry (ext_main, else main) and runs it inside an old-style definition in
// the fixed install order: c_setup -> entry -> check_alias -> c_install(null).
#pragma once

#include "kiv/types.h"

namespace kiv::objects {

// Installs the external at the file path as the provider of the class name; path_id names
// its folder (0: none). The library stays loaded for the run. 0, or -1 (logged) when it
// cannot be opened or has no entry, -2 for a null path or name.
t_kiv_err legacy_loader_install(const char* file_path, symbol* classname, short path_id);

}  // namespace kiv::objects
