// The rectbar's hit test, tracking of the hovered segment, clicks and its caption.
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "rectbar/rectbar.h"

namespace kiv::controls::rectbar {
namespace {

void hide_caption(t_rectbar* x)
{
    if (x->caption)
        object_method(x->caption, gensym("hide"));
}

// Shows "Set to Default Value" over the segment, a line along its side.
void show_caption(t_rectbar* x, object* view, long i)
{
    // Comes before the checks, so when a rectangle cannot be had no caption is left standing over
    // the previous segment.
    hide_caption(x);
    t_rect vr{}, br{};
    if (!x->caption || !view || patcherview_get_rect(view, &vr) != 0 ||
        jbox_get_rect_for_view(&x->b.b_ob, view, &br) != 0)
        return;
    // Segment limits are relative to the box, so the origins of view and box are added: 100 + 20 +
    // 30 gives 150 for a left edge of 30.
    const t_rect at{vr.x + br.x + x->left[i], vr.y + br.y, x->right[i] - x->left[i], br.height};
    object_method(x->caption, gensym("show"), view, &at, str_tr("Set to Default Value"), nullptr, nullptr, 0L, 1L);
}

// Makes the segment under the point the hovered one; false when it already was.
bool track(t_rectbar* x, object* view, t_pt pt, symbol* notification)
{
    const long i = rectbar_hit(x, pt.x, pt.y);
    if (i == x->mouseover)
        return false;
    // Set before the notification, so a listener that reads "mouseover" gets the new segment.
    x->mouseover = i;
    if (notification)
        object_notify(x, notification, view);
    jbox_redraw(&x->b);
    if (x->showcaption && i != -1 && x->states[i] != 0)
        show_caption(x, view, i);
    else
        hide_caption(x);
    return true;
}

}  // namespace

long rectbar_hit(const t_rectbar* x, double px, double py)
{
    // Both edges are excluded. With expand on, a point below normalheight hits only the segment
    // already hovered: at normalheight 5 and y = 8 the grown segment keeps the mouse, and its
    // neighbours cannot take it.
    for (long i = 0; i < x->count; ++i)
        if (x->left[i] < px && px < x->right[i] && (!x->expand || py <= double(x->normalheight) || i == x->mouseover))
            return i;
    return -1;
}

void rectbar_mousedown(t_rectbar* x, object* view, t_pt pt, long)
{
    hide_caption(x);
    if (!track(x, view, pt, gensym("rectbar_track")))
        jbox_redraw(&x->b);
}

void rectbar_mouseup(t_rectbar* x, object* view, t_pt pt, long)
{
    track(x, view, pt, nullptr);
    const long i = x->mouseover;
    if (i >= 0 && i < x->count) {
        // Sent before the toggle, so listeners still see the old state; "rectbar_modified" follows
        // with the new one in place.
        object_notify(x, gensym("rectbar_click"), view);
        if (x->toggle) {
            // A state of 3 becomes 0, and the next click makes it 1, not 3 again.
            x->states[i] = x->states[i] == 0 ? 1 : 0;
            object_notify(x, gensym("rectbar_modified"), x->names[i]);
        }
    }
    jbox_redraw(&x->b);
}

void rectbar_mousemove(t_rectbar* x, object* view, t_pt pt, long)
{
    track(x, view, pt, gensym("rectbar_track"));
}

void rectbar_mouseleave(t_rectbar* x, object* view, t_pt, long)
{
    if (x->mouseover == -1)
        return;
    x->mouseover = -1;
    object_notify(x, gensym("rectbar_track"), view);
    hide_caption(x);
    jbox_redraw(&x->b);
}

}  // namespace kiv::controls::rectbar
