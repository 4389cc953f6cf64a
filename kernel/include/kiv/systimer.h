#ifndef KIV_SYSTIMER_H
#define KIV_SYSTIMER_H

#include "kiv/types.h"

KIV_BEGIN_C

KIV_END_C

#endif
