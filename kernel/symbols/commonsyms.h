// The common-symbol table inside the kernel.
#pragma once

#include "kiv/commonsyms.h"

KIV_BEGIN_C

// Builds the table unless it exists: one kernel memory block, word 0 = 500, then gensym of
// each slot's text in slot order (a failed gensym leaves its slot null).
void common_symbols_init_internal(void);

KIV_END_C
