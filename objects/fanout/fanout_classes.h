// Set-up of the fan-out and switching boxes: trigger, unpack, switch and stripnote.
#pragma once

#include "kiv/kernel.h"

KIV_BEGIN_C

KIV_EXPORT void trigger_initclass(void);
KIV_EXPORT void unpack_initclass(void);
KIV_EXPORT void switch_initclass(void);
KIV_EXPORT void stripnote_initclass(void);
// Constructors the object maker names as extra creators.
KIV_EXPORT void* unpack_new(symbol* s, long ac, atom* av);
KIV_EXPORT void* stripnote_new(void);

KIV_END_C
