// Hash table: creation, ownership, storing, looking up and removing.
#include <cstdint>
#include <new>

#include "data/hashtab_internal.h"
#include "data/linklist_internal.h"
#include "objects/obex_internal.h"
#include "objects/object_alloc_tail.h"
#include "registry/registry_container_notify.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"

namespace kiv::data {

t_atom_long hashtab_round_slots(t_atom_long n)
{
    if (n <= 0)
        return HASHTAB_DEFAULT_SLOTS;
    return (n % 2 == 0) ? n + 1 : n;
}

void set_slot(t_hashtab* x, t_atom_long i, t_linklist* list)
{
    std::atomic_ref<t_linklist*>(x->slots[i]).store(list, std::memory_order_release);
}

namespace {

t_atom_long slot_index(t_hashtab* x, symbol* key)
{
    return static_cast<t_atom_long>(reinterpret_cast<std::uintptr_t>(key) %
                                    static_cast<std::uintptr_t>(x->slotcount));
}

t_atom_long table_flags(t_hashtab* x)
{
    return x->flags.load(std::memory_order_relaxed);
}

void notify(t_hashtab* x, symbol* message, void* data)
{
    // Without an obex and an observer nobody is told (object_notify finds no info record).
    void** obex = kiv::objects::obex_slot(x);
    if ((!obex || !kiv::objects::load_published(*obex)) && !kiv::objects::current_notify_observer())
        return;
    kiv::objects::container_notify(x, message, data);
}

// With the slot list locked: the element of the first entry with the key, or null.
t_llelem* find_key(t_linklist* list, symbol* key)
{
    for (t_llelem* e = list->head; e; e = e->next) {
        auto entry = static_cast<t_hashtab_entry*>(e->thing);
        if (entry && entry->key == key)
            return e;
    }
    return nullptr;
}

// Reads the first entry with the key under the slot list's read lock; false when absent.
template <typename Read>
bool read_entry(t_hashtab* x, symbol* key, Read read)
{
    if (!x)
        return false;
    t_linklist* list = slot_list(x, key);
    if (!list)
        return false;
    list_lock lk(list, lock_mode::read);
    t_llelem* e = find_key(list, key);
    if (!e)
        return false;
    read(static_cast<t_hashtab_entry*>(e->thing));
    return true;
}

t_hashtab_entry* new_entry(t_hashtab* x, symbol* key, void* val, t_atom_long flags)
{
    t_hashtab_entry* entry = hashtab_entry_new(key, val);
    if (entry) {
        entry->flags = flags;
        entry->owner = x;
    }
    return entry;
}

// The slot array, made when missing.
t_linklist** slots_enforce(t_hashtab* x)
{
    if (t_linklist** slots = slot_array(x))
        return slots;
    static_assert(sizeof(std::atomic<t_atom_long>) == sizeof(t_linklist*));
    auto block = reinterpret_cast<t_linklist**>(sysmem_newptrclear((x->slotcount + 1) * sizeof(t_linklist*)));
    if (!block)
        return nullptr;
    new (block) std::atomic<t_atom_long>(0);
    t_linklist** made = block + 1;
    t_linklist** expected = nullptr;
    if (!std::atomic_ref<t_linklist**>(x->slots).compare_exchange_strong(expected, made,
                                                                        std::memory_order_acq_rel)) {
        sysmem_freeptr(block);  // another store made it first
        return expected;
    }
    return made;
}

// Publishes made, a new slot list that may already hold entries, in slot i of slots. It counts
// into the array from before another store can reach it; its entries are added once it is in.
// Returns the list now in the slot: made, or the one another store published first (made is
// then the caller's to free).
t_linklist* publish_list(t_hashtab* x, t_linklist** slots, t_atom_long i, t_linklist* made)
{
    // Read before the list is in: after, another store may already have added to both counts.
    const t_atom_long had = made->count.load(std::memory_order_relaxed);
    std::atomic<t_atom_long>* total = slot_count_of(slots);
    made->total = total;
    t_linklist* expected = nullptr;
    if (!std::atomic_ref<t_linklist*>(slots[i]).compare_exchange_strong(expected, made,
                                                                       std::memory_order_acq_rel)) {
        made->total = nullptr;
        return expected;
    }
    total->fetch_add(had, std::memory_order_relaxed);
    x->lists.fetch_add(1, std::memory_order_release);
    return made;
}

// The slot list of slot i, made when missing.
t_linklist* slot_enforce(t_hashtab* x, t_atom_long i)
{
    if (t_linklist* list = slot_at(x, i))
        return list;
    t_linklist** slots = slots_enforce(x);
    if (!slots)
        return nullptr;
    t_linklist* made = new_slot_list(x->readonly.load(std::memory_order_relaxed));
    if (!made)
        return nullptr;
    t_linklist* list = publish_list(x, slots, i, made);
    if (list != made)
        free_slot_list(made);  // another store made it first
    return list;
}

// Publishes a new slot list holding the entry in slot i; false when another store made the
// slot's list first (the entry is then left alone).
bool publish_with_entry(t_hashtab* x, t_atom_long i, t_hashtab_entry* entry)
{
    t_linklist** slots = slots_enforce(x);
    if (!slots)
        return false;
    t_linklist* made = new_slot_list(x->readonly.load(std::memory_order_relaxed));
    if (!made)
        return false;
    if (append_unpublished(made, entry)) {
        if (publish_list(x, slots, i, made) == made)
            return true;
        linklist_flags(made, LINKLIST_FLAG_DATA);  // its clear then frees no entry
    }
    free_slot_list(made);
    return false;
}

// Appends a new entry for key to slot i (made when missing); -1 when it cannot be had, and
// then the value is left alone.
t_kiv_err append_entry(t_hashtab* x, t_atom_long i, symbol* key, void* val, t_atom_long flags)
{
    t_hashtab_entry* entry = new_entry(x, key, val, flags);
    if (!entry)
        return -1;
    // A slot's first entry goes into its list before the list is published (no lock taken).
    if (!slot_at(x, i) && publish_with_entry(x, i, entry))
        return 0;
    t_linklist* list = slot_enforce(x, i);
    if (!list || linklist_append(list, entry) < 0) {
        entry->value = nullptr;
        freeobject(entry);
        return -1;
    }
    return 0;
}

// Replace rule for the value an existing entry gives up.
void release_replaced(void* old, t_atom_long flags)
{
    if (!old || (flags & (HASHTAB_FLAG_REFERENCE | HASHTAB_FLAG_DATA)))
        return;
    if (flags & HASHTAB_FLAG_MEMORY)
        sysmem_freeptr(old);
    else if (value_is_object(old))
        freeobject(old);
}

// Takes the entry out of its slot list and frees it after the lock is dropped (the entry's
// destructor releases its value). forget: the value is set to null first.
void remove_entry(t_linklist* list, t_hashtab_entry* entry, bool forget)
{
    released_item rel{};
    {
        list_lock lk(list, lock_mode::write);
        t_llelem* e = list->head;
        while (e && e->thing != entry)
            e = e->next;
        if (!e)
            return;  // removed meanwhile
        if (forget)
            entry->value = nullptr;
        dispose_elem(list, e, false, &rel);
    }
    release_item(rel);
}

// Frees every slot list, emptying each slot first (a value's destructor may look the table up).
void free_slot_lists(t_hashtab* x)
{
    for (t_atom_long i = 0; i < x->slotcount; ++i) {
        if (t_linklist* list = slot_at(x, i)) {
            set_slot(x, i, nullptr);
            x->lists.fetch_sub(1, std::memory_order_acq_rel);
            free_slot_list(list);
        }
        if (x->lists.load(std::memory_order_acquire) <= 0)
            break;
    }
}

// Sets every entry's value to null, so that freeing the entries releases none.
void drop_values(t_linklist* list)
{
    list_lock lk(list, lock_mode::write);
    for (t_llelem* e = list->head; e; e = e->next)
        if (auto entry = static_cast<t_hashtab_entry*>(e->thing))
            entry->value = nullptr;
}

}  // namespace

t_linklist* slot_list(t_hashtab* x, symbol* key)
{
    return slot_at(x, slot_index(x, key));
}

}  // namespace kiv::data

