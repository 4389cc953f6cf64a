/* The operator hover help ("helpover" in "nobox") and its bubble box ("helpoverui" in "box").
   Main thread only. */
#pragma once

#include "kiv/types.h"

KIV_BEGIN_C

void helpover_initclass(void);

KIV_END_C

#ifdef __cplusplus
#include <cstddef>

namespace kiv::app::docs {
// The popups alive now, and a popup's patcher (null for anything else).
size_t helpover_count();
object* helpover_patcher(object* popup);
}  // namespace kiv::app::docs
#endif
