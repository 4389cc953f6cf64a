// The New Project command: a project made in a new folder chosen with the save dialog; an
// existing folder of that name is replaced only when the user says so.
#include <cstdio>

#include "alerts/alerts.h"
#include "filedialogs/file_dialogs.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "projects/project_load.h"

namespace {

constexpr t_fourcc kProjectKey = 0x7073706A;  // 'pspj'
constexpr t_fourcc kFolderType = 0x666F6C64;  // 'fold'

}  // namespace

t_project* project_newfrommenu(void)
{
    char name[MAX_PATH_CHARS] = "New Project";
    short folder = project_get_defaultpath(nullptr);
    dialog_setkey(kProjectKey);
    if (folder)
        saveasdialog_pathset(folder, 1);
    t_fourcc types[] = {kFolderType};
    t_fourcc type = kFolderType;
    if (saveasdialog_extended(name, &folder, &type, types, 1) != 0)
        return nullptr;
    if (!name[0]) {
        short parent = 0;
        if (path_getname(folder, name, &parent) != 0 || !name[0] || !parent)
            return nullptr;
        folder = parent;
    }
    if (path_exists(folder, name)) {
        char message[MAX_PATH_CHARS + 64];
        std::snprintf(message, sizeof message, "A folder named \"%s\" already exists.", name);
        if (advise_explain(message, "Replacing it moves the folder and everything in it to the trash.", "Replace",
                           "Cancel", nullptr) != 1)
            return nullptr;
    }
    return project_newatpath(name, folder, 0, 1);
}
