// The patcher layer's pre-made symbols: global pointers named ps_ followed by the text
// (see kernel_syms_list.h), bound on the main thread at start-up and read without a lock.
#pragma once

#include "kiv/types.h"
#include "objects/kernel_syms_list.h"

KIV_BEGIN_C

#define KIV_DECLARE_PATCHER_SYM(name, text) extern symbol* ps_##name;
KIV_PATCHER_SYMS(KIV_DECLARE_PATCHER_SYM)
KIV_PATCHER_KERNEL_SYMS(KIV_DECLARE_PATCHER_SYM, KIV_DECLARE_PATCHER_SYM)
#undef KIV_DECLARE_PATCHER_SYM

// The translated "All" followed by a space and U+25BE (a small black down-pointing triangle).
extern symbol* ps_All;

// Binds the pointers of KIV_PATCHER_SYMS.
void jpatcher_syms_init(void);
// Calls jpatcher_syms_init, then binds the pointers of KIV_PATCHER_KERNEL_SYMS and ps_All.
// Each call binds again: translated texts take the translation in force.
void jpatcher_kernel_syms_init(void);

KIV_END_C

namespace kiv::objects {

// The text of ps_All for a translated "All": cut at a character boundary so that the
// space, the triangle and the terminating zero fit 32 bytes.
void compose_all_text(const char* all, char (&out)[32]);

}  // namespace kiv::objects
