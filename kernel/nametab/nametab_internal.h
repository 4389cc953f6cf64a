// Kernel-internal parts of the object name table.
#pragma once

#include <vector>

#include "files/fileref_internal.h"
#include "kiv/nametab.h"
#include "kiv/types.h"

namespace kiv::nametab {

using kiv::files::fourcc;

// The file name without the suffix of a class, patcher or text file, as a symbol.
symbol* strip_file_suffix(const char* filename);
// The object names of the table in the order first recorded.
std::vector<symbol*> object_names();
// Copies of the entries listed for the file (its name without suffix), in order.
std::vector<t_nametab_entry> entries_of(const char* filename);

// The tables that map a key to help categories.
enum HelpTable { kClassName, kText, kTag, kGeneralHelp, kHelpTableCount };
// Appends the category to the key's list in the table.
void helpcategory_add(HelpTable table, symbol* key, symbol* category);
// Appends the help file and its item name to the category's lists.
void categoryhelp_add(symbol* category, symbol* helpfile, symbol* item);

}  // namespace kiv::nametab
