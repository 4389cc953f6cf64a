// The locked patcher of a popover panel and the popup-holder view that shows it beside its owner.
#pragma once

#include "kiv/dictionary.h"
#include "kiv/jrgba.h"
#include "kiv/types.h"

namespace kiv::controls {

// A locked patcher titled "Palette", without scroll bars, presentation or toolbar, at the rectangle
// in the colour; null when it cannot be made.
object* popover_patcher_new(const t_rect& r, const t_jrgba& bg);
// The patcher's view in a popup holder with the settings, following the owner view; the settings
// stay the caller's.
object* popover_view_new(object* patcher, object* ownerview, t_dictionary* settings);

}  // namespace kiv::controls
