#include "objects/object_refs.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "objects/obex_internal.h"
#include "objects/object_live.h"
#include "registry/registry_internal.h"
#include "platform/address_set.h"

namespace kiv::objects {

namespace {

// The symbols bound to an object.
struct referrers {
    std::vector<symbol*> symbols;
};

// "#B" links are kept both ways, one node each way and no list per box: every box holds one
// such link (its object's), so this is per-box memory.
struct ref_table {
    std::mutex lock;
    std::unordered_map<const void*, referrers> by_object;
    std::unordered_map<const void*, void*> box_of;         // referrer -> the box it is recorded under
    std::unordered_multimap<const void*, void*> links_of;  // box -> its recorded referrers
};

// Never destroyed: objects are freed during static destruction too.
ref_table& table()
{
    static auto* const t = new ref_table;
    return *t;
}

// Objects past refs_object_going whose memory is not yet released.
constinit kiv::platform::AddressSet g_going;

// Recorders between their claim and the end of their record. A teardown that reads 0 after
// marking its object as going, and does not find the object among g_tracked, needs no lock: a
// recorder that starts later sees the mark, and one that has ended put the object in g_tracked
// before it ended. The teardown reads the count after its mark, and the recorder makes its claim
// before it reads the marks and drops it after it records, each by an acquire-release
// read-modify-write of the count. Such operations on one atomic come one after another: when the
// teardown's is first, the claim reads from its release sequence and so the recorder sees the
// mark; when it comes between, the teardown reads the claim; when it comes after, it reads from
// the recorder's drop, and so sees what the recorder put in g_tracked.
std::atomic<long> g_active{0};

// Every object that is a key of by_object, box_of or links_of (and some that were), under the
// table lock; an object leaves it at its teardown. Set when an object could not be added: every
// teardown then takes the lock.
constinit kiv::platform::AddressSet g_tracked;
std::atomic<bool> g_tracking_failed{false};

// Under the table lock: x becomes a key of one of the tables.
void track(const void* x)
{
    if (!g_tracked.add(x))
        g_tracking_failed.store(true, std::memory_order_relaxed);
}

bool going(const void* x)
{
    return g_going.contains(x);
}

// A recorder's claim: made before it looks at the going marks, kept while its entry exists.
class claim {
public:
    claim() { g_active.fetch_add(1, std::memory_order_acq_rel); }
    // After the table lock is released: dropped once the record is made.
    ~claim() { g_active.fetch_sub(1, std::memory_order_acq_rel); }
    claim(const claim&) = delete;
    claim& operator=(const claim&) = delete;
};

// Under the table lock: the bindings entry of x, made (and x tracked) when missing.
referrers& entry_for(ref_table& t, const void* x)
{
    auto [it, made] = t.by_object.try_emplace(x);
    if (made)
        track(x);
    return it->second;
}

// Under the table lock: takes x out of the referrers of the box it is recorded under.
void forget_box_link(ref_table& t, void* x)
{
    auto link = t.box_of.find(x);
    if (link == t.box_of.end())
        return;
    const void* box = link->second;
    t.box_of.erase(link);
    auto [first, last] = t.links_of.equal_range(box);
    for (auto it = first; it != last; ++it) {
        if (it->second == x) {
            t.links_of.erase(it);
            break;
        }
    }
}

// Under the table lock: records x's "#B" link to box (both still usable).
void record_box_link(ref_table& t, void* x, void* box)
{
    auto link = t.box_of.find(x);
    if (link != t.box_of.end() && link->second == box)
        return;
    forget_box_link(t, x);
    t.box_of.emplace(x, box);
    t.links_of.emplace(box, x);
    track(x);
    track(box);
}

// Under the table lock, with o still before its own teardown: clears o's "#B" when it is x.
void clear_box_link(void* o, void* x)
{
    static symbol* const s_box = gensym("#B");
    if (obex_info* info = object_obex_info(o)) {
        void* expected = x;
        std::atomic_ref<void*>(info->box).compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
        return;
    }
    void* now = nullptr;
    if (object_obex_lookup(o, s_box, &now) == 0 && now == x)
        object_obex_store(o, s_box, nullptr);
}

// x's "#B" as it is now; x is not going.
void* box_link(void* x)
{
    static symbol* const s_box = gensym("#B");
    if (obex_info* info = object_obex_info(x))
        return std::atomic_ref<void*>(info->box).load(std::memory_order_acquire);
    void* now = nullptr;
    object_obex_lookup(x, s_box, &now);
    return now;
}

}  // namespace

void refs_object_going(void* x)
{
    g_going.add(x);
    // A read-modify-write, not a load: it is ordered with the recorders' claims (see g_active).
    if (g_active.fetch_add(0, std::memory_order_acq_rel) == 0 && !g_tracked.contains(x) &&
        !g_tracking_failed.load(std::memory_order_relaxed))
        return;
    ref_table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Its entries all go below; an address made again starts untracked.
    g_tracked.remove(x);
    forget_box_link(t, x);
    auto [first, last] = t.links_of.equal_range(x);
    for (auto link = first; link != last; ++link) {
        clear_box_link(link->second, x);
        t.box_of.erase(link->second);
    }
    t.links_of.erase(first, last);
    auto it = t.by_object.find(x);
    if (it == t.by_object.end())
        return;
    for (symbol* s : it->second.symbols) {
        void* expected = x;
        std::atomic_ref<void*>(s->binding).compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
    t.by_object.erase(it);
}

void refs_object_gone(void* x)
{
    g_going.remove(x);
}

void* refs_bound_object(symbol* s, bool* garbage)
{
    if (garbage)
        *garbage = false;
    if (!s)
        return nullptr;
    if (!std::atomic_ref<void*>(s->binding).load(std::memory_order_acquire))
        return nullptr;
    claim c;
    ref_table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Read again under the lock: a recorded binding read before it may have been cleared
    // since, and its address given to a new object.
    void* bound = std::atomic_ref<void*>(s->binding).load(std::memory_order_acquire);
    if (!bound)
        return nullptr;
    // Not going: its teardown waits for the lock before it releases anything.
    if (going(bound) || !live_object_usable(bound)) {
        if (garbage)
            *garbage = true;
        return nullptr;
    }
    auto& symbols = entry_for(t, bound).symbols;
    if (std::find(symbols.begin(), symbols.end(), s) == symbols.end())
        symbols.push_back(s);
    return bound;
}

void refs_record_box(void* x, void* box)
{
    if (!x || !box || x == box)
        return;
    claim c;
    ref_table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Of two stores racing on x's "#B", only the link that stayed is recorded.
    if (!going(x) && box_link(x) == box && !going(box) && live_object_usable(box))
        record_box_link(t, x, box);
}

held_object refs_hold_box(void* x, void* box)
{
    if (!x || !box)
        return {};
    claim c;
    ref_table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // As for a binding: a recorded link read before the lock may have been cleared since.
    if (going(x) || box_link(x) != box || going(box) || !live_object_usable(box))
        return {};
    obex_info* info = object_obex_info(box);
    // A box whose last reference was dropped is being freed.
    if (info && !registry_try_retain(info))
        return {};
    // An object that is its own box needs no link: its caller holds it.
    if (x != box)
        record_box_link(t, x, box);
    return held_object(box, info);
}

held_object::~held_object()
{
    if (x_ && info_)
        registry_release(x_, info_);
}

}  // namespace kiv::objects
