// The services class-word resolution takes from the layers above.
#include "kiv/jloader.h"

namespace {

t_loader_hooks s_hooks{};

}  // namespace

extern "C" {

const t_loader_hooks* loader_hooks(void)
{
    return &s_hooks;
}

t_loader_hooks loader_sethooks(const t_loader_hooks* hooks)
{
    const t_loader_hooks previous = s_hooks;
    s_hooks = hooks ? *hooks : t_loader_hooks{};
    return previous;
}

}
