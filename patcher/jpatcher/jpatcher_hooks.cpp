// The table of services the patcher takes from the layers above it.
#include "kiv/jpatcher_hooks.h"

namespace {

t_jpatcher_hooks s_hooks{};

}  // namespace

extern "C" {

const t_jpatcher_hooks* jpatcher_hooks(void)
{
    return &s_hooks;
}

t_jpatcher_hooks jpatcher_sethooks(const t_jpatcher_hooks* hooks)
{
    const t_jpatcher_hooks previous = s_hooks;
    s_hooks = hooks ? *hooks : t_jpatcher_hooks{};
    return previous;
}

}
