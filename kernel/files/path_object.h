// Path objects: the record behind a path id (a folder reference, its native path and the
// key that makes comparisons cheap), and the folder references they hold.
#pragma once

#include <sys/stat.h>

#include "kiv/path.h"
#include "kiv/types.h"

struct t_pathobject {
    // The folder's path id once the table knows it, else 0.
    short id;
    t_fsref ref;
    // The folder's native path ('/a/b'); empty until first needed.
    char name[MAX_PATH_CHARS];
    // The native path lower-cased and reversed, interned; null until the name is known.
    symbol* key;
};

namespace kiv::files {

// Fills ref for the item at the native path, links followed; the item must exist.
bool fsref_make(const char* native, t_fsref* ref);
// Fills ref's device, inode and birth time from the item at path (a link itself unless follow);
// the path is left as it is.
bool fsref_identify(const char* path, bool follow, t_fsref* ref);
// Fills ref's device, inode and birth time from what statx() read of an item.
void fsref_from_statx(const struct statx& sx, t_fsref* ref);
// Whether both references name the same item.
bool fsref_same(const t_fsref& a, const t_fsref& b);
// Brings the reference's path up to date when its item was renamed within its folder;
// false when the item is not found there.
bool fsref_relocate(t_fsref& ref);
// Whether the reference names a folder.
bool fsref_isfolder(const t_fsref& ref);
// Whether the name can stand for one item of a folder: not empty, not "." or "..", no "/".
bool is_item_name(const char* name);
// The native path of the item name inside the folder.
bool item_path(const t_pathobject& folder, const char* name, char* out);

}  // namespace kiv::files

// The key of a native path.
symbol* pathobject_revlowerhash(const char* name);
// Fills the name and key from the reference when the name is empty.
void pathobject_fillname(t_pathobject* obj);
// Whether the two records name the same folder; may refresh their names and keys.
bool pathobject_equal(t_pathobject* a, t_pathobject* b);
// A record for the folder that the path name names (in any form); 0 or -1.
short pathobject_fromstring(t_pathobject* obj, const char* name);
// The record of the named sub-folder of obj's folder (no id, name or key); 0 or -1.
short pathobject_subfolder(const t_pathobject* obj, const char* name, t_pathobject* out);
// The absolute name (default style) of the item in the folder, or of the folder itself for
// an empty name; with existing set the item must exist. 0 or -1.
short pathobject_topotentialname(t_pathobject* obj, const char* filename, char* out, short existing);
