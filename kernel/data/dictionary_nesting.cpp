// Dictionary nesting: finding a dictionary among the values nested in another value.
#include <unordered_set>
#include <vector>

#include "data/dictionary_internal.h"
#include "kiv/atomarray.h"

namespace kiv::data {

namespace {

// The dictionaries and atom arrays still to look into, each taken once.
struct walk {
    std::vector<void*> pending;
    std::unordered_set<void*> seen;

    void push(const atom& a)
    {
        const dictionary_symbols& s = dict_syms();
        void* o = atom_object_of_class(&a, s.dictionary);
        if (!o)
            o = atom_object_of_class(&a, s.atomarray);
        if (o && seen.insert(o).second)
            pending.push_back(o);
    }
};

t_atom_long push_entry_value(void* item, void* arg)
{
    static_cast<walk*>(arg)->push(static_cast<t_dictionary_entry*>(item)->value);
    return 0;
}

}  // namespace

bool value_holds_dictionary(const atom& value, t_dictionary* d)
{
    const dictionary_symbols& s = dict_syms();
    if (value.a_type != atomtype_object)
        return false;
    if (value.a_w.w_obj == d)
        return true;
    if (!atom_object_of_class(&value, s.dictionary) && !atom_object_of_class(&value, s.atomarray))
        return false;
    walk w;
    w.push(value);
    // One container is locked at a time, so that no lock order arises between them.
    while (!w.pending.empty()) {
        void* o = w.pending.back();
        w.pending.pop_back();
        if (o == d)
            return true;
        if (object_classname(o) == s.atomarray) {
            long ac = 0;
            atom* av = nullptr;
            atomarray_getatoms(static_cast<t_atomarray*>(o), &ac, &av);
            for (long i = 0; i < ac; ++i)
                w.push(av[i]);
            continue;
        }
        auto child = static_cast<t_dictionary*>(o);
        dict_lock lk(child);
        if (child->entries)
            linklist_funall(child->entries, push_entry_value, &w);
    }
    return false;
}

}  // namespace kiv::data
