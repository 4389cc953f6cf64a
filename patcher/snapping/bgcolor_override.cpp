// The background colour of a patcher shown inside its box, by the box's background mode.
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jsnapping.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace {

// Adjusts a patcher's background colour in place when its box displays it, by the box's background
// mode. The colour is left as it was unless the box can show the patcher and its view is visible.
enum BackgroundMode { kTransparent = 0, kPatcherColour = 1, kOverride = 2 };

}  // namespace

t_kiv_err jpatcher_bgcolor_override(t_jpatcher* p, t_jrgba* colour)
{
    if (!p || !colour)
        return -1;
    object* box = jpatcher_get_box(reinterpret_cast<object*>(p));
    if (!box || !object_method(box, gensym("can_display_containingview")) ||
        !object_attr_getlong(box, gensym("viewvisibility")))
        return 0;
    switch (object_attr_getlong(box, gensym("bgmode"))) {
    case kPatcherColour: break;
    case kOverride: {
        t_jrgba c{};
        if (object_attr_getcolor(box, gensym("bgcolor"), &c) == 0)
            *colour = c;
        break;
    }
    // Other modes clear the alpha and keep red, green and blue.
    default: colour->alpha = 0; break;
    }
    return 0;
}
