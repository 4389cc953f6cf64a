// Dictionary: storing values under keys.
#include <algorithm>

#include "dictionary/dictionary_index.h"
#include "dictionary/dictionary_internal.h"
#include "dictionary/dictionary_nesting.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/post.h"
#include "kiv/string.h"
#include "kiv/sysmem.h"
#include "registry/registry_container_notify.h"

using namespace kiv::data;

namespace {

bool same_object(const atom& a, const atom& b)
{
    return a.a_type == atomtype_object && b.a_type == atomtype_object && a.a_w.w_obj == b.a_w.w_obj;
}

// The object's "object_clone" answer; null for objects that are not live or cannot be cloned.
void* clone_of(void* o)
{
    if (!o || object_isnogood(o))
        return nullptr;
    return object_clone(o);
}

// With the lock held: a new entry for key, at the end of the entry list and in the table once
// there is one (made when the new entry takes the count past the eager threshold).
t_kiv_err store_new(t_dictionary* d, symbol* key, const atom& value, t_atom_long flags)
{
    if (!d->entries)
        return -1;
    t_hashtab* table = made_table(d);
    if (!table) {
        if (d->table_failed.load(std::memory_order_acquire))
            return -1;
        const t_atom_long n = linklist_getsize(d->entries);
        if (n >= kTableThreshold)
            d->table_due = 1;
        if (n >= kEagerTableThreshold && !(table = dictionary_table(d)))
            return -1;
    }
    t_dictionary_entry* e = dictionary_entry_new(key, &value);
    if (!e)
        return -1;
    e->flags = flags;
    // The key is absent (the caller looked): appended without a scan of its slot.
    bool stored = !table || hashtab_storeflags(table, key, e, HASHTAB_FLAG_ADD) == 0;
    if (stored && linklist_append(d->entries, e) < 0) {
        if (table)
            hashtab_chuckkey(table, key);
        stored = false;
    }
    if (!stored) {
        // The value stays the caller's.
        e->value = atom{};
        freeobject(e);
        return -1;
    }
    index_note_added(d, e);
    return 0;
}

// Stores the value (a clone of it for DICTIONARY_FLAG_CLONE); with nesting_checked, refuses
// (-1, with an error) a value that is d or holds it.
t_kiv_err store_value(t_dictionary* d, symbol* key, const atom* value, t_atom_long flags, bool nesting_checked)
{
    if (!d || !value)
        return -1;
    atom a = *value;
    void* clone = nullptr;
    if (flags == DICTIONARY_FLAG_CLONE && a.a_type == atomtype_object) {
        void* o = a.a_w.w_obj;
        clone = clone_of(o);
        if (clone) {
            a.a_w.w_obj = clone;
        } else {
            cpost("dictionary_appendatom_flags: non-clonable object; class is %s", object_classname(o)->name);
            flags = DICTIONARY_FLAG_REFERENCE;
        }
    }
    // The link is made before the store, so that a store of d into the value at the same time
    // finds it; it is undone when the store fails.
    const held_containers linked = value_containers(a, flags);
    if (!nest_link(d, linked, nesting_checked)) {
        object_error(nullptr, "dictionary: can't store a dictionary inside itself (key %s)",
                     key && key->name ? key->name : "");
        if (clone)
            freeobject(clone);
        return -1;
    }
    t_kiv_err err = -1;
    // An object replaced, released once the lock is released (a nested value has a lock too).
    atom replaced{};
    t_atom_long replaced_flags = 0;
    bool release = false;
    {
        dict_lock lk(d);
        if (t_dictionary_entry* e = find_entry(d, key)) {
            const atom old = e->value;
            const t_atom_long oldflags = e->flags;
            e->value = a;
            e->flags = flags;
            nest_unlink(d, value_containers(old, oldflags, true));
            // Storing the very object the key already holds must not free it.
            if (old.a_type == atomtype_object && !same_object(old, a)) {
                const bool owned = !flags_reference(oldflags) && !(oldflags & DICTIONARY_FLAG_MEMORY);
                if (!(owned && defer_free(d, old.a_w.w_obj))) {
                    replaced = old;
                    replaced_flags = oldflags;
                    release = true;
                }
            }
            // Sent with the lock held: a concurrent clear could otherwise free the table first.
            // A table not made yet has no clients.
            t_hashtab* table = made_table(d);
            if (table && !(hashtab_getflags(table) & HASHTAB_FLAG_SILENT))
                kiv::objects::container_notify(table, dict_syms().entry_new, key);
            err = 0;
        } else {
            err = store_new(d, key, a, flags);
        }
    }
    if (release)
        release_value(replaced, replaced_flags);
    if (err) {
        nest_unlink(d, linked);
        if (clone)
            freeobject(clone);
    }
    return err;
}

}  // namespace

