// The start the fuzz programs of patcher texts and files share: a home folder of their own, the
// runtime's kernel and patcher layers (and the layer the caller names, such as the objects'), a
// quiet console.
#pragma once

#include <stdlib.h>

#include <string>

#include "fuzz_support.h"
#include "kiv/core.h"
#include "kiv/jpatcher.h"
#include "kiv/kernel.h"
#include "kiv/path.h"

namespace kiv::fuzz {

// Once per process; the home folder's name begins with the prefix, and `more` starts one layer
// further when given. The home folder's path id.
inline short start_patcher_runtime(const char* home_prefix, t_kiv_err (*more)() = nullptr)
{
    static const short home = [home_prefix, more] {
        const std::string& folder = private_home(home_prefix);
        start_quiet();
        if (kiv_core_init(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME) != 0 || kiv_patcher_init() != 0 ||
            (more && more() != 0))
            abort();
        static SilentCore core;
        kiv::set_core_interface(&core);
        short path = 0;
        char name[MAX_FILENAME_CHARS];
        if (path_frompathname(folder.c_str(), &path, name) != 0)
            abort();
        return path;
    }();
    return home;
}

}  // namespace kiv::fuzz
