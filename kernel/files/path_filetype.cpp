// An item's four-character type through the file-format registry.
#include "files/fileinfo_internal.h"

using namespace kiv::files;

extern "C" {

short path_getkivfiletype(const char* name, short path, t_fourcc* type)
{
    static const t_fourcc kinds[] = {0x6b697662 /* 'kivb' */, 0x54455854 /* 'TEXT' */, 0x576f6d58 /* 'WomX' */};
    t_fileinfo info;
    const short err = path_extendedfileinfo(name, path, &info, kinds, 3, 1);
    if (type)
        *type = err ? 0 : info.type;
    return err;
}

short getfiletype(const char* name, short path, t_fourcc* type)
{
    if (!type)
        return 1;
    *type = 0;
    if (path > 0)
        return -1;
    // The registry reads folders by their system path (path 0); a name whose folder is not
    // known is typed by its suffix alone.
    t_pathobject folder;
    char last[MAX_FILENAME_CHARS];
    char native[MAX_PATH_CHARS];
    const bool found = name && *name && item_folder(name, path, &folder, last) && item_path(folder, last, native);
    const long got = found ? fileformat_filetype(native, 0, type, nullptr, 0, 0)
                           : fileformat_filetype_foldertest(name, path, type, nullptr, 0, 0, 0);
    return got && *type ? 0 : 1;
}

}  // extern "C"
