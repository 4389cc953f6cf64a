/* An external without an entry function. */
#include "kiv/kernel.h"

KIV_EXPORT int noentry_answer(void)
{
    return 42;
}
