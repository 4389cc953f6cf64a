// The user's data folder and the shared data folder as path ids.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/path_object.h"
#include "files/path_table.h"
#include "kiv/fileops.h"

namespace {

short folder_id(const std::string& native)
{
    t_pathobject obj;
    if (native.empty() || native[0] != '/' || pathobject_fromstring(&obj, native.c_str()) != 0)
        return 0;
    return pathobject_genpath_dir(&obj);
}

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

extern "C" {

void cocoa_utils_appsupportfolderpath(short* path)
{
    if (!path)
        return;
    std::string folder = env("XDG_DATA_HOME");
    if (folder.empty() || folder[0] != '/')
        folder = env("HOME").empty() ? "" : env("HOME") + "/.local/share";
    // A new account may not have its data folder yet.
    std::error_code ignored;
    if (!folder.empty())
        std::filesystem::create_directories(folder, ignored);
    *path = folder_id(folder);
}

void cocoa_utils_usersharedfolderpath(short* path)
{
    if (!path)
        return;
    std::string dirs = env("XDG_DATA_DIRS");
    const std::string first = dirs.substr(0, dirs.find(':'));
    const short id = folder_id(first.empty() ? "/usr/local/share" : first);
    if (id)
        *path = id;
}

}  // extern "C"
