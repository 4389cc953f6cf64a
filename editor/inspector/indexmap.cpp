// Index map: an entry array in position order plus a hash table from data pointer to entry.
#include "kiv/indexmap.h"

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"

namespace {

constexpr t_atom_long kGrowStep = 100;
constexpr t_atom_long kSlots = 1021;

// Each item is allocated on its own, so its address stays the same while the array is shifted,
// resized or sorted. The hash table points straight at it, and moving an item means updating a
// slot and its position, never the table.
struct entry {
    t_atom_long position;
    void* data;
    // Zero from the cleared allocation. indexmap_delete_multi sets it just before the pass that
    // frees marked entries, so no surviving entry keeps the mark.
    t_atom_long marked;
};

kivclass* s_indexmap_class = nullptr;

}  // namespace

// Between calls, entries[i]->position equals i for every i below count, and the table maps
// entries[i]->data to that same entry. This lets a position be looked up from the table alone and
// data from the array alone, without a search.
struct _indexmap {
    object ob;
    t_hashtab* table;
    entry** entries;
    t_atom_long capacity;
    t_atom_long count;
    t_systhread_mutex mutex;
};

namespace {

symbol* key_of(void* data)
{
    return static_cast<symbol*>(data);
}

class map_lock {
public:
    // The map must not be null, so callers test it before building the guard. The destructor
    // releases the mutex on early returns too, and copying is deleted because a second guard would
    // unlock twice.
    explicit map_lock(t_indexmap* x) : x_(x) { systhread_mutex_lock(x_->mutex); }
    ~map_lock() { systhread_mutex_unlock(x_->mutex); }
    map_lock(const map_lock&) = delete;
    map_lock& operator=(const map_lock&) = delete;

private:
    t_indexmap* x_;
};

// Sets every field release_entries reads, even when an allocation fails, so a half-built map can
// still be torn down. The mutex is left alone because indexmap_clear calls this while holding it.
bool start(t_indexmap* x)
{
    x->table = hashtab_new(kSlots);
    if (x->table)
        hashtab_flags(x->table, HASHTAB_FLAG_DATA | HASHTAB_FLAG_SILENT);
    x->entries = reinterpret_cast<entry**>(sysmem_newptrclear(kGrowStep * static_cast<t_atom_long>(sizeof(entry*))));
    x->capacity = kGrowStep;
    x->count = 0;
    return x->table && x->entries;
}

void release_entries(t_indexmap* x)
{
    // The entries are freed here, one by one, so the table must not free its values as well.
    for (t_atom_long i = 0; i < x->count; ++i)
        sysmem_freeptr(x->entries[i]);
    if (x->table)
        object_free(x->table);
    sysmem_freeptr(x->entries);
    x->table = nullptr;
    x->entries = nullptr;
    x->count = 0;
}

// Here needed is the index about to be written, not a count. With capacity 100, index 99 fits,
// while index 100 grows the array to 200. On failure the old pointer and capacity stay in place.
bool grow_if(t_indexmap* x, t_atom_long needed)
{
    if (needed < x->capacity)
        return true;
    const t_atom_long capacity = x->capacity + kGrowStep;
    auto* grown = reinterpret_cast<entry**>(
        sysmem_resizeptrclear(x->entries, capacity * static_cast<t_atom_long>(sizeof(entry*))));
    if (!grown)
        return false;
    x->entries = grown;
    x->capacity = capacity;
    return true;
}

bool present(t_indexmap* x, void* data)
{
    void* found = nullptr;
    return hashtab_lookup(x->table, key_of(data), &found) == 0;
}

entry* new_entry(t_atom_long position, void* data)
{
    auto* e = reinterpret_cast<entry*>(sysmem_newptrclear(sizeof(entry)));
    if (e) {
        e->position = position;
        e->data = data;
    }
    return e;
}

void renumber_from(t_indexmap* x, t_atom_long from)
{
    for (t_atom_long i = from; i < x->count; ++i)
        x->entries[i]->position = i;
}

// The caller holds the mutex. Everything that can refuse the insert, including both allocations,
// comes before the first slot is moved, so a failure leaves order and table as they were.
t_kiv_err insert_locked(t_indexmap* x, t_atom_long position, void* data)
{
    // Positions outside 0..count and repeated data would break the position invariant.
    if (position < 0 || position > x->count || present(x, data) || !grow_if(x, x->count))
        return -1;
    entry* e = new_entry(position, data);
    if (!e)
        return -1;
    // Runs from the end so no slot is overwritten before it is copied. Inserting at 1 into A B C
    // moves C to 3, then B to 2, and frees slot 1. An append has position equal to count and moves
    // nothing.
    for (t_atom_long i = x->count; i > position; --i)
        x->entries[i] = x->entries[i - 1];
    x->entries[position] = e;
    ++x->count;
    hashtab_store(x->table, key_of(data), e);
    renumber_from(x, position);
    return 0;
}

void* indexmap_new_method()
{
    return indexmap_new();
}

}  // namespace

