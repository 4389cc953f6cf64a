// The folders and services that path names refer to but other layers own: the standard
// folders, the default list, collectives and the file database. Each is a hook; a null
// hook answers its default (a folder that is not known, or the behaviour noted).
#pragma once

#include <string>

#include "kiv/types.h"

namespace kiv::files {

struct PathRoots {
    // Head of the default list; default 0 (empty list).
    short (*default_path)() = nullptr;
    // The folder holding the application; default the folder of the running executable.
    short (*app_folder)() = nullptr;
    short (*support_folder)() = nullptr;
    short (*desktop_folder)() = nullptr;
    // Default $HOME.
    short (*home_folder)() = nullptr;
    short (*temp_folder)() = nullptr;
    short (*userkiv_folder)() = nullptr;
    // The Settings folder (preferences).
    short (*settings_folder)() = nullptr;
    // The folder that holds a collective's file, by the collective object; default 0.
    short (*collective_folder)(void* collective) = nullptr;
    // Whether the collective of a volume has an entry of the name; default 0.
    short (*collective_has)(short volume, const char* name) = nullptr;
    // The file database's conversion of form 10; default: the first of the plug-in
    // information (for such names), Q52, home, relative, boot and absolute forms that
    // converts, else a copy.
    void (*database_conform)(const char* src, char* dst) = nullptr;
};

// Installs the hooks (null: every default); the caller keeps the record alive.
void set_path_roots(const PathRoots* roots);
const PathRoots& path_roots();

// The boot volume's name: KIV_BOOT_VOLUME cut before any separator, "root" when that leaves
// nothing. Read on first use; path_getboot reads it again.
std::string boot_volume();
void path_getboot();

// The folders of the hooks, defaults applied.
short root_home_folder();
short root_desktop_folder();
short root_temp_folder();
short root_userkiv_folder();
short root_settings_folder();
short root_collective_folder(void* collective);
short root_collective_has(short volume, const char* name);
void root_database_conform(const char* src, char* dst);

}  // namespace kiv::files
