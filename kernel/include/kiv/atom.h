#ifndef KIV_ATOM_H
#define KIV_ATOM_H

#include "kiv/types.h"

KIV_BEGIN_C

KIV_END_C

#endif
