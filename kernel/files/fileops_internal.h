// What the file and folder operations share: resolving a path id and a name to a native
// path, the errno mapping, and the hooks of layers built elsewhere.
#pragma once

#include <string>
#include <vector>

#include "kiv/types.h"

namespace kiv::files {

// The native path of the item name in the folder path (the folder itself for an empty or
// null name). False when the folder is unknown or the name is no single item name.
bool native_item(short path, const char* name, std::string& out);
// For path 0 or the default path and a name holding a separator: the native path the name
// stands for. False otherwise.
bool native_pathname(short path, const char* name, std::string& out);

struct FileOpsHooks {
    // Drops the search-list links of the folder id and every folder below it, and the
    // folder from the path cache and the file database; default: the search list's own
    // removal (pathlist_folder_removed).
    void (*folder_removed)(short id) = nullptr;
    // The program's identifier; default the process name.
    const char* (*program_identifier)() = nullptr;
};
// Installs the hooks (null: every default); the caller keeps the record alive.
void set_fileops_hooks(const FileOpsHooks* hooks);
const FileOpsHooks& fileops_hooks();

// The temporary folder's name for a program identifier.
std::string temp_folder_name(const char* identifier);
// Forgets that the temporary folder was prepared in this run, and releases its lock.
void temp_folder_reset();
// The descriptor of the temporary folder's lock file; -1 when none.
int temp_folder_lock();

}  // namespace kiv::files

struct t_pathobject;
struct _filestruct;
struct _atomarray;

namespace kiv::files {

// Opens the file at the native path for reading and writing, creating it when missing (an
// existing file keeps its contents; with exclusive it is refused with EEXIST). 0, the error,
// or FILEOPS_ERR_READONLY.
short create_native(const std::string& native, struct _filestruct** fh, bool exclusive = false);
// The native path of a file to be made as name in the folder path, resolved as
// path_createsysfile does (a full name with path 0 or the default path, in an existing
// folder). False when there is none.
bool native_new_item(short path, const char* name, std::string& out);
// The texts of the symbols of the array (other atoms skipped); empty for null.
std::vector<std::string> symbol_texts(struct _atomarray* names);
// A new empty file beside the native path target, for its replacement: the descriptor (-1
// with errno set) and its name in tmp. Temporary files of the same target that a process of
// this machine which has ended left behind are removed first.
int create_sibling(const std::string& target, std::string& tmp);
// The temporary name beside the file base in folder (which ends with '/', or is empty):
// ".<base>.kivtmp-<host>~<pid namespace>-<pid>-<counter>".
std::string sibling_name(const std::string& folder, const std::string& base, unsigned counter);
// Removes the temporary files of base in folder that were made on this machine, in this PID
// namespace, by a process that has ended (plain files of this user only).
void remove_stale_siblings(const std::string& folder, const std::string& base);
// Writes the bytes into a new file beside the file name of the folder and renames it over
// that file: a failed write leaves the old file whole. 0, or the error.
short replace_file(const char* name, short path, const char* bytes, size_t size);
// What replace_native does with a symbolic link at the target: write the file it leads to
// (a save through a link), or put the new file in the link's place (a write that must stay
// inside its folder).
enum class LinkTarget { follow, replace };
// Writes the bytes into a new sibling of the native path target and renames it over target:
// a failed write leaves the old file whole. 0, or the error.
short replace_native(const std::string& target, const char* bytes, size_t size,
                     LinkTarget links = LinkTarget::follow);
// A document being written into a fresh sibling of its destination (made with exclusive
// creation, so a link planted under the sibling's name is never followed), to be renamed
// over the destination when complete. A destination that is a symbolic link is replaced at
// the file the link leads to.
struct Replacement {
    std::string target;
    std::string temp;
    struct _filestruct* fh = nullptr;
};
// Opens the sibling for the file name in the folder path (resolved as path_createsysfile
// does); an existing destination without write permission is refused with
// FILEOPS_ERR_READONLY. 0 or the error.
short replacement_open(const char* name, short path, Replacement& r);
// With written, flushes and closes the sibling and renames it over the destination;
// otherwise, or when any of that fails, deletes the sibling and leaves the destination as it
// was. 0 or the error.
short replacement_close(Replacement& r, bool written);
// Whether the two native paths name the same folder, or one lies inside the other.
bool folders_nested(const std::string& a, const std::string& b);

}  // namespace kiv::files

// Creates the sub-folder name of parent, or gives the existing one; with overwrite an
// existing folder is deleted (its links dropped) and made anew. 0, -1 or the error.
short pathobject_createfolder(t_pathobject* parent, const char* name, t_pathobject* out, long overwrite);
// The temporary folder, prepared on the first call of the run. 0 or the error.
short pathobject_tempfolder(t_pathobject* out);
