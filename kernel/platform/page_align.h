// The table that goes with the page-alignment switch (sysmem_setmempagealign).
#pragma once

#include "kiv/hashtab.h"

namespace kiv::platform {

// The switch's table: made (empty, 1023 slots) the first time the switch is turned on, and
// kept for the life of the process; null before that.
t_hashtab* page_align_table();

}  // namespace kiv::platform
