// The toolbar additions and exclusions of a patcher, and their save keys.
#include <vector>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jpatcher.h"
#include "kiv/jtoolbarmods.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"

namespace {

// Creates the list on first use and stores it through the reference, so the patcher's own field is
// set. The entries are shared symbols, hence the reference flag. Null if creation fails.
t_linklist* list_of(t_linklist*& list)
{
    if (!list) {
        list = linklist_new();
        if (list)
            linklist_flags(list, LINKLIST_FLAG_REFERENCE);
    }
    return list;
}

// Removes the first entry that is the name; true when there was one.
bool take_out(t_linklist* list, symbol* name)
{
    if (!list)
        return false;
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
        if (linklist_getindex(list, i) == name) {
            linklist_chuckindex(list, i);
            return true;
        }
    return false;
}

// A request first cancels its opposite. Excluding a name that is among the inclusions only removes
// it there and adds no exclusion; without an opposite entry the name is appended to the target
// list.
t_kiv_err move_name(t_linklist*& to, t_linklist* from, symbol* name)
{
    if (!name || !list_of(to))
        return -1;
    if (take_out(from, name))
        return 0;
    return linklist_append(to, name) < 0 ? -1 : 0;
}

// An empty or absent list writes no key at all, so an unmodified patcher saves nothing here.
void append_array(t_dictionary* d, const char* key, t_linklist* list)
{
    const t_atom_long n = list ? linklist_getsize(list) : 0;
    if (n <= 0)
        return;
    std::vector<atom> av(static_cast<size_t>(n));
    for (t_atom_long i = 0; i < n; ++i)
        atom_setsym(&av[static_cast<size_t>(i)], static_cast<symbol*>(linklist_getindex(list, i)));
    dictionary_appendatoms(d, gensym(key), static_cast<long>(n), av.data());
}

// Entries are added to whatever the list already holds, and atoms that are not symbols are
// skipped. The list is created only when the key holds something.
void read_array(t_dictionary* d, const char* key, t_linklist*& list)
{
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0 || ac <= 0 || !av || !list_of(list))
        return;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_symbol)
            linklist_append(list, atom_getsym(av + i));
}

}  // namespace

extern "C" {

// The first list is the one that may grow, the second the one searched for an opposite entry.
t_kiv_err jpatcher_excludetoolbaritem(t_jpatcher* x, symbol* name)
{
    return x ? move_name(x->toolbarexclusions, x->toolbarinclusions, name) : -1;
}

t_kiv_err jpatcher_includetoolbaritem(t_jpatcher* x, symbol* name)
{
    return x ? move_name(x->toolbarinclusions, x->toolbarexclusions, name) : -1;
}

void jpatcher_toolbarmods_appendtodictionary(t_jpatcher* x, t_dictionary* d)
{
    if (!x || !d)
        return;
    append_array(d, "toolbaradditions", x->toolbarinclusions);
    append_array(d, "toolbarexclusions", x->toolbarexclusions);
}

// Each key is read straight into its own list, without the cancelling that move_name does.
void jpatcher_toolbarmods_fromdictionary(t_jpatcher* x, t_dictionary* d)
{
    if (!x || !d)
        return;
    read_array(d, "toolbaradditions", x->toolbarinclusions);
    read_array(d, "toolbarexclusions", x->toolbarexclusions);
}

}
