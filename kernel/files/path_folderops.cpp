// Creating, copying, merging, moving and deleting folders named by a path id and a name.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/fileops_internal.h"
#include "files/path_object.h"
#include "files/path_table.h"
#include "files/pathlist_internal.h"
#include "kiv/atomarray.h"
#include "kiv/fileops.h"

namespace fs = std::filesystem;
using namespace kiv::files;

namespace {

// Reports a removed folder's id through the installed hook, or straight to the path lists when no
// hook is set. An id of 0 stands for no known folder, so callers may pass a failed lookup without
// checking it.
void drop_links(short id)
{
    if (!id)
        return;
    if (fileops_hooks().folder_removed)
        fileops_hooks().folder_removed(id);
    else
        pathlist_folder_removed(id);
}

}  // namespace

// Returns 0, -1, or the errno of mkdir. An existing folder is handed back as it is when overwrite
// is 0. Otherwise it is deleted and made anew; if the deletion fails and the folder is still
// there, mkdir fails in turn and its error is the result.
short pathobject_createfolder(t_pathobject* parent, const char* name, t_pathobject* out, long overwrite)
{
    if (!parent || !is_item_name(name))
        return -1;
    t_pathobject sub;
    if (pathobject_subfolder(parent, name, &sub) == 0) {
        if (!overwrite) {
            if (out)
                *out = sub;
            return 0;
        }
        // Both ids are taken before the deletion, while the folder can still be found. The parent
        // is copied because the id call takes a writable object and the caller's should stay as it
        // was.
        t_pathobject up = *parent;
        const short parent_id = pathobject_genpath_dir(&up);
        const short id = pathobject_genpath_dir(&sub);
        if (parent_id && cocoa_utils_path_deletefolder(parent_id, name) == 0)
            drop_links(id);
        // The old folder's identity must not linger in the result if a later step fails.
        if (out)
            *out = t_pathobject{};
    }
    char native[MAX_PATH_CHARS];
    if (!item_path(*parent, name, native))
        return -1;
    if (::mkdir(native, 0777) != 0)
        return static_cast<short>(errno);
    if (!out || pathobject_subfolder(parent, name, out) != 0)
        return -1;
    return 0;
}

extern "C" {

// Works in ids on the outside and path objects on the inside: the parent id is looked up, the
// folder made or reused, and the result registered for an id. Each failure comes back as -1, even
// where pathobject_createfolder gave an errno, and *newpath is then left untouched.
short path_docreatefolder(short path, const char* name, short* newpath, long overwrite)
{
    t_pathobject parent;
    t_pathobject sub;
    if (path_lookup(path, &parent) != 0 || pathobject_createfolder(&parent, name, &sub, overwrite) != 0)
        return -1;
    const short id = pathobject_genpath_dir(&sub);
    if (!id)
        return -1;
    if (newpath)
        *newpath = id;
    return 0;
}

short path_createfolder(short path, const char* name, short* newpath)
{
    return path_docreatefolder(path, name, newpath, 0);
}

short path_createnewfolder(short path, const char* name, short* newpath)
{
    return path_docreatefolder(path, name, newpath, 1);
}

short path_deletefolder(short path, const char* name)
{
    // The id has to be fetched first, since the name leads nowhere once the folder is deleted. The
    // lists hear of it only after the deletion succeeded.
    short id = 0;
    if (path_getpath(path, name, &id) != 0)
        id = 0;
    const short r = cocoa_utils_path_deletefolder(path, name);
    if (r == 0)
        drop_links(id);
    return r;
}

// A full recursive copy goes to the cocoa_utils helper; this body handles merges and copies of the
// top level alone. Exclusions are matched by exact item name, and a merge applies them again in
// every sub-folder it enters.
short path_do_copyfolder(short src, short dest, const char* name, long recursive, short* newpath, long merge,
                         t_atomarray* exclusions)
{
    if (recursive && !merge)
        return cocoa_utils_path_copyfolder(src, dest, name, newpath, exclusions, 0);
    // Cleared before the checks so that a failure below leaves 0 rather than an old id.
    if (newpath)
        *newpath = 0;
    std::string from;
    std::string to;
    if (!native_item(src, "", from) || !is_item_name(name) || !native_item(dest, name, to))
        return -1;
    struct stat a;
    struct stat b;
    const bool same = ::stat(from.c_str(), &a) == 0 && ::stat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
                      a.st_ino == b.st_ino;
    // Merging a folder into itself has nothing to do, so the source id is the answer. Device and
    // inode are compared because two different spellings can lead to one folder.
    if (same && merge) {
        if (newpath)
            *newpath = src;
        return 0;
    }
    // Emptying the destination, or copying into it, must never reach the source.
    if (folders_nested(from, to))
        return -1;
    short made = 0;
    // A merge passes overwrite 0 and keeps what the destination holds; a plain copy passes 1 and
    // starts from an empty folder.
    if (const short err = path_docreatefolder(dest, name, &made, merge ? 0 : 1))
        return err;
    const std::vector<std::string> left_out = symbol_texts(exclusions);
    std::vector<std::string> names;
    std::error_code ec;
    // Stepping with an error code: a listing that fails part way must not throw across the C interface.
    for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    // The listing is complete before the first copy, so changes made while copying cannot disturb
    // the iteration.
    for (const std::string& item : names) {
        if (std::find(left_out.begin(), left_out.end(), item) != left_out.end())
            continue;
        std::error_code ignored;
        // symlink_status does not follow links, so a link to a folder takes the file branch and
        // the recursion cannot run through it in a circle.
        if (fs::is_directory(fs::symlink_status(fs::path(from) / item, ignored))) {
            short sub = 0;
            if (recursive && path_getpath(src, item.c_str(), &sub) == 0)
                path_do_copyfolder(sub, made, item.c_str(), recursive, nullptr, merge, exclusions);
        } else {
            path_copyfile(src, item.c_str(), made, item.c_str());
        }
    }
    if (newpath)
        *newpath = made;
    return 0;
}

short path_copyfolder(short src, short dest, const char* name, long recursive, short* newpath)
{
    return path_do_copyfolder(src, dest, name, recursive, newpath, 0, nullptr);
}

short path_mergefolder(short src, short dest, const char* name, long recursive, short* newpath)
{
    return path_do_copyfolder(src, dest, name, recursive, newpath, 1, nullptr);
}

short path_movefolder(short src, short dest, const char* name, short* newpath)
{
    return cocoa_utils_path_copyfolder(src, dest, name, newpath, nullptr, 1);
}

}  // extern "C"
