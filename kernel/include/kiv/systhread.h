#ifndef KIV_SYSTHREAD_H
#define KIV_SYSTHREAD_H

#include "kiv/types.h"

KIV_BEGIN_C

KIV_END_C

#endif
