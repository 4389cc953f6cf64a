// Dictionary: removing entries and walking them.
#include "dictionary/dictionary_index.h"
#include "dictionary/dictionary_internal.h"
#include "dictionary/dictionary_nesting.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"

using namespace kiv::data;

namespace {

// With the lock held: takes e out of the table and the entry list. With keep_value the value is
// left to the caller; otherwise the list frees the entry and with it the value.
void remove_entry(t_dictionary* d, t_dictionary_entry* e, bool keep_value)
{
    nest_unlink(d, value_containers(e->value, e->flags, true));
    if (t_hashtab* table = made_table(d))
        hashtab_chuckkey(table, e->key);
    index_note_removed(d, e->key);
    const t_atom_long index = linklist_objptr2index(d->entries, e);
    if (!keep_value) {
        linklist_deleteindex(d->entries, index);
        return;
    }
    linklist_chuckindex(d->entries, index);
    atom_setlong(&e->value, 0);
    freeobject(e);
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
    dict_lock lk(d);
    t_dictionary_entry* e = find_entry(d, key);
    if (!e)
        return -1;
    t_atomarray* arr = index >= 0 ? atom_atomarray(&e->value) : nullptr;
    if (!arr || atomarray_getsize(arr) < 2) {
        remove_entry(d, e, false);
        return 0;
    }
    t_kiv_err err = -1;
    atomarray_wrlock(arr);
    if (index < arr->count) {
        atomarray_deleteindex_nolock(arr, static_cast<long>(index), (arr->flags & ATOMARRAY_FLAG_OWNS_OBJECTS) ? 1 : 0);
        err = 0;
    }
    atomarray_wrunlock(arr);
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
    dict_lock lk(d);
    t_dictionary_entry* e = find_entry(d, key);
    if (!e)
        return -1;
    remove_entry(d, e, true);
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
