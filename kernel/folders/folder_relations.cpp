// How folders relate: one inside another, well-known places, project folders, folders that
// are in effect empty, and files that moved.
#include <cstring>
#include <set>
#include <utility>

#include "folders/project_folders.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"

using namespace kiv::folders;

namespace {

constexpr t_fourcc kFolderType = 0x666F6C64;   // 'fold'
constexpr t_fourcc kProjectType = 0x6D50726A;  // 'mPrj'
constexpr size_t kRelationNameBytes = 512;

short relations_maker_folder()
{
    short support = 0;
    short maker = 0;
    cocoa_utils_appsupportfolderpath(&support);
    if (!support || path_createfolder(support, "Norwend", &maker) != 0)
        return 0;
    return maker;
}

using FolderKey = std::pair<uint64_t, uint64_t>;

// Essentially empty, with the folders already met: the walk ends at the first item that
// counts, so a folder met before (through a link) was found empty and is not read again.
// A loop of links ends, and links that reach one folder many ways read it once.
bool essentially_empty(short path, std::set<FolderKey>& met)
{
    t_fsref ref;
    if (path_tofsref(path, nullptr, &ref) != 0)
        return true;
    if (!met.insert(FolderKey{ref.dev, ref.ino}).second)
        return true;
    t_folderstate* state = path_openfolder_flags(path, 0);
    if (!state)
        return true;
    bool empty = true;
    t_fourcc type = 0;
    char name[MAX_FILENAME_CHARS];
    while (empty && path_foldernextfile(state, &type, name, FOLDER_NEXT_PACKAGE_FOLD)) {
        if (type != kFolderType) {
            empty = name[0] == '.';
            continue;
        }
        short sub = 0;
        if (path_getpath(path, name, &sub) == 0 && sub)
            empty = essentially_empty(sub, met);
    }
    path_closefolder(state);
    return empty;
}

}  // namespace

extern "C" {

short path_inpath(short path, short folder)
{
    if (!path || !folder)
        return 0;
    // A folder is at most as deep as the table is long; the bound only guards a table that
    // would name a folder its own ancestor.
    for (int depth = 0; depth < 32768; ++depth) {
        if (path == folder)
            return 1;
        char name[MAX_FILENAME_CHARS];
        short parent = 0;
        if (path_getname(path, name, &parent) != 0 || !parent || parent == path)
            return 0;
        path = parent;
    }
    return 0;
}

short path_isknownlocation(short path)
{
    if (!path)
        return 0;
    short (*const places[])() = {
        path_getapppath,   path_getsupportpath, path_desktopfolder,         path_userfolder,
        path_tempfolder,   path_userdocfolder,  relations_maker_folder,               path_appsupport_kivfolder,
        path_systemkivfolder,
    };
    for (auto place : places)
        if (place() == path)
            return 1;
    return 0;
}

short path_inprojectfolder_test(short path)
{
    if (!path || path_isknownlocation(path))
        return 0;
    t_folderstate* state = path_openfolder_flags(path, 0);
    if (!state)
        return 0;
    short found = 0;
    t_fourcc type = 0;
    char name[MAX_FILENAME_CHARS];
    while (!found && path_foldernextfile(state, &type, name, 0))
        found = type == kProjectType;
    path_closefolder(state);
    return found;
}

short path_inprojectfolder(short path)
{
    if (!path || path_isknownlocation(path))
        return 0;
    for (long which : {0L, 1L})
        if (short d = project_default_folder(which); d && path_inpath(path, d))
            return 1;
    if (path_inprojectfolder_test(path))
        return 1;
    char name[MAX_FILENAME_CHARS];
    short parent = 0;
    if (path_getname(path, name, &parent) != 0 || !parent)
        return 0;
    return path_inprojectfolder_test(parent);
}

short path_folder_is_essentially_empty(short path)
{
    std::set<FolderKey> met;
    return essentially_empty(path, met) ? 1 : 0;
}

short updatepath_pathhaschanged(const char* name, short path)
{
    if (!name)
        return 0;
    char found[MAX_FILENAME_CHARS] = {};
    std::strncpy(found, name, kRelationNameBytes - 1);
    short at = 0;
    t_fourcc type = 0;
    if (locatefile_extended_flags(found, &at, &type, nullptr, 0, LOCATEFILE_NOCOLLECTIVES) != 0)
        return at;
    return std::strcmp(found, name) != 0 || at != path ? at : 0;
}

}
