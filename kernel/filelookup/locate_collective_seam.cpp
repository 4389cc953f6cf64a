/*
 * Sends the file lookup's two collective searches through a replaceable record of function
 * pointers. The default record asks the collective layer on the main thread only; on other threads
 * it answers 1, a miss. A null function in an installed record counts as a miss too.
 */
#include "filelookup/locate_collective_seam.h"

#include <atomic>

#include "kiv/collective.h"
#include "kiv/systhread.h"

namespace kiv::files {
namespace {

// The open collectives are kept by the main thread without a lock: other threads do not
// read them.
short open_collectives_search(char* name, short volume, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                              short count, short* lowpriority)
{
    if (!systhread_ismainthread())
        return 1;
    return xpcoll_filesearch(name, volume, outpath, outtype, types, count, lowpriority) == 0 ? 0 : 1;
}

short loading_collective_search(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types, short count)
{
    if (!systhread_ismainthread())
        return 1;
    return event_locatefile_collectiveload(name, outpath, outtype, types, count) == 0 ? 0 : 1;
}

const CollectiveSeam s_open_collectives{open_collectives_search, loading_collective_search};
// Holds a pointer, not a copy. The release store in set_collective_seam pairs with the acquire
// load in collective_seam, so a reader sees the fields as they were filled before installation.
std::atomic<const CollectiveSeam*> s_seam{&s_open_collectives};

}  // namespace

void set_collective_seam(const CollectiveSeam* seam)
{
    s_seam.store(seam ? seam : &s_open_collectives, std::memory_order_release);
}

const CollectiveSeam& collective_seam()
{
    return *s_seam.load(std::memory_order_acquire);
}

short collective_filesearch(char* name, short volume, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                            short count, short* lowpriority)
{
    // Cleared before the call, so the caller gets no stale flag when the function is null or
    // leaves it alone on a miss.
    if (lowpriority)
        *lowpriority = 0;
    auto fn = collective_seam().filesearch;
    return fn ? fn(name, volume, outpath, outtype, types, count, lowpriority) : 1;
}

short collective_loading_search(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types, short count)
{
    auto fn = collective_seam().loading_search;
    return fn ? fn(name, outpath, outtype, types, count) : 1;
}

}  // namespace kiv::files
