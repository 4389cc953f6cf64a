// Quick map: two hash tables of data entries, one per direction.
#include "kiv/quickmap.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"

// The two tables mirror each other: each pair is stored once per direction, so changes have to go
// to both.
struct _quickmap {
    object ob;
    t_hashtab* forward;   // key1 -> key2
    t_hashtab* backward;  // key2 -> key1
};

namespace {

constexpr t_atom_long kSlots = 59;

std::once_flag s_class_once;
kivclass* s_class = nullptr;

// Only a cast: keys are arbitrary pointer-sized values stored in the table's symbol slots, and are
// not read as symbols here.
symbol* as_key(void* k)
{
    return static_cast<symbol*>(k);
}

t_hashtab* data_table()
{
    t_hashtab* t = hashtab_new(kSlots);
    hashtab_flags(t, HASHTAB_FLAG_DATA);
    return t;
}

// The stored key2 values in ascending order, read as signed integers.
std::vector<t_atom_long> sorted_keys2(t_quickmap* x)
{
    std::vector<t_atom_long> keys;
    t_atom_long count = 0;
    symbol** names = nullptr;
    // A failed or empty key listing yields an empty vector, which the approximate lookup treats as
    // nothing found.
    if (hashtab_getkeys(x->backward, &count, &names) != 0 || !names)
        return keys;
    keys.reserve(static_cast<size_t>(count));
    // Going through intptr_t makes the order signed: a key with all bits set sorts as -1, before
    // 0. The names array is ours to free once copied.
    for (t_atom_long i = 0; i < count; ++i)
        keys.push_back(static_cast<t_atom_long>(reinterpret_cast<std::intptr_t>(names[i])));
    sysmem_freeptr(names);
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

extern "C" {

void quickmap_initclass(void)
{
    // Runs once even if class_new fails; s_class then stays null and quickmap_new keeps returning
    // null.
    std::call_once(s_class_once, [] {
        using kiv::objects::as_method;
        kivclass* c = class_new("quickmap", as_method(&quickmap_new), as_method(&quickmap_free),
                                sizeof(t_quickmap), nullptr, 0);
        if (!c)
            return;
        class_addmethod(c, as_method(&quickmap_add), "add", atomtype_cant, 0);
        class_addmethod(c, as_method(&quickmap_drop), "drop", atomtype_cant, 0);
        class_addmethod(c, as_method(&quickmap_lookup_key1), "lookup_key1", atomtype_cant, 0);
        class_addmethod(c, as_method(&quickmap_lookup_key2), "lookup_key2", atomtype_cant, 0);
        class_addmethod(c, as_method(&quickmap_lookup_key2_approximate), "lookup_key2_approximate",
                        atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        s_class = c;
    });
}

KIV_EXPORT t_quickmap* quickmap_new(void)
{
    quickmap_initclass();
    if (!s_class)
        return nullptr;
    auto x = static_cast<t_quickmap*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->forward = data_table();
    x->backward = data_table();
    // Both fields are assigned before this test, so quickmap_free can release the table that was
    // made and skip the missing one.
    if (!x->forward || !x->backward) {
        freeobject(x);
        return nullptr;
    }
    return x;
}

void quickmap_free(t_quickmap* x)
{
    if (x->forward)
        freeobject(x->forward);
    if (x->backward)
        freeobject(x->backward);
    x->forward = x->backward = nullptr;
}

// Drop the old pair before giving a key1 a new key2: after (a, 1) and (a, 2) the backward table
// would still lead from 1 to a. The result reports the backward store only.
KIV_EXPORT t_kiv_err quickmap_add(t_quickmap* x, void* key1, void* key2)
{
    if (!x)
        return -1;
    hashtab_storeflags(x->forward, as_key(key1), key2, 0);
    return hashtab_storeflags(x->backward, as_key(key2), key1, 0);
}

// Needs both keys of the same pair, since neither is checked against the other; the result is that
// of the backward table.
KIV_EXPORT t_kiv_err quickmap_drop(t_quickmap* x, void* key1, void* key2)
{
    if (!x)
        return -1;
    hashtab_chuckkey(x->forward, as_key(key1));
    return hashtab_chuckkey(x->backward, as_key(key2));
}

KIV_EXPORT t_kiv_err quickmap_lookup_key1(t_quickmap* x, void* key1, void** key2)
{
    if (!x || !key2)
        return -1;
    return hashtab_lookup(x->forward, as_key(key1), key2);
}

KIV_EXPORT t_kiv_err quickmap_lookup_key2(t_quickmap* x, void* key2, void** key1)
{
    if (!x || !key1)
        return -1;
    return hashtab_lookup(x->backward, as_key(key2), key1);
}

// Looks for an exact key2 first, then for the next stored key above it, not the closest one. With
// keys 10, 20 and 30, a key2 of 14 finds 20, though 10 is nearer; 35 finds nothing, and nearest
// keeps 35.
t_kiv_err quickmap_lookup_key2_approximate(t_quickmap* x, void* key2, void** key1, void** nearest)
{
    if (nearest)
        *nearest = key2;
    if (!x)
        return -1;
    if (key1 && hashtab_lookup(x->backward, as_key(key2), key1) == 0)
        return 0;
    const auto t = static_cast<t_atom_long>(reinterpret_cast<std::intptr_t>(key2));
    // For found, -1 means no match. As the starting prev, it lets the first stored key answer only
    // when t is -1 or more.
    t_atom_long prev = -1;
    t_atom_long found = -1;
    // Each call that gets here copies and sorts all keys, so misses cost far more than exact hits.
    for (t_atom_long k : sorted_keys2(x)) {
        if (prev <= t && k >= t)
            found = k;
        prev = k;
    }
    if (found == -1)
        return -1;
    void* found_key = reinterpret_cast<void*>(static_cast<std::intptr_t>(found));
    if (nearest)
        *nearest = found_key;
    if (!key1)
        return -1;
    return hashtab_lookup(x->backward, as_key(found_key), key1);
}

// Both directions change together, so that one table cannot accept a store the other refuses.
KIV_EXPORT void quickmap_readonly(t_quickmap* x, t_atom_long readonly)
{
    if (!x)
        return;
    hashtab_readonly(x->forward, readonly);
    hashtab_readonly(x->backward, readonly);
}

}  // extern "C"
