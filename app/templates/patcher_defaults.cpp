// Per-patcher defaults: key -> patcher -> atoms, kept for the whole run.
#include "templates/patcher_defaults.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

using Values = std::map<const void*, std::vector<atom>>;

std::map<symbol*, Values>& table()
{
    static auto* t = new std::map<symbol*, Values>;
    return *t;
}

const std::vector<atom>* find_value(const void* p, symbol* key)
{
    auto k = table().find(key);
    if (k == table().end())
        return nullptr;
    auto v = k->second.find(p);
    return v == k->second.end() ? nullptr : &v->second;
}

}  // namespace

extern "C" {

t_kiv_err patcher_setdefault(t_jpatcher* p, symbol* key, long ac, atom* av)
{
    if (!p || !key)
        return -1;
    table()[key][p].assign(av, av + (av && ac > 0 ? ac : 0));
    return 0;
}

t_kiv_err patcher_getdefault(t_jpatcher* p, symbol* key, long* ac, atom* av)
{
    if (!key)
        return -1;
    const std::vector<atom>* value = nullptr;
    for (t_jpatcher* q = p == PATCHER_DEFAULT_GLOBAL ? nullptr : p; q && !value; q = jpatcher_get_parentpatcher(q))
        value = find_value(q, key);
    if (!value)
        value = find_value(PATCHER_DEFAULT_GLOBAL, key);
    if (!value)
        return -1;
    if (av)
        std::copy(value->begin(), value->end(), av);
    if (ac)
        *ac = static_cast<long>(value->size());
    return 0;
}

t_kiv_err patcher_removedefault(t_jpatcher* p, symbol* key)
{
    auto k = table().find(key);
    if (k == table().end() || k->second.erase(p) == 0)
        return -1;
    return 0;
}

}  // extern "C"
