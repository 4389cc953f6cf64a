// Shared by the view sources.
#pragma once

#include "kiv/jviews.h"

namespace kiv::patcher {

// Selection tinges between the views of one patcher: sent from the view to the others that
// are unlocked and show the other mode; kept ones are faded later.
void tinge_other_views(t_jpatcher* p, object* from, bool keep);
void fade_kept_tinges();

}  // namespace kiv::patcher
