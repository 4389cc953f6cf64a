// Dictionary: creation, locking, lifetime and the value helpers shared by its operations.
#include <algorithm>
#include <chrono>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "dictionary/dictionary_index.h"
#include "dictionary/dictionary_internal.h"
#include "dictionary/dictionary_nesting.h"
#include "data/hashtab_internal.h"
#include "data/linklist_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"

namespace {

// Diagnostics only; atomic so that concurrent creation stays race-free.
std::atomic<int64_t> s_dictionary_instance_count{0};
std::atomic<int64_t> s_dictionary_cum_instance_count{0};

}  // namespace

namespace kiv::data {

dict_lock::dict_lock(t_dictionary* d)
{
    if (d && d->lock && d->locking.load(std::memory_order_acquire)) {
        held_ = d->lock;
        systhread_mutex_lock(held_);
    }
}

dict_lock::~dict_lock()
{
    if (held_)
        systhread_mutex_unlock(held_);
}

namespace {

// With the list's lock taken here: the entry of key among the entries, by key pointer.
t_dictionary_entry* scan_entries(t_linklist* list, symbol* key)
{
    list_lock lk(list, lock_mode::read);
    for (t_llelem* e = list->head; e; e = e->next) {
        auto entry = static_cast<t_dictionary_entry*>(e->thing);
        if (!e->marked && entry && entry->key == key)
            return entry;
    }
    return nullptr;
}

// A new table of d's slot count holding d's entries in insertion order, or null.
t_hashtab* build_table(t_dictionary* d)
{
    t_hashtab* t = hashtab_new(d->slots_asked);
    if (!t)
        return nullptr;
    if (!d->locking.load(std::memory_order_acquire))
        hashtab_readonly(t, 1);
    // Nobody can have attached to a table that is not published yet.
    hashtab_flags(t, HASHTAB_FLAG_SILENT);
    bool ok = true;
    if (t_linklist* list = d->entries) {
        list_lock lk(list, lock_mode::read);
        for (t_llelem* e = list->head; e && ok; e = e->next) {
            auto entry = static_cast<t_dictionary_entry*>(e->thing);
            if (!e->marked && entry)
                ok = hashtab_storeflags(t, entry->key, entry, 0) == 0;
        }
    }
    hashtab_flags(t, 0);
    if (!ok) {
        hashtab_chuck(t);
        return nullptr;
    }
    return t;
}

}  // namespace

t_hashtab* made_table(t_dictionary* d)
{
    return std::atomic_ref<t_hashtab*>(d->table).load(std::memory_order_acquire);
}

t_hashtab* dictionary_table(t_dictionary* d)
{
    if (!d)
        return nullptr;
    if (t_hashtab* t = made_table(d))
        return t;
    if (d->table_failed.load(std::memory_order_acquire))
        return nullptr;
    t_hashtab* t = build_table(d);
    if (!t) {
        d->table_failed.store(1, std::memory_order_release);
        return nullptr;
    }
    // Readers of a read-only dictionary take no lock: the first table published wins.
    t_hashtab* expected = nullptr;
    if (!std::atomic_ref<t_hashtab*>(d->table).compare_exchange_strong(expected, t, std::memory_order_acq_rel)) {
        hashtab_chuck(t);
        return expected;
    }
    return t;
}

t_dictionary_entry* find_entry(t_dictionary* d, symbol* key)
{
    if (!d)
        return nullptr;
    t_hashtab* t = made_table(d);
    if (!t && (!d->entries || d->table_failed.load(std::memory_order_acquire)))
        return nullptr;
    if (d->index && key)
        return d->index->find(key);
    if (t) {
        void* v = nullptr;
        if (hashtab_lookup(t, key, &v) != 0)
            return nullptr;
        return static_cast<t_dictionary_entry*>(v);
    }
    return scan_entries(d->entries, key);
}

t_atom_long entry_count(t_dictionary* d)
{
    if (!d)
        return 0;
    if (t_hashtab* t = made_table(d))
        return hashtab_getsize(t);
    if (!d->entries || d->table_failed.load(std::memory_order_acquire))
        return 0;
    list_lock lk(d->entries, lock_mode::read);
    t_atom_long n = 0;
    for (t_llelem* e = d->entries->head; e; e = e->next)
        n += !e->marked && e->thing;
    return n;
}

void* atom_object_of_class(const atom* a, symbol* cls)
{
    if (!a || a->a_type != atomtype_object)
        return nullptr;
    void* o = a->a_w.w_obj;
    if (!o || object_isnogood(o) || object_classname(o) != cls)
        return nullptr;
    return o;
}

_atomarray* atom_atomarray(const atom* a)
{
    return static_cast<t_atomarray*>(atom_object_of_class(a, dict_syms().atomarray));
}

bool atom_is_string(const atom* a)
{
    return atom_object_of_class(a, dict_syms().string) != nullptr;
}

void convert_string_atom(atom* a, bool owned)
{
    if (!atom_is_string(a))
        return;
    void* str = a->a_w.w_obj;
    atom_setsym(a, atom_getsym(a));
    if (owned)
        freeobject(str);
}

namespace {

// Releases nested in releases on this thread, and the objects waiting for the release that
// went past kNestedReleases (null while none did).
constexpr int kNestedReleases = 64;
thread_local int t_release_depth = 0;
thread_local std::vector<void*>* t_released = nullptr;

}  // namespace

// Frees o at once while releases nest less than kNestedReleases deep; past that, the release
// at that depth frees the objects that its frees release, in turn, until none is left, so that
// nested values of any depth take no deeper stack.
void free_released(void* o)
{
    if (t_released) {
        try {
            t_released->push_back(o);
            return;
        } catch (const std::bad_alloc&) {
            freeobject(o);  // no room to wait: freed at once, on a deeper stack
            return;
        }
    }
    if (t_release_depth < kNestedReleases) {
        ++t_release_depth;
        freeobject(o);
        --t_release_depth;
        return;
    }
    std::vector<void*> waiting;
    t_released = &waiting;
    freeobject(o);
    while (!waiting.empty()) {
        void* next = waiting.back();
        waiting.pop_back();
        freeobject(next);
    }
    t_released = nullptr;
}

void release_value(const atom& value, t_atom_long flags)
{
    if (value.a_type != atomtype_object || flags_reference(flags))
        return;
    void* o = value.a_w.w_obj;
    if (!o)
        return;
    if (flags & DICTIONARY_FLAG_MEMORY)
        sysmem_freeptr(o);
    else if (static_cast<object*>(o)->message_list && !object_isnogood(o))
        free_released(o);
}

namespace {

// With the array's lock free: turns the string objects among its atoms into symbols.
void convert_array_strings(t_atomarray* arr)
{
    bool any = false;
    atomarray_rdlock(arr);
    for (t_atom_long i = 0; i < arr->count && !any; ++i)
        any = atom_is_string(&arr->atoms[i]);
    atomarray_rdunlock(arr);
    if (!any)
        return;
    atomarray_wrlock(arr);
    const bool owned = (arr->flags & ATOMARRAY_FLAG_OWNS_OBJECTS) != 0;
    for (t_atom_long i = 0; i < arr->count; ++i)
        convert_string_atom(&arr->atoms[i], owned);
    atomarray_wrunlock(arr);
}

}  // namespace

void entry_atoms(t_dictionary_entry* e, bool convert, bool expand, long* ac, atom** av)
{
    if (t_atomarray* arr = expand ? atom_atomarray(&e->value) : nullptr) {
        if (convert)
            convert_array_strings(arr);
        atomarray_getatoms(arr, ac, av);
        return;
    }
    if (convert)
        convert_string_atom(&e->value, !flags_reference(e->flags));
    *ac = 1;
    *av = &e->value;
}

t_atom_long dictionary_slotcount(t_dictionary* d)
{
    if (!d)
        return 0;
    if (t_hashtab* t = made_table(d))
        return t->slotcount;
    if (d->table_failed.load(std::memory_order_acquire))
        return 0;
    return hashtab_round_slots(d->slots_asked);
}

t_kiv_err dictionary_setslotcount(t_dictionary* d, t_atom_long slotcount)
{
    if (!d)
        return -1;
    if (t_hashtab* t = made_table(d))
        return hashtab_setslotcount(t, slotcount);
    if (d->table_failed.load(std::memory_order_acquire))
        return -1;
    // Past the threshold the entries are resized as the table holds them (a resize reorders
    // each slot's entries by the old slots), so the table is made first.
    if (d->table_due) {
        t_hashtab* t = dictionary_table(d);
        return t ? hashtab_setslotcount(t, slotcount) : -1;
    }
    d->slots_asked = slotcount;
    return 0;
}

held_containers entry_containers(t_linklist* entries)
{
    held_containers h;
    if (entries)
        linklist_funall(
            entries,
            [](void* e, void* arg) -> t_atom_long {
                auto entry = static_cast<t_dictionary_entry*>(e);
                if (!(entry->flags & DICTIONARY_FLAG_MEMORY))
                    static_cast<held_containers*>(arg)->add_leaving(entry->value);
                return 0;
            },
            &h);
    return h;
}

bool install_storage(t_dictionary* d, t_atom_long slotcount)
{
    d->entries = linklist_new();
    if (d->entries && !d->locking.load(std::memory_order_acquire))
        linklist_readonly(d->entries, 1);
    d->slots_asked = slotcount;
    d->index = nullptr;
    d->table_due = 0;
    d->table_failed.store(0, std::memory_order_release);
    std::atomic_ref<t_hashtab*>(d->table).store(nullptr, std::memory_order_release);
    // A request for more slots than the default expects many keys (and fails now if it must).
    if (hashtab_round_slots(slotcount) > HASHTAB_DEFAULT_SLOTS)
        return dictionary_table(d) != nullptr;
    return true;
}

detached_storage::detached_storage(detached_storage&& other) noexcept
    : table_(std::exchange(other.table_, nullptr)),
      index_(std::exchange(other.index_, nullptr)),
      entries_(std::exchange(other.entries_, nullptr))
{
}

detached_storage& detached_storage::operator=(detached_storage&& other) noexcept
{
    if (this != &other) {
        free();
        table_ = std::exchange(other.table_, nullptr);
        index_ = std::exchange(other.index_, nullptr);
        entries_ = std::exchange(other.entries_, nullptr);
    }
    return *this;
}

void detached_storage::free()
{
    delete std::exchange(index_, nullptr);
    if (t_hashtab* table = std::exchange(table_, nullptr))
        hashtab_chuck(table);
    if (t_linklist* entries = std::exchange(entries_, nullptr))
        freeobject(entries);
}

void detached_storage::wait_for_readers(t_dictionary* d)
{
    if (entries_ && defer_free(d, entries_))
        entries_ = nullptr;
}

bool defer_free(t_dictionary* d, void* o)
{
    if (!o || d->readers.load(std::memory_order_relaxed) == 0)
        return false;
    try {
        if (!d->deferred)
            d->deferred = new std::vector<void*>();
        d->deferred->push_back(o);
    } catch (const std::bad_alloc&) {
        // No room to wait: kept, never freed, rather than freed under a reader.
    }
    return true;
}

namespace {

// The dictionaries whose snapshots this thread is reading.
thread_local std::vector<t_dictionary*> t_reading;

// Whether this thread reads a snapshot of d.
bool reading_here(t_dictionary* d)
{
    return std::find(t_reading.begin(), t_reading.end(), d) != t_reading.end();
}

// Waits until no other thread reads a snapshot of d.
void wait_for_other_readers(t_dictionary* d)
{
    for (int round = 0; d->readers.load(std::memory_order_acquire) > 0 && !reading_here(d); ++round) {
        if (round < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

}  // namespace

void begin_reading(t_dictionary* d)
{
    d->readers.fetch_add(1, std::memory_order_relaxed);
    try {
        t_reading.push_back(d);
    } catch (const std::bad_alloc&) {
        // Unrecorded: a free of d on this thread would wait for this reading.
    }
}

void end_reading(t_dictionary* d)
{
    if (auto it = std::find(t_reading.rbegin(), t_reading.rend(), d); it != t_reading.rend())
        t_reading.erase(std::next(it).base());
    std::vector<void*>* waiting = nullptr;
    {
        dict_lock lk(d);
        // Only read when empty: a read-only dictionary takes no lock, and is read on many threads.
        if (d->readers.load(std::memory_order_relaxed) == 1 && d->deferred)
            waiting = std::exchange(d->deferred, nullptr);
        // Last, as d may be freed once the count is down.
        d->readers.fetch_sub(1, std::memory_order_release);
    }
    if (!waiting)
        return;
    for (void* o : *waiting)
        free_released(o);
    delete waiting;
}

detached_storage detach_storage(t_dictionary* d)
{
    detached_storage s;
    s.index_ = std::exchange(d->index, nullptr);
    s.table_ = std::atomic_ref<t_hashtab*>(d->table).exchange(nullptr, std::memory_order_acq_rel);
    s.entries_ = std::exchange(d->entries, nullptr);
    return s;
}

detached_storage clear_storage(t_dictionary* d)
{
    // Only the entries' links go: a store waiting for the lock has linked its value already.
    nest_unlink(d, entry_containers(d->entries));
    detached_storage old = detach_storage(d);
    old.wait_for_readers(d);
    install_storage(d, 0);
    return old;
}

void swap_storage(t_dictionary* a, t_dictionary* b)
{
    nest_move(a, b, entry_containers(a->entries));
    nest_move(b, a, entry_containers(b->entries));
    t_hashtab* ta = made_table(a);
    t_hashtab* tb = made_table(b);
    std::atomic_ref<t_hashtab*>(a->table).store(tb, std::memory_order_release);
    std::atomic_ref<t_hashtab*>(b->table).store(ta, std::memory_order_release);
    std::swap(a->entries, b->entries);
    std::swap(a->slots_asked, b->slots_asked);
    std::swap(a->index, b->index);
    std::swap(a->table_due, b->table_due);
    const uint8_t fa = a->table_failed.load(std::memory_order_acquire);
    a->table_failed.store(b->table_failed.load(std::memory_order_acquire), std::memory_order_release);
    b->table_failed.store(fa, std::memory_order_release);
}

}  // namespace kiv::data

using namespace kiv::data;

t_dictionary* dictionary_new(void)
{
    return dictionary_new_hashsize(0);
}

t_dictionary* dictionary_new_hashsize(t_atom_long slotcount)
{
    auto d = static_cast<t_dictionary*>(object_alloc(dictionary_class()));
    if (!d)
        return nullptr;
    new (&d->locking) std::atomic<uint8_t>(1);
    new (&d->table_failed) std::atomic<uint8_t>(0);
    d->table_due = 0;
    d->table = nullptr;
    d->entries = nullptr;
    d->nesting = nullptr;
    new (&d->readers) std::atomic<int32_t>(0);
    d->deferred = nullptr;
    install_storage(d, slotcount);
    systhread_mutex_new(&d->lock, SYSTHREAD_MUTEX_RECURSIVE);
    s_dictionary_instance_count.fetch_add(1, std::memory_order_relaxed);
    s_dictionary_cum_instance_count.fetch_add(1, std::memory_order_relaxed);
    return d;
}

void dictionary_free(t_dictionary* d)
{
    if (!d)
        return;
    // Copies and writes of d on other threads read its values after its lock is released: the
    // free waits for them, as for its lock.
    wait_for_other_readers(d);
    {
        detached_storage old;
        std::vector<void*>* waiting = nullptr;
        {
            dict_lock lk(d);
            nest_drop_all(d);
            old = detach_storage(d);
            waiting = std::exchange(d->deferred, nullptr);
        }
        // Only this thread may still read d: what waited for readers goes too.
        if (waiting) {
            for (void* o : *waiting)
                free_released(o);
            delete waiting;
        }
    }
    nest_forget(d);
    if (d->lock) {
        systhread_mutex_free(d->lock);
        d->lock = nullptr;
    }
    s_dictionary_instance_count.fetch_sub(1, std::memory_order_relaxed);
}

t_kiv_err dictionary_clear(t_dictionary* d)
{
    if (!d)
        return -1;
    detached_storage old;
    {
        dict_lock lk(d);
        old = clear_storage(d);
    }
    return 0;
}

t_kiv_err dictionary_readonly(t_dictionary* d, t_atom_long readonly)
{
    if (!d)
        return -1;
    // A table made later takes the switch from `locking`.
    d->locking.store(readonly ? 0 : 1, std::memory_order_release);
    if (t_hashtab* t = made_table(d))
        hashtab_readonly(t, readonly);
    linklist_readonly(d->entries, readonly);
    return 0;
}

t_kiv_err dictionary_transaction_lock(t_dictionary* d)
{
    if (!d || !d->lock)
        return -1;
    return systhread_mutex_lock(d->lock);
}

t_kiv_err dictionary_transaction_unlock(t_dictionary* d)
{
    if (!d || !d->lock)
        return -1;
    return systhread_mutex_unlock(d->lock);
}

void dictionary_postinstances(void)
{
    post("dictionary: %lld instances alive, %lld instances cumulative",
         static_cast<long long>(s_dictionary_instance_count.load(std::memory_order_relaxed)),
         static_cast<long long>(s_dictionary_cum_instance_count.load(std::memory_order_relaxed)));
}

t_dictionary_entry* dictionary_entry_new(symbol* key, const atom* value)
{
    auto e = static_cast<t_dictionary_entry*>(object_alloc(dictionary_entry_class()));
    if (!e)
        return nullptr;
    e->key = key;
    if (value)
        e->value = *value;
    e->flags = 0;
    return e;
}

void dictionary_entry_free(t_dictionary_entry* e)
{
    if (e)
        release_value(e->value, e->flags);
}

symbol* dictionary_entry_getkey(t_dictionary_entry* e)
{
    return e ? e->key : nullptr;
}

void dictionary_entry_getvalue(t_dictionary_entry* e, atom* value)
{
    if (e && value)
        *value = e->value;
}

void dictionary_entry_getvalues_ext(t_dictionary_entry* e, long convert, long* ac, atom** av)
{
    if (!e || !ac || !av)
        return;
    entry_atoms(e, convert != 0, true, ac, av);
}

void dictionary_entry_getvalues(t_dictionary_entry* e, long* ac, atom** av)
{
    dictionary_entry_getvalues_ext(e, 1, ac, av);
}
