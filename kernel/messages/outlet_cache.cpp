// The outlet cache: the last message an outlet sent, for patch cords that show a probe.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kiv/core.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "messages/outlet_internal.h"

extern "C" {
KIV_EXPORT char g_outlet_cache = 0;
}

namespace kiv::objects {

namespace {

constexpr t_atom_long kCacheMax = 10;

std::mutex& s_outlet_lock()
{
    static std::mutex m;
    return m;
}

// Signalled when a "setdata" call ends.
std::condition_variable& s_told()
{
    static std::condition_variable c;
    return c;
}

// "setdata" calls in progress per outlet, under the lock; an outlet is listed only meanwhile.
std::unordered_map<const t_outlet*, t_atom_long>& s_telling()
{
    static std::unordered_map<const t_outlet*, t_atom_long> m;
    return m;
}

// Outlets this thread is telling their listener about, innermost last.
thread_local std::vector<const t_outlet*> this_thread_telling;

// Tells the listener outside the lock (on the main thread the cord's views read the cache back
// at once), counted so that clearing the listener can wait until no other thread still tells it.
void tell_listener(t_outlet* x, object* listener, symbol* s, t_atom_long kept, atom* copy)
{
    static symbol* s_setdata = gensym("setdata");
    this_thread_telling.push_back(x);
    object_method_imp(listener, s_setdata, s, reinterpret_cast<void*>(kept), copy, nullptr, nullptr, nullptr,
                      nullptr, nullptr);
    this_thread_telling.pop_back();
    {
        std::lock_guard<std::mutex> lock(s_outlet_lock());
        if (--s_telling()[x] == 0)
            s_telling().erase(x);
    }
    s_told().notify_all();
}

// The outlet's cache record, made on first use; null when it cannot be made. Under the lock.
t_outlet_cache* cache_enforce(t_outlet* x)
{
    if (!x->cache) {
        x->cache = reinterpret_cast<t_outlet_cache*>(sysmem_newptrclear(sizeof(t_outlet_cache)));
        if (x->cache)
            x->cache->one.a_type = atomtype_none;
    }
    return x->cache;
}

}  // namespace

void outlet_cache_free(t_outlet* x)
{
    t_outlet_cache* c = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_outlet_lock());
        c = x->cache;
        x->cache = nullptr;
    }
    if (!c)
        return;
    if (c->atoms)
        sysmem_freeptr(c->atoms);
    sysmem_freeptr(c);
}

bool outlet_cache_wanted()
{
    if (!__atomic_load_n(&g_outlet_cache, __ATOMIC_RELAXED))
        return false;
    return (kiv_target_flags_get() & (0x1 | 0x20)) != 0;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void outlet_cache(void* p, symbol* s, t_atom_long ac, const atom* av)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x || !x->connections)
        return;
    if (ac < 0 || !av)
        ac = 0;
    atom copy[kCacheMax];
    t_atom_long kept = 0;
    object* listener = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_outlet_lock());
        t_outlet_cache* c = cache_enforce(x);
        if (!c)
            return;
        ++c->serial;
        c->selector = s;
        if (ac > kCacheMax) {
            x->flags |= OUTLET_FLAG_TRUNCATED;
            ac = kCacheMax;
        } else {
            x->flags &= static_cast<t_uint8>(~OUTLET_FLAG_TRUNCATED);
        }
        if (ac <= 1) {
            if (ac == 1)
                c->one = av[0];
            else
                c->one.a_type = atomtype_none;
            if (c->atoms)
                sysmem_freeptr(c->atoms);
            c->atoms = nullptr;
            c->count = ac;
        } else {
            if (c->count != ac || !c->atoms) {
                auto block = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(ac) * sizeof(atom)));
                if (block && c->atoms && c->count > 1)
                    std::memcpy(block, c->atoms, static_cast<size_t>(std::min(ac, c->count)) * sizeof(atom));
                if (c->atoms)
                    sysmem_freeptr(c->atoms);
                c->atoms = block;
            }
            if (c->atoms) {
                std::memcpy(c->atoms, av, static_cast<size_t>(ac) * sizeof(atom));
                c->count = ac;
            } else {
                c->count = 0;  // no block: nothing kept but the selector
            }
        }
        listener = s ? c->listener : nullptr;
        if (listener) {
            ++s_telling()[x];
            kept = c->count;
            if (kept == 1)
                copy[0] = c->one;
            else if (kept > 1)
                std::memcpy(copy, c->atoms, static_cast<size_t>(kept) * sizeof(atom));
        }
    }
    if (listener)
        tell_listener(x, listener, s, kept, copy);
}

KIV_EXPORT t_atom_long outlet_cache_getdata(void* p, symbol** s, t_atom_long* ac, atom** av, t_atom_long* serial)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x)
        return 0;
    if (!s || !ac || !av)
        return x->flags & OUTLET_FLAG_TRUNCATED;
    std::lock_guard<std::mutex> lock(s_outlet_lock());
    const t_outlet_cache* c = x->cache;
    *s = c ? c->selector : nullptr;
    t_atom_long n = c ? c->count : 0;
    if (*ac && *av) {
        n = std::min(n, *ac);
    } else {
        *av = n > 0 ? reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(atom))) : nullptr;
        if (!*av)
            n = 0;
    }
    *ac = n;
    if (n > 0) {
        const atom* from = c->count == 1 ? &c->one : c->atoms;
        std::memcpy(*av, from, static_cast<size_t>(n) * sizeof(atom));
    }
    if (serial)
        *serial = c ? c->serial : 0;
    return x->flags & OUTLET_FLAG_TRUNCATED;
}

KIV_EXPORT void outlet_cache_clear(void* p)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x)
        return;
    std::lock_guard<std::mutex> lock(s_outlet_lock());
    t_outlet_cache* c = x->cache;
    if (!c)
        return;
    if (c->atoms)
        sysmem_freeptr(c->atoms);
    c->atoms = nullptr;
    c->count = 0;
    c->one.a_type = atomtype_none;
    c->selector = nullptr;
}

KIV_EXPORT void outlet_set_eventprobe(void* p, object* cord)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x)
        return;
    std::lock_guard<std::mutex> lock(s_outlet_lock());
    if (t_outlet_cache* c = cord ? cache_enforce(x) : x->cache)
        c->listener = cord;
}

// Returns once no other thread is still telling the outlet's cord: the cord may be freed then.
KIV_EXPORT void outlet_clear_eventprobe(void* p, object* cord)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x)
        return;
    // Once cleared no new call starts; calls other threads already began are waited for, so the
    // cord may be freed on return. Calls this thread is making (the cord stopping itself from
    // "setdata") are not waited for.
    const auto own = static_cast<t_atom_long>(std::count(this_thread_telling.begin(), this_thread_telling.end(), x));
    std::unique_lock<std::mutex> lock(s_outlet_lock());
    if (x->cache && x->cache->listener == cord)
        x->cache->listener = nullptr;
    s_told().wait(lock, [x, own] {
        const auto it = s_telling().find(x);
        return it == s_telling().end() || it->second <= own;
    });
}

}  // extern "C"
