// What the search-path lists share inside the file layer: the skip list, the reading flag,
// the target flags they follow, and the hooks of the layers that keep in step with the
// search list (the path cache, the file database, collectives). The lists take no locks:
// they change at start-up and by main-thread messages only.
#pragma once

#include <string>

#include "kiv/pathlist.h"
#include "kiv/types.h"

namespace kiv::files {

struct PathListHooks {
    // A folder joined the search list: add it to the path cache; false when it could not
    // be added (then the file database is not told). Default: no cache, false.
    bool (*cache_add)(short path) = nullptr;
    // A folder left the search list: take it out of the path cache. Default nothing.
    void (*cache_remove)(short path) = nullptr;
    // The file database learns of a folder added to or removed from the search list.
    void (*database_addfolder)(short path) = nullptr;
    void (*database_removefolder)(short path) = nullptr;
    // The own temporary folder of the open collective of the volume, or 0. Default 0.
    short (*collective_tempfolder)(short volume) = nullptr;
};
// Installs the hooks (null: every default); the caller keeps the record alive.
void set_pathlist_hooks(const PathListHooks* hooks);
const PathListHooks& pathlist_hooks();

// The skip table: folder names the walk passes over (logging "skipping %s\n") while on.
void pathlist_skip_add(const char* name);
void pathlist_skip_enable(bool on);
// Switches the skip list off and empties the table.
void pathlist_skip_free();

// On while the saved search path is read back.
bool pathprefs_reading();
void pathprefs_setreading(bool on);
// Forgets every preference slot and the help and start-up names.
void pathprefs_reset();

// The target flags the path layer follows: the kernel's, unless overridden (tests of the
// other targets within one process; nullopt-like 0 with override false puts them back).
t_atom_ulong path_target_flags();
void path_target_flags_override(bool on, t_atom_ulong flags);
// Editing environment (0x21), or editing environment and plug-in edition (0x29).
bool path_target_editor();
bool path_target_editor_or_plugin();

// The user's Desktop folder (the XDG user dirs, else "$HOME/Desktop"), or 0 when it does not exist.
short desktop_folder();

// The folder of a path name ('/a/b', 'Boot:/a/b', '~/a', ...); 0 when it names no folder.
short path_folder_from_name(const char* name);
// The absolute path name of the folder, or "" when it has none.
std::string path_folder_name(short path);

// A folder was deleted or overwritten: its links and those below it leave the search list.
void pathlist_folder_removed(short path);

// The name of the file of the saved search path.
inline constexpr const char* kSearchPathsFile = "kivsearchpaths.txt";

}  // namespace kiv::files
