// Finding the item the file-information calls name by a path id and a name.
#pragma once

#include "files/path_object.h"
#include "kiv/fileinfo.h"
#include "kiv/fileref.h"

namespace kiv::files {

// The folder of the item and its name in it ("" for the folder itself, when a path name
// names a folder). Path 0 or the default path with a name holding a separator take the name
// as a path name; a collective volume or an unknown id gives false.
bool item_folder(const char* name, short path, t_pathobject* folder, char* last);
// The item's reference, links followed. 0, or -1 when it cannot be found.
short item_fileref(const char* name, short path, t_fileref* ref);

}  // namespace kiv::files

// Fills info for name in the folder (links followed); with a type list (count not 0) the
// type is one of the list or 0. 0, or -1 when the item is missing.
short pathobject_getfileinfo(t_pathobject* folder, const char* name, t_fileinfo* info, const t_fourcc* types,
                             short count, short sniff);
