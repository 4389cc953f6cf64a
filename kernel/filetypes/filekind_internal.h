// The tables of file kinds: kind name to kind, and "suff_<suffix>/type_<type>" key to kind.
#pragma once

#include "kiv/filekind.h"
#include "kiv/hashtab.h"

namespace kiv::files {

// Both tables, made on first use; null after filekind_shutdown until used again.
t_hashtab* kind_table();
t_hashtab* kind_type_map();
// The kind of that name, or null.
t_filekind* find_kind(symbol* name);
// The type map key of a suffix and type name.
symbol* kind_key(const char* suffix, const char* type);
// The path id of the folder of that name found by the folder lookup; 0 when none.
short kind_folder_lookup(symbol* foldername);

}  // namespace kiv::files
