// Least form of the patcher queries: no patcher is known yet.
#include "objects/patcher_query.h"

extern "C" {

object* object_top_patcher(void*)
{
    return nullptr;
}

object* object_top_patcher_with_fallback(void*)
{
    return nullptr;
}
}
