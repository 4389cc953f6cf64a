// Folders by name: on the search list, in the current project, in the program's own folders.
#include <cstring>
#include <vector>

#include "files/path_lock.h"
#include "files/pathlist_internal.h"
#include "folders/folder_walk.h"
#include "folders/project_folders.h"
#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/path.h"
#include "kiv/post.h"

using namespace kiv::files;
using namespace kiv::folders;

namespace {

bool named(short folder, const char* name)
{
    char own[MAX_FILENAME_CHARS];
    // The folder's own name must match exactly, including case; a folder whose name cannot be read
    // counts as no match.
    return path_getname(folder, own, nullptr) == 0 && std::strcmp(own, name) == 0;
}

bool usable(const char* name)
{
    return name && name[0];
}

}  // namespace

extern "C" {

// Gives the first folder of that name in list order. A nonzero key narrows the search to the key
// folder and its direct children: with key 4, a link whose parent is 4 is considered, but one
// whose parent is 9 is not, even if 9 lies in 4. *path is written only on success.
short path_nameinpath_iterate_searchpath(const char* name, short key, short* path)
{
    if (!usable(name) || !path)
        return -1;
    PathListsLock hold;
    short found = 0;
    walk_list(g_path_pathlist_search, [&](const t_pathlink& link) {
        // Answering true moves the walk on to the next link; false ends it.
        if (key && link.path != key && link.parent != key)
            return true;
        if (!named(link.path, name))
            return true;
        found = link.path;
        return false;
    });
    if (!found)
        return -1;
    *path = found;
    return 0;
}

short path_nameinpath_iterate_project(const char* name, short key, short* path)
{
    std::vector<short> folders;
    if (!usable(name) || !path || !project_folders(folders))
        return -1;
    for (short folder : folders) {
        // Project folders come as bare ids without parents, so here a key admits only the folder
        // itself, not its children.
        if (key && folder != key)
            continue;
        if (named(folder, name)) {
            *path = folder;
            return 0;
        }
    }
    return -1;
}

short path_nameinpath(const char* name, short key, short* path)
{
    // The search list goes first, so a folder there hides a project folder of the same name.
    if (path_nameinpath_iterate_searchpath(name, key, path) == 0)
        return 0;
    return path_nameinpath_iterate_project(name, key, path);
}

short nameinpath(const char* name, short* path)
{
    return path_nameinpath(name, 0, path);
}

short path_sysnameinpath(const char* name, short* path)
{
    if (!usable(name) || !path)
        return -1;
    // The support folder is asked before the application folder, and a hit in either ends the
    // search before the lists are read.
    for (short base : {path_getsupportpath(), path_getapppath()})
        if (base && path_getpath(base, name, path) == 0)
            return 0;
    short support = 0;
    // The test for a nonzero id matters: support is passed on as the key, and a key of 0 would
    // search the whole list instead of this folder.
    if ((path_target_flags() & KIV_TARGET_RUNTIME) && path_getsupportpath() &&
        path_getpath(path_getsupportpath(), "support", &support) == 0 && support) {
        if (path_nameinpath_iterate_searchpath(name, support, path) == 0 ||
            path_nameinpath_iterate_project(name, support, path) == 0)
            return 0;
    }
    return nameinpath(name, path);
}

void path_printnamed(const char* name)
{
    short folder = 0;
    char full[MAX_PATH_CHARS];
    // full is filled only when both calls succeed; a folder found but without a path is reported
    // like a missing one.
    if (path_sysnameinpath(name, &folder) == 0 && path_topathname(folder, "", full) == 0)
        object_post(nullptr, " %s", full);
    else
        object_post(nullptr, " <no named path>");
}

}
