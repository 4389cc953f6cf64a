// Hash table: visits, searches, key arrays, lists of values and statistics.
#include <vector>

#include "classes/forward_variadic.h"
#include "data/hashtab_internal.h"
#include "data/linklist_internal.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"

using namespace kiv::data;

namespace {

// Shared guard of the operations below. A table without slots counts as unusable too, which
// callers report either as -1 or as an empty result.
bool usable(t_hashtab* x)
{
    return x && x->slotcount > 0;
}

// Entries of one slot list, in list order (elements waiting for removal are left out).
std::vector<t_hashtab_entry*> slot_entries(t_linklist* list)
{
    // The pointers are copied out so that the lock is released on return and the caller can append
    // to other lists without holding this one.
    std::vector<t_hashtab_entry*> out;
    list_lock lk(list, lock_mode::read);
    out.reserve(static_cast<size_t>(list->count.load(std::memory_order_relaxed)));
    for (t_llelem* e = list->head; e; e = e->next)
        if (e->thing)
            out.push_back(static_cast<t_hashtab_entry*>(e->thing));
    return out;
}

// True while the entry is still stored in x under key (checked by identity, never read).
bool still_stored(t_hashtab* x, symbol* key, t_hashtab_entry* entry)
{
    t_linklist* list = slot_list(x, key);
    if (!list)
        return false;
    list_lock lk(list, lock_mode::read);
    for (t_llelem* e = list->head; e; e = e->next)
        if (e->thing == entry)
            return true;
    return false;
}

// Context that hashtab_findfirst sends through linklist_findfirst: the caller's test and argument
// go in, and the matching value comes back in found.
struct value_test {
    t_hashtab_fun test;
    void* arg;
    void* found;
};

// Adapts a test of values to the entries of a slot list (runs with the slot list locked).
t_atom_long hashtab_cmpfn(void* entry, void* ctx)
{
    auto t = static_cast<value_test*>(ctx);
    void* value = static_cast<t_hashtab_entry*>(entry)->value;
    if (!t->test(value, t->arg))
        return 0;
    // Kept while the slot list is still locked, so hashtab_findfirst need not read the entry again
    // after the search.
    t->found = value;
    return 1;
}

}  // namespace

namespace kiv::data {

void hashtab_visit_readonly(t_hashtab* x, t_hashtab_fun fun, void* arg)
{
    if (!usable(x) || !fun)
        return;
    for_each_slot_list(x, [&](t_atom_long, t_linklist* list) {
        // Slot lists use the mutex lock type, for which list_lock takes nothing once the list is
        // marked read-only. If it is not marked, the mutex is held while fun runs; it is not
        // recursive, so fun must not lock the same list.
        list_lock lk(list, lock_mode::read);
        for (t_llelem* e = list->head; e; e = e->next)
            if (void* entry = e->thing)
                fun(entry, arg);
    });
}

}  // namespace kiv::data

// Visits slot by slot, so the order follows the keys' slots and not the order of insertion. What
// fun returns does not change the result: 0 means that the walk was made, also over an empty
// table.
t_kiv_err hashtab_funall(t_hashtab* x, t_hashtab_fun fun, void* arg)
{
    if (!usable(x) || !fun)
        return -1;
    for (t_atom_long i = 0; i < x->slotcount; ++i)
        if (t_linklist* list = slot_at(x, i))
            linklist_funall(list, fun, arg);
    return 0;
}

t_kiv_err hashtab_funall_sorted(t_hashtab* x, t_hashtab_fun fun, void* arg, t_cmpfn cmp)
{
    if (!usable(x) || !fun || !cmp)
        return -1;
    // Entries are gathered, not values, because fun expects entries. Null comes back when the
    // table has none, which counts as success.
    t_linklist* sorted = hashtab_entriestolinklist(x, nullptr);
    if (!sorted)
        return 0;
    linklist_sort(sorted, cmp);
    struct visit {
        t_hashtab_entry* entry;
        symbol* key;
    };
    // The key is copied while the entry is known to be there: still_stored needs it to pick the
    // slot, and it could not be read from an entry that a callback has deleted.
    std::vector<visit> order;
    linklist_funall(sorted, [](void* e, void* v) -> t_atom_long {
        auto entry = static_cast<t_hashtab_entry*>(e);
        static_cast<std::vector<visit>*>(v)->push_back({entry, entry->key});
        return 0;
    }, &order);
    // The items still belong to x. linklist_chuck marks them as data before it frees the temporary
    // list, so they survive it.
    linklist_chuck(sorted);
    // A callback may delete entries that are still to come: those are skipped.
    for (const visit& v : order)
        if (still_stored(x, v.key, v.entry))
            fun(v.entry, arg);
    return 0;
}

// Returns 0 with the first value, in slot order, that passes test. -1 stands for no match as well
// as for bad arguments. A result of 0 with a null *val is possible: test then accepted an entry
// whose value is null.
t_kiv_err hashtab_findfirst(t_hashtab* x, void** val, t_hashtab_fun test, void* arg)
{
    if (!val)
        return -1;
    *val = nullptr;
    if (!usable(x) || !test)
        return -1;
    for (t_atom_long i = 0; i < x->slotcount; ++i) {
        t_linklist* list = slot_at(x, i);
        if (!list || linklist_getsize(list) == 0)
            continue;
        *val = nullptr;
        // The list holds entries but test expects values, so the search runs hashtab_cmpfn as an
        // adapter, and the result is taken from t and not from the entry reported.
        value_test t{test, arg, nullptr};
        void* entry = nullptr;
        if (linklist_findfirst(list, &entry, hashtab_cmpfn, &t) >= 0) {
            *val = t.found;
            return 0;
        }
    }
    return -1;
}

