// The file format registry inside the file layer: its rows and their lookups, the sniffers,
// and the small name helpers the registry files share.
#pragma once

#include <string>
#include <vector>

#include "kiv/fileformat.h"

namespace kiv::files {

// Whether the registry exists (fileformat_init ran and fileformat_shutdown did not).
bool registry_exists();
// A copy of the rows in registration order (empty without a registry).
std::vector<t_fileformat_row*> registry_rows();
// The first row whose suffix equals text without regard to ASCII case, or null. Rows live
// until shutdown.
t_fileformat_row* registry_find_suffix(const char* text);
// A copy of the rows of a type in registration order (empty when the type has none).
std::vector<t_fileformat_row*> registry_rows_of_type(t_fourcc type);
// A row's fields that a later addition may change, read safely on any thread.
short row_ambiguous(const t_fileformat_row* row);
symbol* row_description(const t_fileformat_row* row);
// Up to max suffix symbols of the type's rows, in order.
std::vector<symbol*> registry_suffixes_of_type(t_fourcc type, size_t max = 64);

// The part of a name after its last slash: the item's own name when the name is a path, whose
// folders' dots make no suffix of it.
const char* own_name(const char* name);
// The name's suffix (last dot to end, at most 63 characters), or "" when it has no dot.
std::string name_suffix(const char* name);
// Equal without regard to ASCII case.
bool equal_nocase(const char* a, const char* b);
// The name's lowered suffix after the double-suffix rule ("" when it has none); sets *doubled
// when the rule applied.
std::string lookup_suffix(const char* name, bool* doubled = nullptr);

// Whether name in the folder path is a folder on disk.
bool is_folder(const char* name, short path);

}  // namespace kiv::files
