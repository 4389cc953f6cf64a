// The file information record of an item: its type (from the file-format registry), and
// whether it is a link, a folder or a package.
#include <cstring>

#include "files/fileinfo_internal.h"
#include "files/fileref_internal.h"
#include "files/path_table.h"
#include "kiv/path.h"
#include "kiv/text.h"

using namespace kiv::files;

namespace kiv::files {

bool item_folder(const char* name, short path, t_pathobject* folder, char* last)
{
    if (path > 0)
        return false;
    last[0] = '\0';
    if (name && std::strpbrk(name, "/:\\") && (path == 0 || path == path_getdefault())) {
        char native[MAX_PATH_CHARS];
        char parent[MAX_PATH_CHARS];
        if (path_nameconform(name, native, PATH_STYLE_NATIVE, PATH_TYPE_PATH) != 0 || native[0] != '/')
            return false;
        path_splitnames(native, parent, last);
        return pathobject_fromstring(folder, parent[0] ? parent : "/") == 0;
    }
    if (path_lookup(path, folder) != 0)
        return false;
    if (name)
        strncpy_zero(last, name, MAX_FILENAME_CHARS);
    return true;
}

short item_fileref(const char* name, short path, t_fileref* ref)
{
    t_pathobject folder;
    char last[MAX_FILENAME_CHARS];
    if (!item_folder(name, path, &folder, last))
        return -1;
    return pathobject_getfileref_name_doit(&folder, ref, last, 1);
}

}  // namespace kiv::files

short pathobject_getfileinfo(t_pathobject* folder, const char* name, t_fileinfo* info, const t_fourcc* types,
                             short count, short sniff)
{
    if (!info)
        return -1;
    *info = t_fileinfo{};
    t_fileref ref;
    if (!folder || pathobject_getfileref_name_doit(folder, &ref, name, 0) != 0)
        return -1;
    CatInfo cat;
    const bool link = catinfo_read(ref.ref.path, &cat) && cat.link;
    // A dangling link stays itself.
    if (link && pathobject_getfileref_name_doit(folder, &ref, name, 1) != 0)
        return -1;
    // Files here carry no type of their own: the registry decides, reading the (target) file
    // by its system path.
    if (types && count > 0)
        fileformat_filetype(ref.ref.path, 0, &info->type, types, count, sniff);
    else
        info->type = fileref_getfiletype(&ref, sniff);
    // A link to a folder counts as the folder.
    const bool isfolder = (ref.flags & FILEREF_FOLDER) != 0;
    info->flags = isfolder ? PATH_FILEINFO_FOLDER : (link ? PATH_FILEINFO_ALIAS : 0);
    if (isfolder && fileref_ispackage(&ref))
        info->flags |= PATH_FILEINFO_PACKAGE;
    return 0;
}

extern "C" {

short path_extendedfileinfo(const char* name, short path, t_fileinfo* info, const t_fourcc* types, short count,
                            short sniff)
{
    if (!info)
        return -1;
    *info = t_fileinfo{};
    t_pathobject folder;
    char last[MAX_FILENAME_CHARS];
    if (!item_folder(name, path, &folder, last))
        return -1;
    return pathobject_getfileinfo(&folder, last, info, types, count, sniff);
}

short path_fileinfo(const char* name, short path, t_fileinfo* info)
{
    return path_extendedfileinfo(name, path, info, nullptr, 0, 0);
}

short path_setfileinfo(const char* name, short path, const t_fileinfo* info)
{
    t_fileref ref;
    return info && item_fileref(name, path, &ref) == 0 ? 0 : -1;
}

}  // extern "C"
