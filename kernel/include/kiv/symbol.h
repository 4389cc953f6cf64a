#ifndef KIV_SYMBOL_H
#define KIV_SYMBOL_H

#include "kiv/types.h"

KIV_BEGIN_C

KIV_END_C

#endif
