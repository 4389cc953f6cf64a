// Set-up of the boxes that report events of their patcher: loadbang, freebang, savebang,
// closebang and active.
#pragma once

#include "kiv/kernel.h"

KIV_BEGIN_C

KIV_EXPORT void active_initclass(void);
KIV_EXPORT void closebang_initclass(void);
KIV_EXPORT void freebang_initclass(void);
KIV_EXPORT void loadbang_initclass(void);
KIV_EXPORT void savebang_initclass(void);

KIV_END_C
