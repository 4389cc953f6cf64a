#include "gestures/nudge_guides.h"

namespace kiv::patcherview {

void show_nudge_guides(PatcherComponent& pc)
{
    (void)pc;
}

}  // namespace kiv::patcherview
