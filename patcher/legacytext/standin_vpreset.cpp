// Stand-in for the legacy preset container until its own source is merged; that definition
// replaces this weak one. No container is made here.
#include "kiv/types.h"

extern "C" __attribute__((weak)) void* vpreset_new(void)
{
    return nullptr;
}
