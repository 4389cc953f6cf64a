// How the file lookup reaches the open collectives: by default the collective layer's own
// search (xpcoll_filesearch, event_locatefile_collectiveload); tests may install others.
// With no collective open nothing is found there.
//
// Contract, for both functions: name is a MAX_FILENAME_CHARS buffer; types/count a type list
// (count 0 takes any type). On a hit they return 0 and fill *outpath (the collective's
// volume, a positive path id) and *outtype; filesearch also sets *lowpriority to 1 when the
// entry is marked low-priority, else 0. On a miss they return non-zero and leave the name as
// given. They may be called on any thread with the path lists lock held, so they must not
// call back into the file lookup.
#pragma once

#include "kiv/fileformat.h"

namespace kiv::files {

struct CollectiveSeam {
    // Looks the name up in the collective of the volume, or with volume 0 in each open
    // collective in the order they were opened.
    short (*filesearch)(char* name, short volume, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                        short count, short* lowpriority) = nullptr;
    // While a patcher is loaded from a collective: that collective.
    short (*loading_search)(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                            short count) = nullptr;
};

// Installs the functions (null: the open collectives); the caller keeps the record alive.
void set_collective_seam(const CollectiveSeam* seam);
const CollectiveSeam& collective_seam();

// The collective search through the installed functions.
short collective_filesearch(char* name, short volume, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                            short count, short* lowpriority);
short collective_loading_search(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                                short count);

}  // namespace kiv::files