using namespace kiv::data;

namespace kiv::data {

t_hashtab* hashtab_new_tail(t_atom_long slotcount, std::size_t tail)
{
    t_atom_long n = hashtab_round_slots(slotcount);
    auto x = static_cast<t_hashtab*>(kiv::objects::object_alloc_tail(hashtab_class(), tail));
    if (!x)
        return nullptr;
    // The class skips zero-filling: every field is set here.
    x->slotcount = n;
    new (&x->flags) std::atomic<t_atom_long>(0);
    new (&x->readonly) std::atomic<std::int32_t>(0);
    new (&x->lists) std::atomic<std::int32_t>(0);
    new (&x->spare) std::atomic<void*>(nullptr);
    x->slots = nullptr;
    // Tables up to the default size (most stay empty, such as an object's obex) make their slot
    // array on the first store; a larger request expects many keys and fails now if it must.
    if (static_cast<t_ptr_uint>(n) >= SIZE_MAX / sizeof(t_linklist*) ||
        (n > HASHTAB_DEFAULT_SLOTS && !slots_enforce(x))) {
        freeobject(x);
        return nullptr;
    }
    return x;
}

}  // namespace kiv::data

t_hashtab* hashtab_new(t_atom_long slotcount)
{
    return hashtab_new_tail(slotcount, 0);
}

