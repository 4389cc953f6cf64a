// Path objects as text and as file references: printing, parsing a path name into folder
// and name, and the reference of an item of the folder.
#include <cstring>
#include <string>

#include "files/fileref_internal.h"
#include "files/path_table.h"
#include "kiv/text.h"

using namespace kiv::files;

short pathobject_tostring(t_pathobject* obj, char* out)
{
    if (!obj || !out)
        return -1;
    pathobject_fillname(obj);
    return obj->name[0] && path_nameconform(obj->name, out, PATH_STYLE_DEFAULT, PATH_TYPE_ABSOLUTE) == 0 ? 0 : -1;
}

short pathobject_getname(t_pathobject* obj, char* out)
{
    if (!obj || !out)
        return -1;
    pathobject_fillname(obj);
    if (!obj->name[0])
        return -1;
    native_split(obj->name, nullptr, out);
    return 0;
}

short pathobject_parse(const char* name, t_pathobject* out, char* filename, short flags)
{
    if (!out || !filename)
        return -1;
    t_fileref ref;
    if (fileref_fromstring_impl(&ref, name, 1) != 0)
        return -1;
    if (!(flags & 1) && fileref_resolvealias(&ref, 0, nullptr, nullptr) != 0)
        return -1;
    t_pathobject folder{};
    if ((ref.flags & FILEREF_FOLDER) && !fileref_ispackage(&ref)) {
        folder.ref = ref.ref;
        pathobject_fillname(&folder);
        *out = folder;
        filename[0] = '\0';
        return 0;
    }
    // The item's own folder, where its name (a link's too) names it.
    char native[MAX_PATH_CHARS];
    char parent[MAX_PATH_CHARS];
    char last[MAX_FILENAME_CHARS];
    t_fsref item;
    if (!find_item_native(name, native, &item))
        return -1;
    native_split(native, parent, last);
    if (pathobject_fromstring(&folder, parent) != 0)
        return -1;
    *out = folder;
    strncpy_zero(filename, ref.name ? ref.name->name : last, MAX_FILENAME_CHARS);
    return 0;
}

short pathobject_getfileref_name_doit(t_pathobject* obj, t_fileref* ref, const char* filename, short resolve)
{
    if (!obj || !ref)
        return -1;
    t_fsref item;
    if (!filename || !*filename) {
        item = obj->ref;
    } else {
        char native[MAX_PATH_CHARS];
        if (!item_path(*obj, filename, native) || !fsref_make_nofollow(native, &item))
            return -1;
    }
    // The name is one item of the folder (item_path allows no "/"), ":" and "\\" included.
    char last[MAX_FILENAME_CHARS] = "";
    if (filename && *filename)
        strncpy_zero(last, filename, MAX_FILENAME_CHARS);
    else
        pathobject_getname(obj, last);
    return fileref_fromfsref_catinfo_doit(ref, &item, nullptr, last, obj, resolve);
}

short pathobject_genpath_pack(t_pathobject* obj)
{
    return pathobject_genpath_dir(obj);
}
