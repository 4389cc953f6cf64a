// Attribute-attributes given to an attribute but made only when its own table is first used.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kiv/class.h"
#include "kiv/symbol.h"

namespace kiv::objects {

// Most deferred attribute-attributes one attribute can hold.
inline constexpr int kAttrDeferredMax = 4;

// What an attribute waits for: "long" attribute-attributes of value 1, in this order, and
// whether its tables were frozen meanwhile.
struct AttrDeferred {
    symbol* names[kAttrDeferredMax];
    int count;
    bool frozen;
};

// Number of attributes waiting; 0 lets every check pass at once.
extern std::atomic<std::size_t> g_attr_deferred_live;

// Whether objects of the class may be waiting (a kernel attribute class).
bool attr_deferred_class(const kivclass* c);

// A bit per hashed address, set for every attribute that ever waited: a clear bit tells at
// once that an object does not wait.
inline constexpr std::size_t kAttrDeferredMarkWords = 1024;
extern std::atomic<std::uint64_t> g_attr_deferred_marks[kAttrDeferredMarkWords];
inline std::size_t attr_deferred_mark_bit(const void* x)
{
    const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(x) >> 4) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(v >> 48);
}
inline bool attr_deferred_marked(const void* x)
{
    const std::size_t bit = attr_deferred_mark_bit(x);
    return (g_attr_deferred_marks[bit / 64].load(std::memory_order_acquire) >> (bit % 64)) & 1;
}

// Records the list for an attribute without an obex; false when one is recorded already.
bool attr_deferred_put(void* attr, const AttrDeferred& d);
// Takes the list of the attribute for making (others asking wait until attr_deferred_done);
// false when none waits.
bool attr_deferred_take(void* attr, AttrDeferred* out);
// Ends a take: the attribute waits no more.
void attr_deferred_done(void* attr);
// For a waiting attribute: true, with *has telling whether the name is in its list. False
// when the attribute waits for nothing.
bool attr_deferred_holds(void* attr, symbol* name, bool* has);
// Marks a waiting attribute's tables to be frozen once made; false when it waits for nothing.
bool attr_deferred_freeze(void* attr);
// Forgets an attribute being freed.
void attr_deferred_forget(void* attr);

// Makes the waiting attribute-attributes of an attribute without an obex and places its
// obex; false when it waits for nothing. Defined with the obex's attribute tables.
bool attr_deferred_make(void* attr);

// The kernel attribute classes whose objects may wait, kept when the first one waits.
extern std::atomic<const kivclass*> g_attr_deferred_classes[3];

// Whether objects of class c may wait at all (cheap).
inline bool attr_deferred_class_may_wait(const kivclass* c)
{
    return g_attr_deferred_live.load(std::memory_order_relaxed) != 0 && c &&
           (c == g_attr_deferred_classes[0].load(std::memory_order_relaxed) ||
            c == g_attr_deferred_classes[1].load(std::memory_order_relaxed) ||
            c == g_attr_deferred_classes[2].load(std::memory_order_relaxed));
}

// Whether an object of class c without an obex may be a waiting attribute (cheap; false: it
// is not).
inline bool attr_deferred_maybe(const void* x, const kivclass* c)
{
    return attr_deferred_class_may_wait(c) && attr_deferred_marked(x);
}

// As attr_deferred_maybe for any object, with or without an obex (one with an obex waits for
// nothing).
bool attr_deferred_maybe_any(void* x);

}  // namespace kiv::objects
