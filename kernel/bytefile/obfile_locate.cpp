// Finding the file of a byte-order file object by name and type list. The kernel's file
// lookup (search path, collectives, cache) publishes itself under
// "__locatefile_extended_flags__"; while nothing is bound there, the name is taken as a path
// name, then looked for in the default folder.
#include <cstring>
#include <initializer_list>

#include "bytefile/obfile_internal.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/symbol.h"

namespace kiv::bytefile {
namespace {

using lookup_fn = short (*)(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types, short numtypes,
                            long flags);

lookup_fn published_lookup()
{
    return reinterpret_cast<lookup_fn>(gensym("__locatefile_extended_flags__")->binding);
}

// Without the kernel's lookup: an existing file named by a path name, or in the default folder.
short default_lookup(char* name, short* outpath, t_fourcc* outtype)
{
    char filename[MAX_FILENAME_CHARS] = "";
    short path = 0;
    if (path_frompathname(name, &path, filename) != 0 || !filename[0]) {
        path = path_getdefault();
        if (!path || !path_exists(path, name) || std::strlen(name) >= MAX_FILENAME_CHARS)
            return -1;
        std::strcpy(filename, name);
    }
    t_fileref ref;
    if (fileref_frompath(&ref, path, filename) != 0)
        return -1;
    const t_fourcc type = fileref_getfiletype(&ref, 1);
    if (type == FILEFORMAT_FOLDER_TYPE)
        return -1;
    std::strcpy(name, filename);
    *outpath = path;
    *outtype = type;
    return 0;
}

short lookup(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types, short numtypes)
{
    if (lookup_fn fn = published_lookup())
        return fn(name, outpath, outtype, types, numtypes, 0);
    return default_lookup(name, outpath, outtype);
}

}  // namespace

short obfile_locate(const char* name, const t_filetypelist* list, short* path, char* found, t_fourcc* type)
{
    if (!name || !*name || std::strlen(name) >= MAX_FILENAME_CHARS)
        return -1;
    t_fourcc types[FILETYPELIST_MAX];
    short numtypes = 0;
    bool suffixes = false;
    const t_atom_long count = list->count < FILETYPELIST_MAX ? list->count : FILETYPELIST_MAX;
    for (t_atom_long i = 0; i < count; ++i) {
        if (list->entries[i].kind == FILETYPELIST_ENTRY_TYPE)
            types[numtypes++] = list->entries[i].value.type;
        else
            suffixes = true;
    }
    // The listed types first; a file named with a listed suffix is accepted whatever its type.
    for (const short n : {numtypes, static_cast<short>(0)}) {
        if (n == 0 && numtypes != 0 && !suffixes)
            break;
        std::strcpy(found, name);
        *path = 0;
        *type = 0;
        if (lookup(found, path, type, n ? types : nullptr, n) == 0 &&
            filetypelist_file_matches(list, found, *type, nullptr))
            return 0;
        if (n == 0)
            break;
    }
    found[0] = '\0';
    *path = 0;
    *type = 0;
    return -1;
}

}  // namespace kiv::bytefile