extern "C" {

t_kiv_err indexmap_initclass(void)
{
    if (s_indexmap_class)
        return 0;
    kivclass* c = class_new("indexmap", kiv::objects::as_method(&indexmap_new_method),
                            kiv::objects::as_method(&indexmap_free), sizeof(t_indexmap), nullptr, atomtype_cant, 0);
    if (!c)
        return -1;
    s_indexmap_class = c;
    return 0;
}

t_indexmap* indexmap_new(void)
{
    if (indexmap_initclass() != 0)
        return nullptr;
    auto* x = static_cast<t_indexmap*>(object_alloc(s_indexmap_class));
    if (!x)
        return nullptr;
    x->mutex = nullptr;
    systhread_mutex_new(&x->mutex, 0);
    // start runs first in this test, so table, entries and count are set before object_free can
    // reach indexmap_free.
    if (!start(x) || !x->mutex) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void indexmap_free(t_indexmap* x)
{
    if (!x)
        return;
    release_entries(x);
    if (x->mutex)
        systhread_mutex_free(x->mutex);
    x->mutex = nullptr;
}

void indexmap_clear(t_indexmap* x)
{
    if (!x)
        return;
    // The mutex survives a clear because it is held here; indexmap_free is what disposes of it.
    map_lock lock(x);
    release_entries(x);
    start(x);
}

t_kiv_err indexmap_append(t_indexmap* x, void* data)
{
    if (!x || !data)
        return -1;
    map_lock lock(x);
    return insert_locked(x, x->count, data);
}

t_kiv_err indexmap_insert(t_indexmap* x, t_atom_long position, void* data)
{
    if (!x || !data)
        return -1;
    map_lock lock(x);
    return insert_locked(x, position, data);
}

t_kiv_err indexmap_delete(t_indexmap* x, void* data)
{
    if (!x)
        return -1;
    map_lock lock(x);
    void* found = nullptr;
    if (hashtab_lookup(x->table, key_of(data), &found) != 0 || !found)
        return -1;
    auto* e = static_cast<entry*>(found);
    // The key goes before the entry is freed, so no later lookup can return a dead pointer.
    hashtab_chuckkey(x->table, key_of(data));
    const t_atom_long at = e->position;
    // Deleting B from A B C D copies C and D down to slots 1 and 2, leaves count at 3, clears slot
    // 3 and renumbers from 1.
    for (t_atom_long i = at; i + 1 < x->count; ++i)
        x->entries[i] = x->entries[i + 1];
    --x->count;
    x->entries[x->count] = nullptr;
    renumber_from(x, at);
    sysmem_freeptr(e);
    return 0;
}

void indexmap_delete_multi(t_indexmap* x, t_atom_long count, void** data)
{
    if (!x || count <= 0 || !data)
        return;
    map_lock lock(x);
    // Marking first lets one pass remove the whole set instead of shifting the array per item.
    // Data listed twice is just marked twice, and unknown data is skipped.
    for (t_atom_long i = 0; i < count; ++i) {
        void* found = nullptr;
        if (hashtab_lookup(x->table, key_of(data[i]), &found) == 0 && found &&
            static_cast<entry*>(found)->position < x->count)
            static_cast<entry*>(found)->marked = 1;
    }
    // kept never passes i, so writing survivors down cannot overwrite an unread entry. Removing B
    // and D from A B C D leaves A at 0 and C at 1, with slots 2 and 3 cleared below.
    t_atom_long kept = 0;
    for (t_atom_long i = 0; i < x->count; ++i) {
        entry* e = x->entries[i];
        if (e->marked) {
            hashtab_chuckkey(x->table, key_of(e->data));
            sysmem_freeptr(e);
            continue;
        }
        e->position = kept;
        x->entries[kept++] = e;
    }
    for (t_atom_long i = kept; i < x->count; ++i)
        x->entries[i] = nullptr;
    x->count = kept;
}

void* indexmap_datafromindex(t_indexmap* x, t_atom_long position)
{
    // Null always means out of range, since append and insert refuse null data.
    if (!x || position < 0 || position >= x->count)
        return nullptr;
    return x->entries[position]->data;
}

t_kiv_err indexmap_indexfromdata(t_indexmap* x, void* data, t_atom_long* position)
{
    if (!x)
        return -1;
    void* found = nullptr;
    const t_kiv_err err = hashtab_lookup(x->table, key_of(data), &found);
    if (err != 0)
        return err;
    // position may be null when the caller just wants to know whether the data is present; on a
    // failed lookup it is left untouched.
    if (position)
        *position = static_cast<entry*>(found)->position;
    return 0;
}

t_atom_long indexmap_getsize(t_indexmap* x)
{
    return x ? x->count : 0;
}

t_atom_long indexmap_getcapacity(t_indexmap* x)
{
    return x ? x->capacity : 0;
}

void indexmap_sort(t_indexmap* x, t_cmpfn cmp)
{
    if (!x || !cmp)
        return;
    map_lock lock(x);
    t_linklist* order = linklist_new();
    if (!order)
        return;
    linklist_flags(order, LINKLIST_FLAG_DATA);
    for (t_atom_long i = 0; i < x->count; ++i)
        linklist_append(order, x->entries[i]);
    // The comparison sees the data, not the entries.
    struct sort_ctx {
        // The list's comparison takes two items and no context, so the caller's function is passed
        // through this variable. Being per thread, it keeps sorts on different threads from
        // replacing each other's function.
        static t_cmpfn& fn()
        {
            thread_local t_cmpfn f = nullptr;
            return f;
        }
        static t_atom_long compare(void* a, void* b)
        {
            return fn()(static_cast<entry*>(a)->data, static_cast<entry*>(b)->data);
        }
    };
    sort_ctx::fn() = cmp;
    linklist_sort(order, &sort_ctx::compare);
    // The table needs no update, because it points at the entries themselves and just their
    // positions change.
    for (t_atom_long i = 0; i < x->count; ++i) {
        auto* e = static_cast<entry*>(linklist_getindex(order, i));
        e->position = i;
        x->entries[i] = e;
    }
    // The entries are back in the map by now, so the list has to be dropped without freeing its
    // items.
    linklist_chuck(order);
}

}  // extern "C"
