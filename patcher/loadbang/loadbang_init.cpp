// A freed patcher leaves the loadbang queue.
#include "jpatcher/jpatcher_internal.h"
#include "kiv/jloadbang.h"
#include "kiv/jpatcher_hooks.h"

namespace kiv::patcher {

void loadbang_init()
{
    t_jpatcher_hooks hooks = *jpatcher_hooks();
    hooks.loadbang_deleteobject = loadbang_deleteobject;
    jpatcher_sethooks(&hooks);
}

}  // namespace kiv::patcher
