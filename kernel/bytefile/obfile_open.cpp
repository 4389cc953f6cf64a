// Opening and closing the file of a byte-order file object.
#include <cstring>
#include <string>

#include "bytefile/obfile_internal.h"
#include "kiv/fileformat.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/symbol.h"

namespace kiv::bytefile {
namespace {

// The type "filetype" names: a suffix (type 0) or four characters.
t_fourcc type_of(symbol* filetype, bool* suffix)
{
    *suffix = filetype && filetype->name[0] == '.';
    t_fourcc type = 0;
    if (filetype && !*suffix && filetype->name[0])
        fileformat_cstrtofiletype(filetype->name, &type);
    return type;
}

// Where a file that was not found is to be made: the name as a path name, else the name in
// the default folder.
bool place_new_file(const char* name, short* path, char* filename)
{
    if (path_frompotentialpathname(name, path, filename) == 0 && filename[0])
        return true;
    char potential[MAX_PATH_CHARS];
    *path = path_getdefault();
    if (path_topotentialname(*path, name, potential, 0) != 0)
        return false;
    std::strncpy(filename, name, MAX_FILENAME_CHARS - 1);
    filename[MAX_FILENAME_CHARS - 1] = '\0';
    return true;
}

}  // namespace

void obfile_close(t_obfile* x)
{
    if (x->fh) {
        sysfile_close(x->fh);
        x->fh = nullptr;
    }
    x->isopen = 0;
}

t_kiv_err obfile_open(t_obfile* x)
{
    bool suffix = false;
    const t_fourcc used = type_of(x->filetype, &suffix);
    obfile_close(x);
    if (!x->filename || !x->filename->name[0])
        return 0;

    char name[MAX_FILENAME_CHARS] = "";
    short path = 0;
    t_fourcc found_type = 0;
    bool create = false;
    if (x->path) {
        std::strncpy(name, x->filename->name, MAX_PATH_CHARS - 1);
        path = x->path;
    } else if (obfile_locate(x->filename->name, &x->typelist, &path, name, &found_type) != 0) {
        if (x->access == gensym("read") || !place_new_file(x->filename->name, &path, name))
            return -1;
        create = true;
    }
    // A file inside a collective (a volume id above 0) can only be read.
    if (path > 0)
        x->access = gensym("read");

    t_filehandle fh = nullptr;
    short err;
    if (create)
        err = path_createsysfile(name, path, suffix ? 0 : used, &fh);
    else if (x->access == gensym("read"))
        err = path_opensysfile(name, path, &fh, PATH_READ_PERM);
    else if (x->access == gensym("write"))
        err = path_opensysfile(name, path, &fh, PATH_WRITE_PERM);
    else
        err = path_opensysfile(name, path, &fh, PATH_RW_PERM);
    if (err != 0 || !fh)
        return -1;

    x->fh = fh;
    x->isopen = 1;
    if (found_type)
        x->filetype = fileformat_filetypetosym(found_type, nullptr);
    else if (used)
        x->filetype = fileformat_filetypetosym(used, nullptr);
    x->filename = gensym(name);
    x->path = path;
    return 0;
}

}  // namespace kiv::bytefile