void hashtab_free(t_hashtab* x)
{
    if (!x)
        return;
    if (x->slots) {
        free_slot_lists(x);
        sysmem_freeptr(reinterpret_cast<void*>(slot_count_of(x->slots)));
        x->slots = nullptr;
    }
    // An obex freed as a plain table takes its info record with it: a kernel memory block of
    // its own, or the table's tail, which goes with the table's memory.
    if (void* info = x->spare.exchange(nullptr, std::memory_order_acq_rel); info && info != hashtab_tail(x))
        sysmem_freeptr(info);
    if (!(table_flags(x) & HASHTAB_FLAG_SILENT))
        notify(x, sym_hashtab_free(), nullptr);
}

t_kiv_err hashtab_chuck(t_hashtab* x)
{
    if (!x)
        return -1;
    for_each_slot_list(x, [](t_atom_long, t_linklist* list) { drop_values(list); });
    if (!(table_flags(x) & HASHTAB_FLAG_SILENT))
        notify(x, sym_hashtab_free(), nullptr);
    freeobject(x);
    return -1;
}

t_kiv_err hashtab_clear(t_hashtab* x)
{
    if (!x)
        return -1;
    if (slot_array(x))
        free_slot_lists(x);
    if (!(table_flags(x) & HASHTAB_FLAG_SILENT))
        notify(x, sym_hashtab_free(), nullptr);
    return -1;
}

void hashtab_flags(t_hashtab* x, t_atom_long flags)
{
    if (x)
        x->flags.store(flags, std::memory_order_relaxed);
}

t_atom_long hashtab_getflags(t_hashtab* x)
{
    return x ? table_flags(x) : 0;
}

void hashtab_readonly(t_hashtab* x, t_atom_long readonly)
{
    if (!x)
        return;
    x->readonly.store(readonly != 0, std::memory_order_relaxed);
    // A list already in the asked mode (made after an earlier switch) is left alone: switching
    // it would wait for its lock for nothing.
    for_each_slot_list(x, [&](t_atom_long, t_linklist* list) {
        if (list->readonly.load(std::memory_order_relaxed) != readonly)
            linklist_readonly(list, readonly);
    });
}

namespace {

// Appends the entry itself (not a copy) to the slot list of its key in the table.
struct moving {
    t_hashtab* to;
    bool failed;
};
t_atom_long move_entry_cb(void* entry, void* arg)
{
    auto m = static_cast<moving*>(arg);
    auto e = static_cast<t_hashtab_entry*>(entry);
    t_linklist* list = m->failed ? nullptr : slot_enforce(m->to, slot_index(m->to, e->key));
    if (!list || linklist_append(list, e) < 0)
        m->failed = true;
    return 0;
}

// Frees the table's slot lists without their entries, which other lists hold.
void chuck_slot_lists(t_hashtab* x)
{
    for (t_atom_long i = 0; i < x->slotcount; ++i) {
        if (t_linklist* list = slot_at(x, i)) {
            set_slot(x, i, nullptr);
            x->lists.fetch_sub(1, std::memory_order_acq_rel);
            linklist_flags(list, LINKLIST_FLAG_DATA);  // its clear then frees no entry
            free_slot_list(list);
        }
    }
}

}  // namespace

