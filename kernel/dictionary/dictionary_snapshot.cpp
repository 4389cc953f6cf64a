#include "dictionary/dictionary_snapshot.h"

#include "data/linklist_internal.h"
#include "kiv/atomarray.h"
#include "kiv/object.h"
#include "objects/object_live.h"

namespace kiv::data {

namespace {

bool owned_object(const atom& value, t_atom_long flags)
{
    return value.a_type == atomtype_object && value.a_w.w_obj && !flags_reference(flags) &&
           !(flags & DICTIONARY_FLAG_MEMORY);
}

bool retain(void* o)
{
    return kiv::objects::live_object_usable(o) && object_retain(o) == 0;
}

// Frees an array copy without its objects, which it never owned.
void free_copy(t_atomarray* copy)
{
    atomarray_flags(copy, 0);
    freeobject(copy);
}

}  // namespace

bool entries_snapshot::keep(atom& value)
{
    t_atomarray* arr = atom_atomarray(&value);
    if (!arr) {
        if (!retain(value.a_w.w_obj))
            return false;
        retained_.push_back(value.a_w.w_obj);
        return true;
    }
    t_atomarray* copy = atomarray_duplicate(arr);
    if (!copy)
        return false;
    atomarray_flags(copy, atomarray_getflags(arr));
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(copy, &ac, &av);
    const size_t before = retained_.size();
    for (long i = 0; i < ac; ++i) {
        void* o = av[i].a_type == atomtype_object ? av[i].a_w.w_obj : nullptr;
        if (!o)
            continue;
        if (!retain(o)) {
            free_copy(copy);
            for (size_t k = before; k < retained_.size(); ++k)
                object_release(retained_[k]);
            retained_.resize(before);
            return false;
        }
        retained_.push_back(o);
    }
    copies_.push_back(copy);
    atom_setobj(&value, copy);
    return true;
}

void entries_snapshot::read(t_dictionary* d)
{
    slots_ = dictionary_slotcount(d);
    t_linklist* list = d->entries;
    if (!list)
        return;
    {
        list_lock lk(list, lock_mode::read);
        entries_.reserve(static_cast<size_t>(list->count.load(std::memory_order_relaxed)));
        for (t_llelem* l = list->head; l; l = l->next) {
            auto e = static_cast<t_dictionary_entry*>(l->thing);
            if (!l->marked && e)
                entries_.push_back({e->key, e->value, e->flags, false});
        }
    }
    for (entry_copy& c : entries_)
        c.stand_in = owned_object(c.value, c.flags) && !keep(c.value);
}

entries_snapshot::~entries_snapshot()
{
    for (t_atomarray* copy : copies_)
        free_copy(copy);
    for (void* o : retained_)
        object_release(o);
}

}  // namespace kiv::data
