/*
 * Passes two collective searches on to functions installed at run time, found through an atomic
 * pointer to a record, and answers 1 when the function is not there.
 */
#include "files/locate_collective_seam.h"

#include <atomic>

namespace kiv::files {
namespace {

const CollectiveSeam s_none;
std::atomic<const CollectiveSeam*> s_seam{&s_none};

}  // namespace

void set_collective_seam(const CollectiveSeam* seam)
{
    // Release pairs with the acquire in collective_seam, so a reader of the new pointer also sees
    // the record as filled beforehand.
    s_seam.store(seam ? seam : &s_none, std::memory_order_release);
}

const CollectiveSeam& collective_seam()
{
    return *s_seam.load(std::memory_order_acquire);
}

short collective_filesearch(char* name, short volume, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                            short count, short* lowpriority)
{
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
