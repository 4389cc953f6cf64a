#include "gestures/snap_guides.h"

namespace kiv::patcherview {

void fade_out_and_delete(std::unique_ptr<AlignmentGuideComponent>& guide, int milliseconds)
{
    if (!guide)
        return;
    if (guide->isShowing() && milliseconds > 0)
        juce::Desktop::getInstance().getAnimator().fadeOut(guide.get(), milliseconds);
    guide.reset();
}

}  // namespace kiv::patcherview
