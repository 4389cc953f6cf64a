// Unique names: "u" + three random digits + the counter in at least six digits; names of
// unregistered objects are recycled once more than 10,000 wait, oldest first. The pool is an
// insertion-ordered set under its own lock.
#include <atomic>
#include <cctype>
#include <cstdio>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "kiv/linklist.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "registry/registry_internal.h"

namespace kiv::objects {

namespace {

constexpr std::size_t reuse_threshold = 10000;

std::atomic<t_atom_long> g_object_uid{0};

// Both containers hold the same symbols: order gives the age, members a quick test for duplicates.
// Change them together under the lock.
struct unique_pool {
    std::mutex lock;  // `_unique_symbol_lock`
    std::deque<symbol*> order;
    std::unordered_set<symbol*> members;
};

unique_pool& pool()
{
    static unique_pool p;
    return p;
}

}  // namespace

void unique_name_recycle(symbol* s)
{
    unique_pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    // A name queued twice could later be handed to two objects, so a repeat is dropped and keeps
    // its first place in the order.
    if (!p.members.insert(s).second) {
        if (registry_debug())
            post("object_unregister: unique sym %s is already in the unique pool", s->name);
        return;
    }
    p.order.push_back(s);
    if (registry_debug())
        post("object_unregister: slating unique sym %s for reuse", s->name);
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT symbol* symbol_unique(void)
{
    {
        unique_pool& p = pool();
        std::lock_guard<std::mutex> guard(p.lock);
        // With exactly 10,000 names waiting a new one is made; with 10,001 the oldest is handed
        // out. A recycled name thus rests until at least 10,000 others have queued behind it.
        if (p.order.size() > reuse_threshold) {
            symbol* s = p.order.front();
            p.order.pop_front();
            // Without this erase the name would count as a duplicate when it is next recycled and
            // would never return to the pool.
            p.members.erase(s);
            if (registry_debug())
                post("symbol_unique: reusing %s", s->name);
            return s;
        }
    }
    // Relaxed order is enough because the counter only has to give each caller a different number.
    // A random part of 42 and a uid of 17 give "u042000017".
    t_atom_long uid = g_object_uid.fetch_add(1, std::memory_order_relaxed) + 1;
    char text[64];
    std::snprintf(text, sizeof text, "u%03d%06lld", static_cast<int>(rerand() % 1000), static_cast<long long>(uid));
    return gensym(text);
}

// Tests the spelling alone, "u" and exactly nine digits, without asking the pool or the counter. A
// shorter name fails at its terminator, so nothing beyond it is read.
t_atom_long symbol_is_unique(symbol* s)
{
    if (!s || !s->name || s->name[0] != 'u')
        return 0;
    const char* digits = s->name + 1;
    for (int i = 0; i < 9; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(digits[i])))
            return 0;
    }
    return digits[9] == '\0' ? 1 : 0;
}

}
