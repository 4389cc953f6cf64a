// Per-patcher defaults: patcher -> key -> atoms, kept for the whole run. A patcher's values
// go when it is freed, so a later patcher at its address starts with none.
#include "templates/patcher_defaults.h"

#include <algorithm>
#include <map>
#include <vector>

#include "kiv/strutil.h"

namespace {

struct Entry {
    t_objectdeletionwatcher* watcher = nullptr;  // null for the global value
    std::map<symbol*, std::vector<atom>> values;
};

std::map<const void*, Entry>& table()
{
    static auto* t = new std::map<const void*, Entry>;
    return *t;
}

void drop(std::map<const void*, Entry>::iterator it)
{
    if (it->second.watcher)
        object_free(it->second.watcher);
    table().erase(it);
}

// Forgets the values of patchers freed since the last call.
void purge_freed()
{
    for (auto it = table().begin(); it != table().end();) {
        auto next = std::next(it);
        if (it->second.watcher && objectdeletionwatcher_wasobjectdeleted(it->second.watcher))
            drop(it);
        it = next;
    }
}

const std::vector<atom>* find_value(const void* p, symbol* key)
{
    auto e = table().find(p);
    if (e == table().end())
        return nullptr;
    auto v = e->second.values.find(key);
    return v == e->second.values.end() ? nullptr : &v->second;
}

}  // namespace

extern "C" {

t_kiv_err patcher_setdefault(t_jpatcher* p, symbol* key, long ac, atom* av)
{
    if (!p || !key)
        return -1;
    purge_freed();
    Entry& e = table()[p];
    if (p != PATCHER_DEFAULT_GLOBAL && !e.watcher)
        e.watcher = objectdeletionwatcher_new(p);
    e.values[key].assign(av, av + (av && ac > 0 ? ac : 0));
    return 0;
}

t_kiv_err patcher_getdefault(t_jpatcher* p, symbol* key, long* ac, atom* av)
{
    if (!key)
        return -1;
    purge_freed();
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
    purge_freed();
    auto e = table().find(p);
    if (e == table().end() || e->second.values.erase(key) == 0)
        return -1;
    if (e->second.values.empty())
        drop(e);
    return 0;
}

}  // extern "C"
