// The registry's locks, tables, record classes and symbols, and the client sets.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <vector>

#include "kiv/class.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"
#include "classes/method_call.h"
#include "registry/registry_internal.h"

// Any nonzero value turns on the registry's trace posts. registry_debug reads it atomically.
t_atom_long g_kiv_debug = 0;

namespace kiv::objects {

namespace {

t_systhread_mutex make_registry_mutex()
{
    t_systhread_mutex m = nullptr;
    // Recursive because registry functions call each other with the mutex held, as
    // object_register_unique does with object_register.
    systhread_mutex_new(&m, SYSTHREAD_MUTEX_RECURSIVE);
    return m;
}

// `_reg_object_mutex`. Made apart from the tables: freeing any object takes it, also while
// the tables are being made.
t_systhread_mutex reg_object_mutex()
{
    static const t_systhread_mutex m = make_registry_mutex();
    return m;
}

// Tied to the shift in guard_index: 64 - 58 leaves 6 bits, which gives indexes 0 to 63. Change
// both together.
constexpr std::size_t guard_count = 64;

std::array<std::shared_mutex, guard_count>& guards()
{
    static std::array<std::shared_mutex, guard_count> all;
    return all;
}

std::size_t guard_index(const void* p)
{
    // Drops the low four bits, so 0x1000 and 0x1008 both become 0x100 and share a guard. Unrelated
    // pointers can share one too, which costs waiting but not correctness.
    auto a = reinterpret_cast<std::uintptr_t>(p) >> 4;
    return static_cast<std::size_t>((a * 0x9E3779B97F4A7C15ULL) >> 58);
}

// Record classes: tiny (no obex, no inlets), zeroed by allocation, freed through freeobject.
void reg_object_free(reg_object* x)
{
    // Out of every reader's reach by now: the clients are forgotten, never freed.
    delete x->clients;
    x->clients = nullptr;
}

// The entry owns its subscriber table, which is freed along with it.
void subscription_entry_free(reg_object_subscription_entry* x)
{
    if (x->subscribers)
        freeobject(x->subscribers);
    x->subscribers = nullptr;
}

// Null when the class cannot be made. registry_record_new then returns null as well, so callers
// need to check only the record.
kivclass* record_class(const char* name, method free_fn, t_atom_long size)
{
    kivclass* c = class_new(name, nullptr, free_fn, size, nullptr, atomtype_cant, 0);
    if (!c)
        return nullptr;
    c->tiny = 1;
    class_register(gensym("nobox"), c);
    return c;
}

t_hashtab* silent_table(t_atom_long slots)
{
    t_hashtab* t = hashtab_new(slots);
    if (t)
        hashtab_flags(t, HASHTAB_FLAG_SILENT);
    return t;
}

registry_tables make_tables()
{
    registry_tables t{};
    reg_object_mutex();
    t.namespaces = silent_table(HASHTAB_DEFAULT_SLOTS);
    t.pointermap = silent_table(3499);
    t.reg_class = record_class("reg_object", as_method(&reg_object_free), sizeof(reg_object));
    t.pmap_class = record_class("reg_object_pmap", nullptr, sizeof(reg_object_pmap));
    t.entry_class = record_class("reg_object_subscription_entry", as_method(&subscription_entry_free),
                                 sizeof(reg_object_subscription_entry));
    t.subscriber_class = record_class("reg_object_subscriber", nullptr, sizeof(reg_object_subscriber));
    reg_syms();
    return t;
}

std::atomic<notify_observer> g_observer{nullptr};

}  // namespace

namespace {

// How deep this thread holds the registry mutex, and the objects it is freeing.
thread_local int t_registry_depth = 0;
thread_local std::vector<void*> t_freeing;

}  // namespace

void registry_lock()
{
    systhread_mutex_lock(reg_object_mutex());
    // Counted after locking and, in registry_unlock, before unlocking. The counter is per thread
    // and matches the recursion depth only if the mutex is always taken through this pair.
    ++t_registry_depth;
}

void registry_unlock()
{
    --t_registry_depth;
    systhread_mutex_unlock(reg_object_mutex());
}

// True when a single registry_unlock would really release the mutex. object_register asks this
// before it waits for another thread.
bool registry_held_once()
{
    return t_registry_depth == 1;
}

freeing_here::freeing_here(void* x) : x_(x)
{
    t_freeing.push_back(x);
}

freeing_here::~freeing_here()
{
    // Searches from the back, so nested marks of one object come off innermost first: with a, b, a
    // the last a goes. base() points one past the element found, hence the std::next.
    if (auto it = std::find(t_freeing.rbegin(), t_freeing.rend(), x_); it != t_freeing.rend())
        t_freeing.erase(std::next(it).base());
}

bool freeing_here::contains(void* x)
{
    return std::find(t_freeing.begin(), t_freeing.end(), x) != t_freeing.end();
}

std::shared_mutex& registry_guard(const void* p)
{
    return guards()[guard_index(p)];
}

guards_written::guards_written(const void* a, const void* b)
{
    std::size_t ia = guard_index(a);
    std::size_t ib = b ? guard_index(b) : ia;
    // The lower index is locked first, so two writers with the same pair in opposite order cannot
    // block each other: 9 and 4 are locked as 4, then 9. If both pointers share a guard it is
    // locked once, as a shared_mutex cannot be locked twice by one thread.
    if (ib < ia)
        std::swap(ia, ib);
    first_ = &guards()[ia];
    second_ = ib != ia ? &guards()[ib] : nullptr;
    first_->lock();
    if (second_)
        second_->lock();
}

guards_written::~guards_written()
{
    if (second_)
        second_->unlock();
    first_->unlock();
}

registry_tables& registry()
{
    // Built once, on the first call. Nothing reached from make_tables may call registry(), as
    // re-entering the initialisation of a static is undefined.
    static registry_tables tables = make_tables();
    return tables;
}

const registry_symbols& reg_syms()
{
    // The initialisers are positional and must follow the member order of registry_symbols.
    static const registry_symbols s{gensym(""),         gensym("nobox"),   gensym("box"),
                                    gensym("vexlin"),   gensym("dictionary"), gensym("free"),
                                    gensym("newcopy"),  gensym("subscribe_attach"),
                                    gensym("subscribe_detach")};
    return s;
}

bool registry_debug()
{
    // Relaxed is enough, since the flag orders no other data.
    return std::atomic_ref<t_atom_long>(g_kiv_debug).load(std::memory_order_relaxed) != 0;
}

void* registry_record_new(kivclass* c)
{
    return c ? object_alloc(c) : nullptr;
}

bool client_set::add(const client_rec& rec)
{
    // A client already in the set keeps its first record.
    if (contains(rec.client))
        return false;
    index_.emplace(rec.client, order_.size());
    order_.push_back(rec);
    return true;
}

bool client_set::remove(void* client)
{
    auto it = index_.find(client);
    if (it == index_.end())
        return false;
    std::size_t at = it->second;
    index_.erase(it);
    // The last record fills the gap, so removal does not shift the others: removing a from a, b, c
    // leaves c, b with the index of c set to 0. The order of attachment is therefore not kept.
    if (at + 1 != order_.size()) {
        order_[at] = order_.back();
        index_[order_[at].client] = at;
    }
    order_.pop_back();
    return true;
}

bool registry_try_retain(obex_info* info)
{
    std::atomic_ref<std::int32_t> count(info->refcount);
    std::int32_t n = count.load(std::memory_order_acquire);
    // A failed exchange reloads n, so the test for a positive count is repeated each time. A plain
    // add could lift a count of 0 back to 1 on an object already being freed.
    while (n > 0) {
        if (count.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    }
    return false;
}

void registry_release(void* x, obex_info* info)
{
    // The last reference: freeobject takes the count below 0 and tears the object down.
    if (std::atomic_ref<std::int32_t>(info->refcount).fetch_sub(1, std::memory_order_acq_rel) == 1)
        freeobject(x);
}

// There is one observer at a time; a null one switches observing off, because container_notify
// tests for it.
void set_notify_observer(notify_observer observer)
{
    g_observer.store(observer, std::memory_order_release);
}

notify_observer current_notify_observer()
{
    return g_observer.load(std::memory_order_acquire);
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

t_kiv_err reg_object_tables_init(void)
{
    // The first call builds the tables. A failed table is not tried again, so later calls return
    // -1 too.
    return registry().namespaces && registry().pointermap ? 0 : -1;
}

t_kiv_err reg_object_init(void)
{
    registry();
    return 0;
}

}
