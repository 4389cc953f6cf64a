// The services the walks take from the layers above: the error bar, text windows, folders.
#include "kiv/jtraverse.h"

namespace {

t_jtraverse_hooks s_hooks{};

}  // namespace

extern "C" {

const t_jtraverse_hooks* jtraverse_hooks(void)
{
    return &s_hooks;
}

t_jtraverse_hooks jtraverse_sethooks(const t_jtraverse_hooks* hooks)
{
    const t_jtraverse_hooks previous = s_hooks;
    s_hooks = hooks ? *hooks : t_jtraverse_hooks{};
    return previous;
}

}
