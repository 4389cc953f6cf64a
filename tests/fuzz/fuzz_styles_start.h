// The start the fuzz programs of styles and templates share: a home folder of their own, the
// editing environment's kernel and patcher layers, and the style class.
#pragma once

#include <stdlib.h>

#include "fuzz_support.h"
#include "kiv/core.h"
#include "kiv/jpatcher.h"
#include "kiv/jstyle.h"

namespace kiv::fuzz {

// Once per process; the home folder's name begins with the prefix.
inline void start_styles(const char* home_prefix)
{
    static const bool done = [home_prefix] {
        private_home(home_prefix);
        start_quiet();
        if (kiv_core_init(KIV_TARGET_EDITOR) != 0 || kiv_patcher_init() != 0)
            abort();
        style_initclass();
        return true;
    }();
    (void)done;
}

}  // namespace kiv::fuzz