t_kiv_err hashtab_setslotcount(t_hashtab* x, t_atom_long slotcount)
{
    if (!x)
        return -1;
    t_hashtab* temp = hashtab_new(slotcount);
    if (!temp)
        return -1;
    temp->readonly.store(x->readonly.load(std::memory_order_relaxed), std::memory_order_relaxed);
    temp->flags.store(table_flags(x), std::memory_order_relaxed);
    // The entries move to new slot lists in temp, whose lists then go to x; x keeps its entries
    // (no copies are made, so a large table does not double while it grows).
    moving m{temp, false};
    for (t_atom_long i = 0; i < x->slotcount; ++i)
        if (t_linklist* list = slot_at(x, i))
            linklist_funall(list, move_entry_cb, &m);
    if (!m.failed) {
        std::swap(x->slotcount, temp->slotcount);
        std::swap(x->slots, temp->slots);
        std::int32_t lists = x->lists.load(std::memory_order_relaxed);
        x->lists.store(temp->lists.load(std::memory_order_relaxed), std::memory_order_relaxed);
        temp->lists.store(lists, std::memory_order_relaxed);
    }
    // temp's lists now hold entries that x's lists hold too (the old ones after the swap).
    chuck_slot_lists(temp);
    freeobject(temp);
    return m.failed ? -1 : 0;
}

t_kiv_err hashtab_storeflags(t_hashtab* x, symbol* key, void* val, t_atom_long flags)
{
    if (!x)
        return -1;
    const t_atom_long kept = flags & ~static_cast<t_atom_long>(HASHTAB_FLAG_ADD | HASHTAB_FLAG_REFUSE);
    const t_atom_long i = slot_index(x, key);
    t_linklist* list = slot_at(x, i);
    bool append = !list || (flags & HASHTAB_FLAG_ADD);
    if (!append) {
        void* old = nullptr;
        t_atom_long oldflags = 0;
        bool found = false;
        {
            list_lock lk(list, lock_mode::write);
            if (t_llelem* e = find_key(list, key)) {
                found = true;
                auto entry = static_cast<t_hashtab_entry*>(e->thing);
                if (!(flags & HASHTAB_FLAG_REFUSE)) {
                    old = entry->value;
                    oldflags = entry->flags;
                    entry->value = val;
                    entry->flags = kept;
                }
            }
        }
        if (found && (flags & HASHTAB_FLAG_REFUSE)) {
            cpost("hashtab_storeflags: collison (%s)\n", key && key->name ? key->name : "");
            return -1;
        }
        // Storing the value an entry already holds must not free it.
        if (found && old != val)
            release_replaced(old, table_flags(x) | oldflags);
        append = !found;
    }
    if (append && append_entry(x, i, key, val, kept) < 0)
        return -1;
    if (!((table_flags(x) | kept) & HASHTAB_FLAG_SILENT))
        notify(x, sym_entry_new(), key);
    return 0;
}

t_kiv_err hashtab_store(t_hashtab* x, symbol* key, void* val)
{
    return hashtab_storeflags(x, key, val, 0);
}

t_kiv_err hashtab_storelong(t_hashtab* x, symbol* key, t_atom_long val)
{
    return hashtab_storeflags(x, key, reinterpret_cast<void*>(val), HASHTAB_FLAG_DATA);
}

t_kiv_err hashtab_storesym(t_hashtab* x, symbol* key, symbol* val)
{
    return hashtab_storeflags(x, key, val, HASHTAB_FLAG_DATA);
}

t_kiv_err hashtab_store_safe(t_hashtab* x, symbol* key, void* val)
{
    if (!x)
        return -1;
    const t_atom_long i = slot_index(x, key);
    bool replaced = false;
    t_atom_long entryflags = 0;
    if (t_linklist* list = slot_at(x, i)) {
        list_lock lk(list, lock_mode::write);
        if (t_llelem* e = find_key(list, key)) {
            auto entry = static_cast<t_hashtab_entry*>(e->thing);
            entry->value = val;
            entryflags = entry->flags;
            replaced = true;
        }
    }
    if (!replaced && append_entry(x, i, key, val, 0) < 0)
        return -1;
    if (!((table_flags(x) | entryflags) & HASHTAB_FLAG_SILENT))
        notify(x, sym_entry_new(), key);
    return 0;
}

