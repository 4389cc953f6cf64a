// The drawing context a patcher view paints a box with, and the box's size in that view.
#pragma once

#include "kiv/jaccess.h"
#include "kiv/jgraphics.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::controls {

struct BoxPaintContext {
    t_jgraphics* g = nullptr;
    double width = 0;
    double height = 0;
};

// False when the view has no context to give or the box no rectangle in it.
inline bool box_paint_context(object* box, object* view, BoxPaintContext& out)
{
    if (!view)
        return false;
    out.g = static_cast<t_jgraphics*>(object_method(view, gensym("getjgraphics")));
    t_rect r{};
    if (!out.g || jbox_get_rect_for_view(box, view, &r) != 0)
        return false;
    out.width = r.width;
    out.height = r.height;
    return true;
}

}  // namespace kiv::controls
