// Pieces of the file lookup shared by its entry points.
#pragma once

#include <vector>

#include "kiv/fileformat.h"
#include "kiv/pathlist.h"

namespace kiv::files {

// The paths of a list, in order (taken under the path lists lock).
std::vector<short> pathlist_paths(const t_pathlink* list);
// Each folder with path_findfile (links resolved); then, with a type list, the names with
// the listed types' suffixes. 0 with the outputs set, or -1.
short search_paths(const std::vector<short>& paths, char* name, short* outpath, t_fourcc* outtype,
                   const t_fourcc* types, short count);
// The suffix substitution over the folders (or, with collectives set, over the open
// collectives): the first candidate found replaces the name. 0 or -1.
short search_with_suffixes(const std::vector<short>& paths, bool collectives, char* name, short* outpath,
                           t_fourcc* outtype, const t_fourcc* types, short count, short* lowpriority);
// A name with a separator, or starting with ":", "./" or ".\\".
bool looks_like_pathname(const char* name);
// The core lookup.
short locate_core(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types, short count, long flags);

}  // namespace kiv::files