void hashtab_copyentry(t_hashtab_entry* e, t_hashtab* x)
{
    if (!e || !x)
        return;
    // Added without searching: entries stored twice under one key stay two entries.
    hashtab_storeflags(x, e->key, e->value, e->flags | HASHTAB_FLAG_ADD);
}

t_kiv_err hashtab_lookup(t_hashtab* x, symbol* key, void** val)
{
    if (!val)
        return -1;
    *val = nullptr;
    return read_entry(x, key, [&](t_hashtab_entry* e) { *val = e->value; }) ? 0 : -1;
}

t_kiv_err hashtab_lookuplong(t_hashtab* x, symbol* key, t_atom_long* val)
{
    if (!val)
        return -1;
    *val = 0;
    return read_entry(x, key, [&](t_hashtab_entry* e) { *val = reinterpret_cast<t_atom_long>(e->value); })
               ? 0
               : -1;
}

t_kiv_err hashtab_lookupsym(t_hashtab* x, symbol* key, symbol** val)
{
    if (!val)
        return -1;
    *val = nullptr;
    return read_entry(x, key, [&](t_hashtab_entry* e) { *val = static_cast<symbol*>(e->value); }) ? 0 : -1;
}

t_kiv_err hashtab_lookupflags(t_hashtab* x, symbol* key, void** val, t_atom_long* flags)
{
    if (!val || !flags)
        return -1;
    *val = nullptr;
    *flags = 0;
    return read_entry(x, key,
                      [&](t_hashtab_entry* e) {
                          *val = e->value;
                          *flags = e->flags;
                      })
               ? 0
               : -1;
}

t_kiv_err hashtab_lookupentry(t_hashtab* x, symbol* key, t_hashtab_entry** entry)
{
    if (!entry)
        return -1;
    *entry = nullptr;
    return read_entry(x, key, [&](t_hashtab_entry* e) { *entry = e; }) ? 0 : -1;
}

t_atom_long hashtab_getkeyflags(t_hashtab* x, symbol* key)
{
    t_atom_long flags = 0;
    read_entry(x, key, [&](t_hashtab_entry* e) { flags = e->flags; });
    return flags;
}

t_kiv_err hashtab_keyflags(t_hashtab* x, symbol* key, t_atom_long flags)
{
    if (!x)
        return -1;
    t_linklist* list = slot_list(x, key);
    if (!list)
        return -1;
    // The entry record goes with its key as usual; the flags alone keep its value alive.
    list_lock lk(list, lock_mode::write);
    t_llelem* e = find_key(list, key);
    if (!e)
        return -1;
    static_cast<t_hashtab_entry*>(e->thing)->flags = flags;
    return 0;
}

t_atom_long hashtab_getsize(t_hashtab* x)
{
    t_linklist** slots = x ? slot_array(x) : nullptr;
    return slots ? slot_count_of(slots)->load(std::memory_order_relaxed) : 0;
}

namespace {

enum class removal { del, chuck };

t_kiv_err remove_key(t_hashtab* x, symbol* key, removal how)
{
    if (!x)
        return -1;
    t_linklist* list = slot_list(x, key);
    if (!list)
        return -1;
    const t_atom_long tflags = table_flags(x);
    t_hashtab_entry* entry = nullptr;
    t_atom_long eflags = 0;
    {
        list_lock lk(list, lock_mode::write);
        t_llelem* e = find_key(list, key);
        if (!e)
            return -1;
        entry = static_cast<t_hashtab_entry*>(e->thing);
        eflags = entry->flags;
        if (how == removal::del && ((tflags | eflags) & (HASHTAB_FLAG_REFERENCE | HASHTAB_FLAG_DATA)))
            entry->value = nullptr;
    }
    if (!((tflags | eflags) & HASHTAB_FLAG_SILENT))
        notify(x, sym_entry_free(), key);
    remove_entry(list, entry, how == removal::chuck);
    return 0;
}

}  // namespace

t_kiv_err hashtab_delete(t_hashtab* x, symbol* key)
{
    return remove_key(x, key, removal::del);
}

t_kiv_err hashtab_chuckkey(t_hashtab* x, symbol* key)
{
    return remove_key(x, key, removal::chuck);
}
