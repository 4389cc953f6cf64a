// The table of attributes whose attribute-attributes wait to be made.
#include "attrs/attr_deferred.h"

#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "kiv/attr.h"
#include "kiv/obex.h"
#include "attrs/attr_internal.h"
#include "objects/obex_internal.h"

namespace kiv::objects {

// Raised after an entry and its mark are in place and lowered after the entry is erased, both
// under the table's lock. Readers test it without the lock, so the usual case of nothing waiting
// costs one load.
std::atomic<std::size_t> g_attr_deferred_live{0};
// Bits are set but never cleared, since several addresses can share one. A set bit therefore means
// only "perhaps", and the table has the last word.
std::atomic<std::uint64_t> g_attr_deferred_marks[kAttrDeferredMarkWords];

namespace {

// While making is true, one thread has taken the list and the others wait in settled.
struct DeferredEntry {
    AttrDeferred d;
    bool making;
};

struct DeferredTable {
    std::mutex lock;
    std::condition_variable made;
    std::unordered_map<const void*, DeferredEntry> entries;
};

DeferredTable& deferred_table()
{
    // Never destroyed: attributes may be freed during exit.
    static DeferredTable* const t = [] {
        auto* made = new DeferredTable;
        made->entries.reserve(4096);
        return made;
    }();
    return *t;
}

// The entry of the attribute once no other thread is making it; end() when none.
std::unordered_map<const void*, DeferredEntry>::iterator settled(DeferredTable& t,
                                                                 std::unique_lock<std::mutex>& held,
                                                                 const void* attr)
{
    // Waiting releases the lock, and meanwhile the entry may be erased or the map rehashed, so the
    // search starts afresh after each wake-up instead of keeping the iterator.
    for (;;) {
        auto it = t.entries.find(attr);
        if (it == t.entries.end() || !it->second.making)
            return it;
        t.made.wait(held);
    }
}

}  // namespace

bool attr_deferred_class(const kivclass* c)
{
    return c && (c == attr_class_generic() || c == attr_class_offset() || c == attr_class_offset_array());
}

// The tests run from cheap to dear: counter, mark, class, then the obex slot. True means the table
// is worth asking, as a mark may belong to another address.
bool attr_deferred_maybe_any(void* x)
{
    if (g_attr_deferred_live.load(std::memory_order_acquire) == 0 || !attr_deferred_marked(x))
        return false;
    kivclass* c = object_class_checked(x);
    if (!attr_deferred_class(c))
        return false;
    void** slot = obex_slot_of(x, c);
    return !(slot && load_published(*slot));
}

bool attr_deferred_put(void* attr, const AttrDeferred& d)
{
    DeferredTable& t = deferred_table();
    std::lock_guard held(t.lock);
    // emplace leaves an existing entry alone, so a second list for the same attribute is refused,
    // not merged.
    if (!t.entries.emplace(attr, DeferredEntry{d, false}).second)
        return false;
    const std::size_t bit = attr_deferred_mark_bit(attr);
    // Bit 130, for example, is bit 2 of word 2. The mark is set before the count rises, so a
    // thread that sees the new count also sees the mark.
    g_attr_deferred_marks[bit / 64].fetch_or(std::uint64_t{1} << (bit % 64), std::memory_order_acq_rel);
    g_attr_deferred_live.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

// The entry stays in the table, flagged as being made, until attr_deferred_done. A taker must call
// that on every path or the others wait forever, and must not query the same attribute before it,
// as it would wait for itself.
bool attr_deferred_take(void* attr, AttrDeferred* out)
{
    DeferredTable& t = deferred_table();
    std::unique_lock held(t.lock);
    auto it = settled(t, held, attr);
    if (it == t.entries.end())
        return false;
    it->second.making = true;
    *out = it->second.d;
    return true;
}

void attr_deferred_done(void* attr)
{
    DeferredTable& t = deferred_table();
    {
        std::lock_guard held(t.lock);
        if (t.entries.erase(attr))
            g_attr_deferred_live.fetch_sub(1, std::memory_order_acq_rel);
    }
    // One condition variable serves the whole table, so all waiters are woken and each checks its
    // own attribute again.
    t.made.notify_all();
}

// *has is written only when the result is true.
bool attr_deferred_holds(void* attr, symbol* name, bool* has)
{
    DeferredTable& t = deferred_table();
    std::unique_lock held(t.lock);
    auto it = settled(t, held, attr);
    if (it == t.entries.end())
        return false;
    const AttrDeferred& d = it->second.d;
    *has = false;
    for (int i = 0; i < d.count; ++i)
        if (d.names[i] == name)
            *has = true;
    return true;
}

// If the list is being made, this waits until the entry is gone and answers false; the flag can no
// longer reach the maker then.
bool attr_deferred_freeze(void* attr)
{
    DeferredTable& t = deferred_table();
    std::unique_lock held(t.lock);
    auto it = settled(t, held, attr);
    if (it == t.entries.end())
        return false;
    it->second.d.frozen = true;
    return true;
}

void attr_deferred_forget(void* attr)
{
    if (g_attr_deferred_live.load(std::memory_order_acquire) == 0 || !attr_deferred_marked(attr))
        return;
    attr_deferred_done(attr);
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

// Puts the names on the waiting list if it can, otherwise makes the attribute-attributes at once.
// The whole list is checked first, so a null name changes nothing.
KIV_EXPORT t_kiv_err attr_addflags_deferred(void* attr, long count, symbol* const* names)
{
    if (!attr || count < 0 || (count > 0 && !names))
        return -2;
    kivclass* c = object_class_checked(attr);
    if (!c)
        return -2;
    for (long i = 0; i < count; ++i)
        if (!names[i])
            return -2;
    // Deferral needs 1 to 4 names, a kernel attribute class and no obex yet. Five names, or an
    // attribute that already waits, take the direct path below.
    if (count > 0 && count <= kAttrDeferredMax && attr_deferred_class(c) && !object_obex_get(attr)) {
        AttrDeferred d{};
        for (long i = 0; i < count; ++i)
            d.names[i] = names[i];
        d.count = static_cast<int>(count);
        if (attr_deferred_put(attr, d))
            return 0;
    }
    static symbol* const s_long = gensym("long");
    t_kiv_err err = 0;
    for (long i = 0; i < count; ++i) {
        void* flag = attribute_new_long(names[i]->name, s_long, 0, 1);
        // A flag that could not be added still belongs to this function and is freed. The loop
        // goes on with the remaining names, and -1 reports that at least one failed.
        if (!flag || object_addattr(attr, flag) != 0) {
            if (flag)
                freeobject(flag);
            err = -1;
        }
    }
    return err;
}

}  // extern "C"
