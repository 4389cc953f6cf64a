#ifndef KIV_SYSMEM_H
#define KIV_SYSMEM_H

#include "kiv/types.h"

KIV_BEGIN_C

KIV_END_C

#endif
