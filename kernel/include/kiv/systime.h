#ifndef KIV_SYSTIME_H
#define KIV_SYSTIME_H

#include "kiv/types.h"

KIV_BEGIN_C

KIV_END_C

#endif
