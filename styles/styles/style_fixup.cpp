// Moving style files from the folder older versions kept them in, inside the shared product
// folder ("Packages/Kiv/styles"), into the user's library folder.
#include "kiv/fileformat.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "styles/style_internal.h"

namespace kiv::styles {
namespace {

short subfolder(short parent, const char* name)
{
    short id = 0;
    return parent && path_getpath(parent, name, &id) == 0 ? id : 0;
}

// Moves the files of the old folder into dest; true when every one of them was moved.
bool move_files(short from, short dest)
{
    t_folderstate* folder = path_openfolder(from);
    if (!folder)
        return false;
    bool all = true;
    uint32_t type = 0;
    char name[MAX_FILENAME_CHARS];
    while (path_foldernextfile(folder, &type, name, 0)) {
        if (type == FILEFORMAT_FOLDER_TYPE)
            continue;
        if (!is_bare_name(name) || path_movefile(from, name, dest, name) != 0)
            all = false;
    }
    path_closefolder(folder);
    return all;
}

}  // namespace
}  // namespace kiv::styles

extern "C" void style_fixup(short dest)
{
    using namespace kiv::styles;
    const short product = subfolder(subfolder(path_systemkivfolder(), "Packages"), "Kiv");
    const short old = subfolder(product, "styles");
    if (!dest || !old)
        return;
    // A file left behind keeps the old folder, so that nothing is lost.
    if (move_files(old, dest))
        path_deletefolder(product, "styles");
    if (path_folder_is_essentially_empty(product)) {
        const short packages = subfolder(path_systemkivfolder(), "Packages");
        path_deletefolder(packages, "Kiv");
    }
}
