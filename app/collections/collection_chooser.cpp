// The chooser's file database: its searches run on the file database, its collection menu lists
// the collections' names.
#include "collections/collection_chooser.h"

#include <cstring>

#include "browser/unibrowser_search.h"
#include "collections/collection.h"
#include "kiv/atom.h"
#include "kiv/chooser.h"
#include "kiv/sysmem.h"

namespace {

// Gives the chooser its search function and the collection names of the sources it asks for,
// copied from an atom array into a new block that passes to the caller. Without names, or without
// memory for the block, the answer is -1 with a count of 0.
t_atom_long chooser_collection_names(long sources, long, long* count, symbol*** names)
{
    if (!count || !names)
        return -1;
    *count = 0;
    *names = nullptr;
    t_atomarray* all = nullptr;
    if (collection_getallnames(&all, sources) != 0 || !all)
        return -1;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(all, &ac, &av);
    *names = ac > 0 ? reinterpret_cast<symbol**>(sysmem_newptr(static_cast<long>(ac * sizeof(symbol*)))) : nullptr;
    for (long i = 0; *names && i < ac; ++i)
        (*names)[(*count)++] = atom_getsym(av + i);
    // The block holds symbol pointers, which do not depend on the array.
    object_free(all);
    return *count > 0 ? 0 : -1;
}

const t_chooser_file_database s_chooser_database{&unibrowser_search_dosearch, &chooser_collection_names};

}  // namespace

namespace kiv::app {

void install_chooser_collections(bool on)
{
    // The chooser gets the address of a static table, which stays valid while installed.
    chooser_set_file_database(on ? &s_chooser_database : nullptr);
}

}  // namespace kiv::app
