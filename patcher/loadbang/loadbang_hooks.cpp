// The services the loadbang passes take from the layers above.
#include "kiv/jloadbang.h"

namespace {

t_loadbang_hooks s_hooks{};

}  // namespace

extern "C" {

const t_loadbang_hooks* loadbang_hooks(void)
{
    return &s_hooks;
}

t_loadbang_hooks loadbang_sethooks(const t_loadbang_hooks* hooks)
{
    const t_loadbang_hooks previous = s_hooks;
    s_hooks = hooks ? *hooks : t_loadbang_hooks{};
    return previous;
}

}
