// The hub's "parameters" dictionary in a saved patcher: every parameter's names and order by box
// path, the banks and the abstraction overrides; read back as the patcher loads.
#include "kiv/obex.h"
#include "kiv/jpatcher.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "kiv/core.h"
#include "kiv/attr.h"
#include "kiv/atom.h"
#include "hub/hub_persistence.h"

#include "hub/hub_banks.h"
#include "hub/param_hub.h"
#include "kiv/dictformat.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/jsort.h"
#include "kiv/jstacking.h"
#include "kiv/params.h"

namespace kiv::params {

namespace {

// Writes a patcher's parameter names, order, banks and overrides into its saved dictionary, and
// hands them back by box path as boxes load. On save, the hook finds the patcher's hub, which
// walks its name table and builds one dictionary keyed by box path. On load, the hook keeps a
// clone in the hub's saved_parameters, replaces arguments in it, and param_hub_take_saved_entry
// then removes entries from it one by one. The hub owns that clone until another replaces it or
// param_hub_persistence_free runs. param_hub_install_patcher_hooks has to run before the patcher
// can reach either path.
struct SaveSyms {
    symbol* parameters = gensym("parameters");
    symbol* parameterbanks = gensym("parameterbanks");
    symbol* parameter_overrides = gensym("parameter_overrides");
    symbol* inherited_shortname = gensym("inherited_shortname");
    symbol* parameter_dirty = gensym("parameter_dirty");
};

const SaveSyms& save_syms()
{
    static const SaveSyms s;
    return s;
}

// Orders entries by key name, so the saved order follows the box paths and not the order of the
// hash table.
t_atom_long entry_key_before(void* a, void* b)
{
    return jpatcher_string_cmpfn(dictionary_entry_getkey(static_cast<t_dictionary_entry*>(a))->name,
                                 dictionary_entry_getkey(static_cast<t_dictionary_entry*>(b))->name);
}

symbol* box_path_of(const t_param_object* p)
{
    t_jbox* box = p->owner ? box_of(p->owner) : nullptr;
    return box ? jbox_get_boxpath(box) : nullptr;
}

// The hub of a patcher that holds its own hub; made when asked.
t_param_hub* holders_hub(t_jpatcher* x, bool create)
{
    // A patcher whose hub holder is another patcher gets null, so it neither writes nor reads a
    // dictionary of its own.
    if (!x || jpatcher_get_hubholder(x) != x)
        return nullptr;
    return as_hub(parameter_get_hub_for_patcher(reinterpret_cast<object*>(x), create ? 1 : 0));
}

// A saved entry is [long name, short name, order]: the answer holds those three alone, as
// plain values, so nothing of the file (lists, dictionaries) outlives the entry; none when the
// long name is not a name.
t_atomarray* saved_entry_answer(long ac, const atom* av, bool inherits_shortname)
{
    if (ac < 1 || !av || atom_gettype(av) != atomtype_symbol || !atom_getsym(av))
        return nullptr;
    atom out[3];
    atom_setsym(out, atom_getsym(av));
    const bool has_shortname = ac >= 2 && atom_gettype(av + 1) == atomtype_symbol && atom_getsym(av + 1);
    // The short name is blanked when the marker says it is inherited: ["Cutoff", "Cut", 3] answers
    // ["Cutoff", "", 3]. Without the marker it stays "Cut".
    atom_setsym(out + 1, has_shortname && !inherits_shortname ? atom_getsym(av + 1) : param_syms().empty);
    const bool has_order = ac >= 3 && (atom_gettype(av + 2) == atomtype_long || atom_gettype(av + 2) == atomtype_float);
    atom_setlong(out + 2, has_order ? atom_getlong(av + 2) : 0);
    // The answer has as many atoms as the entry, up to three, so an entry of one atom answers the
    // long name alone and the caller can tell a missing order from 0.
    return atomarray_new(ac >= 3 ? 3 : ac, out);
}

}  // namespace

void param_hub_appendtodictionary_patcher(t_param_hub* x, t_dictionary* patcher_dictionary)
{
    t_hashtab* table = hub_name_table(x->patcher);
    if (!table || !patcher_dictionary)
        return;
    const bool plugin = (kiv_target_flags_get() & KIV_TARGET_PLUGIN) != 0;
    t_dictionary* out = dictionary_new();
    t_dictionary* overrides = nullptr;
    long kc = 0;
    symbol** keys = nullptr;
    hashtab_getkeys(table, &kc, &keys);
    long written = 0;
    for (long i = 0; i < kc; ++i) {
        void* found = nullptr;
        if (hashtab_lookup(table, keys[i], &found) != 0 || !found)
            continue;
        auto* p = static_cast<t_param_object*>(found);
        symbol* path = p->owner && param_object_get_valueof(p) ? box_path_of(p) : nullptr;
        if (!path)
            continue;
        atom entry[3];
        atom_setsym(entry, p->parameter_longname);
        atom_setsym(entry + 1, p->parameter_shortname);
        atom_setlong(entry + 2, p->parameter_order);
        dictionary_appendatoms(out, path, 3, entry);
        ++written;
        if (p->abstraction_overrides) {
            if (!overrides)
                overrides = dictionary_new();
            // The clone is sorted and given away, because the parameter keeps its own overrides
            // and the dictionary owns what is appended to it.
            t_dictionary* copy = dictionary_clone(p->abstraction_overrides);
            dictionary_sortentries(copy, entry_key_before);
            dictionary_appenddictionary(overrides, path, reinterpret_cast<object*>(copy));
        }
        if (!plugin && p->parameter_index >= 0)
            object_attr_setlong(p, save_syms().parameter_dirty, 0);
    }
    sysmem_freeptr(keys);
    if (!plugin && !x->plug_device) {
        param_hub_gather(x, 1);
        param_hub_swap_data(x);
    }
    // Nothing owns out yet, so it is freed here and the patcher's dictionary stays untouched.
    if (written == 0) {
        object_free(out);
        if (overrides)
            object_free(overrides);
        return;
    }
    // Sorted before the banks, overrides and marker are added, so that only box paths take part in
    // the sort.
    dictionary_sortentries(out, entry_key_before);
    if (t_dictionary* banks = param_banks_todictionary(x))
        dictionary_appenddictionary(out, save_syms().parameterbanks, reinterpret_cast<object*>(banks));
    if (overrides) {
        dictionary_sortentries(overrides, entry_key_before);
        dictionary_appenddictionary(out, save_syms().parameter_overrides, reinterpret_cast<object*>(overrides));
    }
    dictionary_appendlong(out, save_syms().inherited_shortname, 1);
    dictionary_appenddictionary(patcher_dictionary, save_syms().parameters, reinterpret_cast<object*>(out));
}

void param_hub_restorefromdictionary_patcher(t_param_hub* x, t_dictionary* parameters)
{
    if (x->state->saved_parameters)
        object_free(x->state->saved_parameters);
    x->state->saved_parameters = parameters ? dictionary_clone(parameters) : nullptr;
}

// Looks up overrides and entry separately, so *overrides can be filled even when the answer is
// false. Both results are new objects that pass to the caller; *answer is written only on true.
bool param_hub_take_saved_entry(t_param_hub* x, symbol* path, t_dictionary** overrides, t_atomarray** answer)
{
    t_dictionary* saved = x->state->saved_parameters;
    if (!saved || !path)
        return false;
    object* all = nullptr;
    if (overrides && dictionary_getdictionary(saved, save_syms().parameter_overrides, &all) == 0 && all) {
        auto* table = reinterpret_cast<t_dictionary*>(all);
        object* mine = nullptr;
        if (dictionary_getdictionary(table, path, &mine) == 0 && mine) {
            *overrides = dictionary_clone(reinterpret_cast<t_dictionary*>(mine));
            // Cloned first, since deleting the entry ends the life of mine; table itself is gone
            // after its last entry is taken.
            dictionary_deleteentry(table, path);
            if (dictionary_getentrycount(table) == 0)
                dictionary_deleteentry(saved, save_syms().parameter_overrides);
        }
    }
    if (!dictionary_hasentry(saved, path))
        return false;
    long ac = 0;
    atom* av = nullptr;
    t_atomarray* copy = nullptr;
    if (dictionary_getatoms(saved, path, &ac, &av) == 0)
        copy = saved_entry_answer(ac, av, dictionary_hasentry(saved, save_syms().inherited_shortname) != 0);
    // Deleted even when saved_entry_answer refused it, so a malformed entry is used up too and a
    // second call for the path answers false.
    dictionary_deleteentry(saved, path);
    if (!copy)
        return false;
    *answer = copy;
    return true;
}

void param_hub_persistence_free(t_param_hub* x)
{
    if (x->state->saved_parameters)
        object_free(x->state->saved_parameters);
    x->state->saved_parameters = nullptr;
}

namespace {

// "#1", "#2", … in the kept entries become the patcher's arguments, as in its boxes.
void substitute_arguments(t_param_hub* x, t_jpatcher* p)
{
    static symbol* const s_arguments = gensym("arguments");
    t_dictionary* saved = x->state->saved_parameters;
    t_atom_long argc = 0;
    atom* argv = nullptr;
    if (!saved || !object_attr_get(p, s_arguments) || object_attr_getvalueof(p, s_arguments, &argc, &argv) != 0 ||
        argc < 1) {
        sysmem_freeptr(argv);
        return;
    }
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(saved, &count, &keys);
    for (long i = 0; i < count; ++i) {
        long oldac = 0;
        atom* oldav = nullptr;
        // A true answer hands back the entry's former atoms, which are freed here.
        if (dictionary_replaceargs(saved, keys[i], static_cast<long>(argc), argv, '#', 0, &oldac, &oldav))
            sysmem_freeptr(oldav);
    }
    if (keys)
        dictionary_freekeys(saved, count, keys);
    sysmem_freeptr(argv);
}

}  // namespace

void param_hub_install_patcher_hooks()
{
    // Starts from the hooks in force, so the others stay set when the copy is installed.
    t_jpatcher_hooks hooks = *jpatcher_hooks();
    hooks.parameters_appendtodictionary = [](t_jpatcher* p, t_dictionary* d) {
        // Saving does not make a hub: a patcher without one writes no parameters.
        if (t_param_hub* x = holders_hub(p, false))
            param_hub_appendtodictionary_patcher(x, d);
    };
    hooks.parameters_restorefromdictionary = [](t_jpatcher* p, t_dictionary* d) {
        object* parameters = nullptr;
        if (dictionary_getdictionary(d, save_syms().parameters, &parameters) != 0 || !parameters)
            return;
        // Loading makes the hub if needed, because it has to keep the clone. The substitution
        // works on that clone, so it comes second and leaves the dictionary passed in unchanged.
        if (t_param_hub* x = holders_hub(p, true)) {
            param_hub_restorefromdictionary_patcher(x, reinterpret_cast<t_dictionary*>(parameters));
            substitute_arguments(x, p);
        }
    };
    jpatcher_sethooks(&hooks);
}

}  // namespace kiv::params
