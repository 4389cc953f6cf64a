// The operations that take a path id: each looks its folder up in the path table and works
// on a copy of the record.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "files/path_names.h"
#include "files/path_object.h"
#include "files/path_roots.h"
#include "files/path_table.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/text.h"

using namespace kiv::files;

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr t_ptr_uint seconds_1904_to_1970 = 2082844800ull;

}  // namespace

// Non-zero when the folder is the root, or names no folder of the table.
short path_isroot(short path)
{
    t_pathobject obj;
    // Id 0 stands for the head of the default list, so it answers 1 as well when that list is
    // empty.
    if (path_lookup(path, &obj) != 0)
        return 1;
    return std::strcmp(obj.ref.path, "/") == 0 ? 1 : 0;
}

extern "C" {

short path_getpath(short path, const char* name, short* outpath)
{
    t_pathobject obj;
    t_pathobject sub;
    if (path_lookup(path, &obj) != 0 || pathobject_subfolder(&obj, name, &sub) != 0)
        return -1;
    // The sub-folder is entered in the table even when outpath is null, and its slot stays taken
    // for the rest of the run.
    const short id = pathobject_genpath_dir(&sub);
    if (!id)
        return -1;
    if (outpath)
        *outpath = id;
    return 0;
}

short path_getname(short path, char* name, short* parent)
{
    t_pathobject obj;
    if (!name || path_lookup(path, &obj) != 0)
        return -1;
    const std::string native = obj.ref.path;
    if (native == "/") {
        // The root's name is the volume's.
        strncpy_zero(name, boot_volume().c_str(), MAX_FILENAME_CHARS);
        if (parent)
            *parent = 0;
        return 0;
    }
    short parent_id = 0;
    // The parent is settled before anything is written, so a failure here leaves both name and
    // parent as they were.
    if (parent) {
        // The slash itself is kept only for a folder directly under the root: "/a/b" has its slash
        // at 2 and gives "/a", while "/a" has it at 0 and takes length 1, giving "/".
        const size_t slash = native.rfind('/');
        t_pathobject up;
        if (slash == std::string::npos || pathobject_fromstring(&up, native.substr(0, slash ? slash : 1).c_str()) != 0 ||
            !(parent_id = pathobject_genpath_dir(&up)))
            return -1;
    }
    path_lastname(native.c_str(), name);
    if (parent)
        *parent = parent_id;
    return 0;
}

short path_tofsref(short path, const char* filename, t_fsref* ref)
{
    t_pathobject obj;
    if (!ref || path_lookup(path, &obj) != 0)
        return -1;
    if (!filename || !*filename) {
        *ref = obj.ref;
        return 0;
    }
    char native[MAX_PATH_CHARS];
    // Filled aside, so that ref keeps its old contents when the name is refused or the item does
    // not exist.
    t_fsref item;
    if (!item_path(obj, filename, native) || !fsref_make(native, &item))
        return -1;
    *ref = item;
    return 0;
}

short path_fromfsref(const t_fsref* ref)
{
    if (!ref || !ref->path[0])
        return 0;
    // Zeroed because pathobject_genpath_dir returns a non-zero id at once, without a lookup, and
    // pathobject_fillname fills only an empty name.
    t_pathobject obj{};
    // The path is read afresh and compared with the caller's reference, so a path that now leads
    // to another item gives 0 instead of that item's id.
    if (!fsref_make(ref->path, &obj.ref) || !fsref_same(obj.ref, *ref) || !fsref_isfolder(obj.ref))
        return 0;
    pathobject_fillname(&obj);
    return pathobject_genpath_dir(&obj);
}

// Links are followed. The result counts from 1904, so a file time of 0 (the start of 1970) gives
// 2082844800.
short path_getmoddate(short path, t_ptr_uint* date)
{
    t_pathobject obj;
    struct stat st;
    if (!date || path_lookup(path, &obj) != 0 || ::stat(obj.ref.path, &st) != 0)
        return -1;
    *date = static_cast<t_ptr_uint>(st.st_mtim.tv_sec) + seconds_1904_to_1970;
    return 0;
}

short path_exists(short path, const char* name)
{
    if (!name)
        return 0;
    // The sign of the id selects the meaning: positive is a collective's volume, 0 takes name as a
    // path of its own, negative is a folder of the table.
    if (path > 0)
        return root_collective_has(path, name) ? 1 : 0;
    char native[MAX_PATH_CHARS];
    if (path == 0) {
        if (path_nameconform(name, native, PATH_STYLE_NATIVE, PATH_TYPE_PATH) != 0 || !native[0])
            return 0;
    } else {
        t_pathobject obj;
        if (path_lookup(path, &obj) != 0 || !item_path(obj, name, native))
            return 0;
    }
    struct stat st;
    // A link is not followed, so one whose target is missing still counts as existing.
    return ::lstat(native, &st) == 0 ? 1 : 0;
}

short path_topotentialname(short path, const char* name, char* out, short check)
{
    t_pathobject obj;
    if (!out || path_lookup(path, &obj) != 0)
        return -1;
    return pathobject_topotentialname(&obj, name, out, check);
}

void path_sendapppath(symbol* receiver)
{
    if (!receiver || !receiver->binding || object_isnogood(receiver->binding))
        return;
    char name[MAX_PATH_CHARS];
    if (path_topotentialname(path_getapppath(), "", name, 0) != 0)
        return;
    path_finalseparator(name, PATH_STYLE_SLASH);
    // The folder's name is itself the message selector, sent with no arguments.
    typedmess(receiver->binding, gensym(name), 0, nullptr);
}

}  // extern "C"
