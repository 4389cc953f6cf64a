// Command groups of the interface definition: named lists of command names.
#include <map>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/symbol.h"
#include "menus/interface_entries.h"
#include "menus/jmenu.h"

namespace {

// The table is built on first use, so it does not depend on the order in which static objects are
// initialised. Keys and members are compared as symbol pointers.
std::map<symbol*, std::vector<symbol*>>& groups()
{
    static std::map<symbol*, std::vector<symbol*>> table;
    return table;
}

}  // namespace

void jcommandgroup_new(symbol* id, long argc, atom* argv)
{
    // A group given no names is still entered, as an empty one.
    if (!id)
        return;
    std::vector<symbol*>& commands = groups()[id];
    commands.clear();
    for (long i = 0; argv && i < argc; ++i)
        if (atom_gettype(argv + i) == atomtype_symbol)
            commands.push_back(atom_getsym(argv + i));
}

t_atom_long jcommandgroup_contains(symbol* groupid, symbol* command)
{
    // Looked up with find, because indexing the map would create an empty group for each unknown
    // id asked about.
    const auto found = groups().find(groupid);
    if (found == groups().end())
        return 0;
    for (symbol* s : found->second)
        if (s == command)
            return 1;
    return 0;
}

void jcommandgroup_fromdictionary(t_dictionary* d)
{
    symbol* id = nullptr;
    if (!d || dictionary_getsym(d, gensym("id"), &id) != 0 || !id)
        return;
    // Without a readable "commands" array the count stays 0, and the group is still registered,
    // which empties any earlier group of that id.
    long ac = 0;
    atom* av = nullptr;
    object* array = nullptr;
    if (dictionary_entryisatomarray(d, gensym("commands")) &&
        dictionary_getatomarray(d, gensym("commands"), &array) == 0)
        atomarray_getatoms(reinterpret_cast<t_atomarray*>(array), &ac, &av);
    // The file's strings may be string objects.
    std::vector<atom> names = kiv::app::entry_names(ac, av);
    jcommandgroup_new(id, long(names.size()), names.data());
}
