// Conversions between a path id with a file name and a full path name.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "files/fileref_internal.h"
#include "files/path_roots.h"
#include "files/path_table.h"
#include "kiv/collective.h"
#include "kiv/charset.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/utf.h"
#include "platform/sysfile.h"

using namespace kiv::files;

namespace {

// Gives the folder's id (found or added) and the name. 0, or -1 when no id can be had.
short give_folder_and_name(t_pathobject* folder, const char* name, short* path, char* filename)
{
    const short id = pathobject_genpath_dir(folder);
    if (!id)
        return -1;
    if (path)
        *path = id;
    if (filename)
        strncpy_zero(filename, name, MAX_FILENAME_CHARS);
    return 0;
}

// The folder's id and the item's name for a path name; the item must exist.
short from_pathname(const char* name, short* path, char* filename)
{
    t_pathobject folder;
    char last[MAX_FILENAME_CHARS];
    if (pathobject_parse(name, &folder, last, 0) != 0)
        return -1;
    return give_folder_and_name(&folder, last, path, filename);
}

// The item's native path in the boot form; with potential 0 it must exist.
short to_native(short path, const char* filename, char* out, bool potential)
{
    if (!out)
        return -1;
    out[0] = '\0';
    char name[MAX_PATH_CHARS];
    const short err = potential ? path_topotentialname(path, filename, name, 0) : path_topathname(path, filename, name);
    if (err != 0)
        return -1;
    return path_nameconform(name, out, PATH_STYLE_NATIVE, PATH_TYPE_PATH) == 0 && out[0] ? 0 : -1;
}

// Whether the terminated UTF-16 text holds a surrogate that is not part of a pair.
bool has_unpaired_surrogate(const unsigned short* units)
{
    for (const unsigned short* u = units; *u; ++u) {
        if (*u >= 0xDC00 && *u <= 0xDFFF)
            return true;
        if (*u >= 0xD800 && *u <= 0xDBFF) {
            if (u[1] < 0xDC00 || u[1] > 0xDFFF)
                return true;
            ++u;
        }
    }
    return false;
}

}  // namespace

extern "C" {

short path_topathname(short path, const char* filename, char* out)
{
    t_pathobject obj;
    if (!out || path_lookup(path, &obj) != 0)
        return -1;
    return pathobject_topotentialname(&obj, filename, out, 1);
}

short path_frompathname(const char* name, short* path, char* filename)
{
    return from_pathname(name, path, filename);
}

short path_frompotentialpathname(const char* name, short* path, char* filename)
{
    if (from_pathname(name, path, filename) == 0)
        return 0;
    // A longer name would be cut when split.
    if (!name || std::strlen(name) >= MAX_PATH_CHARS)
        return -1;
    char folder[MAX_PATH_CHARS];
    char last[MAX_FILENAME_CHARS];
    path_splitnames(name, folder, last);
    // An item of the root in the native form ('/new.txt') has the root as its folder.
    if (!folder[0] && name[0] == '/')
        std::strcpy(folder, "/");
    // The folder part must name a folder (a package too): a name inside a file names nothing.
    t_pathobject obj;
    if (!last[0] || pathobject_fromstring(&obj, folder) != 0)
        return -1;
    return give_folder_and_name(&obj, last, path, filename);
}

short path_topotentialunicodename(short path, const char* filename, unsigned short** out, long* length)
{
    char native[MAX_PATH_CHARS];
    // A name that is no UTF-8 has no UTF-16 form (the conversion would put asterisks in it).
    if (!out || to_native(path, filename, native, false) != 0 || !charset_isvalidutf8(native, -1, nullptr))
        return -1;
    long n = 0;
    unsigned short* units = UTF8ToUnicode(native, &n);
    if (!units)
        return -1;
    *out = units;
    if (length)
        *length = n;
    return 0;
}

short path_fromunicodepathname(const unsigned short* name, short* path, char* filename, short existing)
{
    // An unpaired surrogate has no UTF-8 form: the conversion would name another item.
    if (!name || has_unpaired_surrogate(name))
        return -1;
    long n = 0;
    char* text = UnicodeToUTF8(name, 0, &n);
    if (!text)
        return -1;
    const short err = existing ? path_frompathname(text, path, filename) : path_frompotentialpathname(text, path, filename);
    sysmem_freeptr(text);
    return err;
}

short path_toabsolutesystempath(short path, const char* filename, char* out)
{
    // The boot volume is the system's root; other volumes lie under '/Volumes/'.
    return to_native(path, filename, out, true);
}

short path_toabsoluteplatformpath(short path, const char* filename, char* out, short potential)
{
    return to_native(path, filename, out, potential != 0);
}

short path_collpathnamefrompath(short volume, short* path, char* out)
{
    const auto collective_file = fileref_hooks().collective_file;
    short folder = 0;
    char name[MAX_FILENAME_CHARS] = "";
    if (volume <= 0)
        return -1;
    if (collective_file) {
        if (collective_file(volume, &folder, name) != 0)
            return -1;
    } else {
        t_xpcoll* x = xpcoll_fromvolid(volume);
        if (!x)
            return -1;
        folder = xpcoll_getpath(x);
        strncpy_zero(name, xpcoll_getname(x)->name, MAX_FILENAME_CHARS);
    }
    if (path)
        *path = folder;
    if (out)
        strncpy_zero(out, name, MAX_FILENAME_CHARS);
    return 0;
}

short path_infoforopensysfile(t_filehandle fh, char* filename, short* path)
{
    if (!fh || fh->memory || fh->fd < 0)
        return -1;
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fh->fd);
    char target[MAX_PATH_CHARS];
    const ssize_t n = ::readlink(link, target, sizeof(target) - 1);
    if (n <= 0 || target[0] != '/')
        return -1;
    target[n] = '\0';
    // A deleted file's link reads "<path> (deleted)": it is no longer at any path.
    struct stat at;
    struct stat open_st;
    if (::stat(target, &at) != 0 || ::fstat(fh->fd, &open_st) != 0 || at.st_dev != open_st.st_dev ||
        at.st_ino != open_st.st_ino)
        return -1;
    char folder[MAX_PATH_CHARS];
    char last[MAX_FILENAME_CHARS];
    native_split(target, folder, last);
    t_pathobject obj;
    if (pathobject_fromstring(&obj, folder) != 0)
        return -1;
    return give_folder_and_name(&obj, last, path, filename);
}

short path_getpath_pack(short path, const char* name, short* out)
{
    return path_getpath(path, name, out);
}

short path_userfolder(void)
{
    return root_home_folder();
}

short path_desktopfolder(void)
{
    return root_desktop_folder();
}

}  // extern "C"
