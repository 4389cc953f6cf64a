/*
 * Drops an alignment guide at once, first starting a fade if it is showing and the time is
 * positive.
 */
#include "kiv/fades.h"
#include "gestures/snap_guides.h"

namespace kiv::patcherview {

void fade_out_and_delete(std::unique_ptr<AlignmentGuideComponent>& guide, int milliseconds)
{
    if (!guide)
        return;
    if (guide->isShowing() && milliseconds > 0)
        kiv::toolkit::fade_out(*guide, milliseconds);
    guide.reset();
}

}  // namespace kiv::patcherview
