/* Loadbang suspension: while suspended (suspensions nest), loadbang is held back. */
#ifndef KIV_JLOADBANG_H
#define KIV_JLOADBANG_H

#include "kiv/export.h"

KIV_BEGIN_C

/* Each returns the suspension count after the call. */
KIV_EXPORT long loadbang_suspend(void);
KIV_EXPORT long loadbang_resume(void);

KIV_END_C

#endif