t_kiv_err hashtab_methodall_imp(t_hashtab* x, symbol* s, void* p1, void* p2, void* p3, void* p4, void* p5,
                                void* p6, void* p7)
{
    if (!usable(x))
        return -1;
    // The entries get "forward" with s as its first argument, matching the parameters of
    // hashtab_entry_forward, so that the message s ends at the value and not at the entry.
    for (t_atom_long i = 0; i < x->slotcount; ++i)
        if (t_linklist* list = slot_at(x, i))
            linklist_methodall(list, sym_forward(), s, p1, p2, p3, p4, p5, p6, p7);
    return 0;
}

KIV_FORWARD_VARIADIC(hashtab_methodall, hashtab_methodall_imp);

t_kiv_err hashtab_objfunall(t_hashtab* x, t_hashtab_fun fun, void* arg)
{
    if (!usable(x) || !fun)
        return -1;
    // Here fun travels as a plain pointer argument, to arrive as the fun parameter of
    // hashtab_entry_objfun.
    for (t_atom_long i = 0; i < x->slotcount; ++i)
        if (t_linklist* list = slot_at(x, i))
            linklist_methodall(list, sym_objfun(), reinterpret_cast<void*>(fun), arg);
    return 0;
}

namespace {

enum class gather { values, entries };

// Appends to ll, or makes a list when the first entry turns up. An empty table therefore gives
// back ll as it came, which is null if none was passed.
t_linklist* to_linklist(t_hashtab* x, t_linklist* ll, gather what)
{
    if (!usable(x))
        return ll;
    for (t_atom_long i = 0; i < x->slotcount; ++i) {
        t_linklist* list = slot_at(x, i);
        if (!list)
            continue;
        for (t_hashtab_entry* entry : slot_entries(list)) {
            if (!ll && !(ll = linklist_new()))
                return nullptr;
            linklist_append(ll, what == gather::values ? entry->value : entry);
        }
    }
    return ll;
}

}  // namespace

// A list made here starts with flags 0, under which freeing it frees its items as objects too. To
// drop the list and keep the values in x, use linklist_chuck or set a data or reference flag
// first.
t_linklist* hashtab_tolinklist(t_hashtab* x, t_linklist* ll)
{
    return to_linklist(x, ll, gather::values);
}

t_linklist* hashtab_entriestolinklist(t_hashtab* x, t_linklist* ll)
{
    return to_linklist(x, ll, gather::entries);
}

// Both arguments work in two directions. With *kc 0 or *kv null, an array is allocated for the
// caller to free; otherwise *kc is the capacity of the caller's own array. For example, ten keys
// and a caller's array with *kc 4 give four keys, and *kc stays 4.
t_kiv_err hashtab_getkeys(t_hashtab* x, t_atom_long* kc, symbol*** kv)
{
    if (!kc || !kv)
        return -1;
    if (!usable(x)) {
        *kc = 0;
        *kv = nullptr;
        return 0;
    }
    t_atom_long n = hashtab_getsize(x);
    // An empty table sets *kv to null even if the caller passed an array, so the caller must keep
    // its own pointer to that array.
    if (n <= 0) {
        *kc = 0;
        *kv = nullptr;
        return 0;
    }
    t_atom_long capacity;
    if (*kc == 0 || !*kv) {
        *kv = reinterpret_cast<symbol**>(sysmem_newptr(n * sizeof(symbol*)));
        if (!*kv) {
            *kc = 0;
            return 0;
        }
        capacity = n;
    } else {
        capacity = *kc;
    }
    // Both loops stop at capacity because the table may gain entries after its size was read;
    // extra keys are then left out, not written past the end. If entries went away instead,
    // written is the smaller, true count.
    t_atom_long written = 0;
    for (t_atom_long i = 0; i < x->slotcount && written < capacity; ++i) {
        t_linklist* list = slot_at(x, i);
        if (!list)
            continue;
        // Keys are read under the slot list's lock: a concurrent delete frees the entry.
        kiv::data::list_lock lock(list, kiv::data::lock_mode::read);
        for (t_llelem* e = list->head; e && written < capacity; e = e->next)
            if (e->thing && !e->marked)  // skip entries waiting for removal
                (*kv)[written++] = static_cast<t_hashtab_entry*>(e->thing)->key;
    }
    *kc = written;
    return 0;
}

void hashtab_print(t_hashtab* x)
{
    if (!usable(x))
        return;
    t_atom_long total = 0, used = 0, most = 0;
    for (t_atom_long i = 0; i < x->slotcount; ++i) {
        // linklist_getsize gives 0 for a null list, so slots never stored into need no test of
        // their own. Slots with 3, 1 and 0 entries make total 4, used 2 and most 3, an average of
        // 2.
        t_atom_long n = linklist_getsize(slot_at(x, i));
        if (n <= 0)
            continue;
        object_post(nullptr, "slot[%d] contains %d entries", static_cast<int>(i), static_cast<int>(n));
        total += n;
        ++used;
        if (n > most)
            most = n;
    }
    object_post(nullptr, "total size is %d entries", static_cast<int>(total));
    object_post(nullptr, "using %d out of %d slots", static_cast<int>(used), static_cast<int>(x->slotcount));
    object_post(nullptr, "average entries per non-empty slot is %f",
                static_cast<double>(total) / static_cast<double>(used));
    object_post(nullptr, "maximum entries in a slot is %d", static_cast<int>(most));
}