t_kiv_err kiv::data::store_fresh_value(t_dictionary* d, symbol* key, const atom* value, t_atom_long flags)
{
    return store_value(d, key, value, flags, false);
}

t_kiv_err dictionary_appendatom_flags(t_dictionary* d, symbol* key, const atom* value, t_atom_long flags)
{
    return store_value(d, key, value, flags, true);
}

t_kiv_err dictionary_appendatom(t_dictionary* d, symbol* key, const atom* value)
{
    return dictionary_appendatom_flags(d, key, value, 0);
}

t_kiv_err dictionary_appendlong(t_dictionary* d, symbol* key, t_atom_long value)
{
    atom a;
    atom_setlong(&a, value);
    return dictionary_appendatom_flags(d, key, &a, 0);
}

t_kiv_err dictionary_appendfloat(t_dictionary* d, symbol* key, double value)
{
    atom a;
    atom_setfloat(&a, value);
    return dictionary_appendatom_flags(d, key, &a, 0);
}

t_kiv_err dictionary_appendsym(t_dictionary* d, symbol* key, symbol* value)
{
    atom a;
    atom_setsym(&a, value);
    return dictionary_appendatom_flags(d, key, &a, 0);
}

t_kiv_err dictionary_appendobject_flags(t_dictionary* d, symbol* key, object* value, t_atom_long flags)
{
    atom a;
    atom_setobj(&a, value);
    return dictionary_appendatom_flags(d, key, &a, flags);
}

t_kiv_err dictionary_appendobject(t_dictionary* d, symbol* key, object* value)
{
    return dictionary_appendobject_flags(d, key, value, 0);
}

t_kiv_err dictionary_appendstring(t_dictionary* d, symbol* key, const char* text)
{
    if (!d)
        return -1;
    // Made directly, so that the string class exists by first use.
    t_string* str = string_new(text);
    if (!str)
        return -1;
    t_kiv_err err = dictionary_appendobject_flags(d, key, reinterpret_cast<object*>(str), 0);
    if (err)
        freeobject(str);
    return err;
}

t_kiv_err dictionary_appendatomarray(t_dictionary* d, symbol* key, object* value)
{
    if (!value || !object_classname_compare(value, dict_syms().atomarray))
        return -1;
    return dictionary_appendobject_flags(d, key, value, 0);
}

t_kiv_err dictionary_appenddictionary(t_dictionary* d, symbol* key, object* value)
{
    if (!value || !object_classname_compare(value, dict_syms().dictionary))
        return -1;
    return dictionary_appendobject_flags(d, key, value, 0);
}

t_kiv_err dictionary_appendatoms_flags(t_dictionary* d, symbol* key, long ac, const atom* av, t_atom_long flags)
{
    if (!d)
        return -1;
    if (ac < 0 || !av)
        ac = 0;
    const bool cloning = flags == DICTIONARY_FLAG_CLONE;
    // Atoms other than objects are their own clones.
    const bool any_object = std::any_of(av, av + ac, [](const atom& a) { return a.a_type == atomtype_object; });
    t_atomarray* arr = nullptr;
    if (cloning && any_object) {
        long n = 0;
        atom* copy = nullptr;
        if (ac > 0)
            cloneatoms(ac, av, &n, &copy);
        // An object that could not be cloned is the caller's: the array, which owns its objects,
        // holds a null object in its place.
        for (long i = 0; i < n; ++i)
            if (copy[i].a_type == atomtype_object && copy[i].a_w.w_obj && copy[i].a_w.w_obj == av[i].a_w.w_obj)
                copy[i].a_w.w_obj = nullptr;
        arr = atomarray_new(n, copy);
        if (copy)
            sysmem_freeptr(copy);
    } else {
        arr = atomarray_new(ac, av);
    }
    if (!arr)
        return -1;
    const bool owns = !(flags & (DICTIONARY_FLAG_REFERENCE | DICTIONARY_FLAG_DATA));
    if (owns)
        atomarray_flags(arr, ATOMARRAY_FLAG_OWNS_OBJECTS);
    atom a;
    atom_setobj(&a, arr);
    t_kiv_err err = dictionary_appendatom_flags(d, key, &a, 0);
    if (err) {
        // Nothing was stored: the caller keeps its objects (clones are the array's to free).
        if (!cloning)
            atomarray_flags(arr, 0);
        freeobject(arr);
    }
    return err;
}

t_kiv_err dictionary_appendatoms(t_dictionary* d, symbol* key, long ac, const atom* av)
{
    return dictionary_appendatoms_flags(d, key, ac, av, 0);
}
