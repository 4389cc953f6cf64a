// The tables of services that loading and the loadbang passes take from the layers above.
#include "kiv/jloadbang.h"
#include "kiv/jloader.h"

namespace {

template <class T>
T& table()
{
    static T hooks{};
    return hooks;
}

// Replaces the table (null: every entry empty); the previous table is returned.
template <class T>
T replace(const T* hooks)
{
    const T previous = table<T>();
    table<T>() = hooks ? *hooks : T{};
    return previous;
}

}  // namespace

extern "C" {

const t_loadbang_hooks* loadbang_hooks(void)
{
    return &table<t_loadbang_hooks>();
}

t_loadbang_hooks loadbang_sethooks(const t_loadbang_hooks* hooks)
{
    return replace(hooks);
}

const t_loader_hooks* loader_hooks(void)
{
    return &table<t_loader_hooks>();
}

t_loader_hooks loader_sethooks(const t_loader_hooks* hooks)
{
    return replace(hooks);
}

}
