// A box that follows the one patcher view it is visible in: attached to that view for its
// notifications, and to no other.
#pragma once

#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace kiv::controls {

// The box becomes visible in the view: it leaves the view it followed and follows this one.
inline void box_follow_visible_view(void* box, object*& visible, object* view)
{
    if (visible == view)
        return;
    if (visible)
        object_detach_byptr(box, visible);
    visible = view;
    if (view)
        object_attach_byptr_register(box, view, gensym("nobox"));
}

// The box is no longer visible in the view; nothing when it followed another.
inline void box_unfollow_view(void* box, object*& visible, object* view)
{
    if (!view || view != visible)
        return;
    object_detach_byptr(box, view);
    visible = nullptr;
}

}  // namespace kiv::controls
