// Dictionary: removing entries and walking them.
#include "dictionary/dictionary_index.h"
#include "dictionary/dictionary_internal.h"
#include "dictionary/dictionary_nesting.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"

using namespace kiv::data;

namespace {

// With the lock held: takes e out of the table and the entry list; true when the list held it.
// The caller frees it (with its value, unless the caller keeps that) once the lock is released,
// so that no nested value's lock is taken while d's is held.
bool remove_entry(t_dictionary* d, t_dictionary_entry* e)
{
    nest_unlink(d, value_containers(e->value, e->flags, true));
    if (t_hashtab* table = made_table(d))
        hashtab_chuckkey(table, e->key);
    index_note_removed(d, e->key);
    return linklist_chuckobject(d->entries, e) == 0;
}

struct funall_call {
    t_dictionary_entry_fun fun;
    void* arg;
};

t_atom_long funall_each(void* entry, void* call)
{
    auto c = static_cast<funall_call*>(call);
    c->fun(static_cast<t_dictionary_entry*>(entry), c->arg);
    return 0;
}

}  // namespace

t_kiv_err dictionary_deleteentry_ex(t_dictionary* d, symbol* key, t_atom_long index)
{
    if (!d)
        return -1;
    // What leaves is freed after the locks are released.
    t_dictionary_entry* removed = nullptr;
    void* removed_object = nullptr;
    t_kiv_err err = -1;
    {
        dict_lock lk(d);
        t_dictionary_entry* e = find_entry(d, key);
        if (!e)
            return -1;
        t_atomarray* arr = index >= 0 ? atom_atomarray(&e->value) : nullptr;
        if (!arr || atomarray_getsize(arr) < 2) {
            if (remove_entry(d, e) && !defer_free(d, e))
                removed = e;
            err = 0;
        } else {
            atomarray_wrlock(arr);
            if (index < arr->count) {
                const atom a = arr->atoms[index];
                if ((arr->flags & ATOMARRAY_FLAG_OWNS_OBJECTS) && a.a_type == atomtype_object && a.a_w.w_obj &&
                    *static_cast<void* const*>(a.a_w.w_obj) && !defer_free(d, a.a_w.w_obj))
                    removed_object = a.a_w.w_obj;
                atomarray_deleteindex_nolock(arr, static_cast<long>(index), 0);
                err = 0;
            }
            atomarray_wrunlock(arr);
        }
    }
    if (removed)
        freeobject(removed);
    if (removed_object)
        free_released(removed_object);
    return err;
}

t_kiv_err dictionary_deleteentry(t_dictionary* d, symbol* key)
{
    return dictionary_deleteentry_ex(d, key, -1);
}

t_kiv_err dictionary_chuckentry(t_dictionary* d, symbol* key)
{
    if (!d)
        return -1;
    t_dictionary_entry* e = nullptr;
    {
        dict_lock lk(d);
        e = find_entry(d, key);
        if (!e)
            return -1;
        if (!remove_entry(d, e))
            return 0;
    }
    // The value stays the caller's.
    atom_setlong(&e->value, 0);
    freeobject(e);
    return 0;
}

t_kiv_err dictionary_funall(t_dictionary* d, t_dictionary_entry_fun fun, void* arg)
{
    if (!d || !fun)
        return -1;
    dict_lock lk(d);
    funall_call call{fun, arg};
    linklist_funall(d->entries, funall_each, &call);
    return 0;
}
