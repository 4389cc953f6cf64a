// The contained views of a box: made per outer view, following its zoom and presentation,
// scrolled by a Command-Shift drag, and freed when the outer view gives them up.
#include <algorithm>
#include <cmath>
#include <string>

#include "assist/clue_text.h"
#include "component/patcher_component.h"
#include "containedview/jboxview_internal.h"
#include "kiv/attr.h"
#include "kiv/jbridges.h"
#include "kiv/registry.h"
#include "kiv/text.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "kiv/viewanswers.h"

namespace kiv::patcherview {
namespace {

// Modifier bits; jboxview_mousedown masks with both, so a scroll needs Command and Shift together,
// that is 1 | 2 = 3.
constexpr t_atom_long kCommand = 1;
constexpr t_atom_long kShift = 2;
constexpr long kCursorArrow = 1;
constexpr long kCursorDragHand = 7;

// Scans the pairs of outer and inner view in order. A null record or a null list gives null, so
// callers may pass the result of record_of unchecked.
object* lookup(t_jboxview* r, object* outer)
{
    if (!r || !r->views)
        return nullptr;
    for (auto& [o, inner] : *r->views)
        if (o == outer)
            return inner;
    return nullptr;
}

// Passes the addresses of the record's two offset values, not copies. The offset belongs to the
// record, so all contained views of one box scroll together.
void send_offset(t_jboxview* r, object* inner)
{
    object_method(inner, gensym("updateoffset"), &r->offset[0], &r->offset[1]);
}

// Tells the first object inside the box which presentation state the outer view has, and for which
// contained view. An object without the method is skipped. The flag itself travels in the pointer
// argument; it is not an address.
void tell_presentation(t_jboxview* r, object* outer, object* inner)
{
    object* o = r->box->b_firstin;
    symbol* s = gensym("notify_presentation");
    if (o && zgetfn(o, s))
        object_method(o, s, reinterpret_cast<void*>(object_attr_getlong(outer, gensym("presentation"))), inner);
}

}  // namespace

// Receives the messages of the outer views that jboxview_internal_newpatcherview attached to. A
// sender with no contained view in the list is ignored.
t_kiv_err jboxview_notify(t_jboxview* x, symbol*, symbol* msg, void* sender, void* data)
{
    auto* outer = static_cast<object*>(sender);
    object* inner = lookup(x, outer);
    if (!inner)
        return 0;
    if (msg == gensym("free")) {
        // The outer view goes without having given up its contained view.
        std::erase_if(*x->views, [outer](const auto& e) { return e.first == outer; });
        // The pair has left the list by now, so no lookup can return the inner view while it is
        // being freed.
        object_free(inner);
        return 0;
    }
    if (msg != gensym("attr_modified") || !data)
        return 0;
    auto* name = static_cast<symbol*>(object_method(data, gensym("getname")));
    if (name == gensym("zoomfactor")) {
        object_attr_setfloat(inner, gensym("zoomfactor"), object_attr_getfloat(outer, gensym("zoomfactor")));
        // The offset goes to every contained view, not only to the one whose zoom changed.
        for (auto& [o, view] : *x->views)
            send_offset(x, view);
    } else if (name == gensym("presentation")) {
        tell_presentation(x, outer, inner);
    }
    return 0;
}

}  // namespace kiv::patcherview

using namespace kiv::patcherview;

extern "C" {

object* jboxview_find_containedview(t_jbox* box, object* outerView)
{
    return lookup(record_of(box), outerView);
}

// Makes the contained view for one outer view, or refreshes the one already there. A repeated call
// skips creation and attachment but applies the lock, scroll, zoom, offset and presentation
// settings again, so an outer view never gets two entries.
void jboxview_internal_newpatcherview(t_jbox* box, object* outerView)
{
    t_jboxview* r = record_of(box);
    if (!r || !outerView || !jboxview_display_containingview(box))
        return;
    object* inner = lookup(r, outerView);
    if (!inner) {
        // The object inside the box is asked for a view first. The box itself is asked only when
        // that object is absent or lacks the method.
        object* o = box->b_firstin;
        if (o && zgetfn(o, gensym("getboxview")))
            inner = static_cast<object*>(object_method(o, gensym("getboxview")));
        else if (zgetfn(reinterpret_cast<object*>(box), gensym("getboxview")))
            inner = static_cast<object*>(object_method(box, gensym("getboxview")));
        if (!inner) {
            // With no view to show, the box may still correct its width. Nothing is attached or
            // stored, so a later call tries again from the start.
            if (zgetfn(reinterpret_cast<object*>(box), gensym("bfixwidth")))
                object_method_typed(box, gensym("bfixwidth"), 0, nullptr, nullptr);
            return;
        }
        // The attachment brings the outer view's zoom, presentation and free messages to
        // jboxview_notify. jboxview_freepatcherview undoes it.
        object_attach_byptr_register(r, outerView, gensym("nobox"));
        r->views->emplace_back(outerView, inner);
    }
    // From here on the steps run for new and existing views alike. The settings are in place
    // before "vis" is sent.
    object_attr_setlong(inner, gensym("locked"), 1);
    object_attr_setchar(inner, gensym("enablehscroll"), r->enableHScroll);
    object_attr_setchar(inner, gensym("enablevscroll"), r->enableVScroll);
    object_attr_setfloat(inner, gensym("zoomfactor"), object_attr_getfloat(outerView, gensym("zoomfactor")));
    if (void* component = patcher_component_of(inner))
        object_method(outerView, gensym("setcontainedcomponentnotransform"), box, component);
    send_offset(r, inner);
    tell_presentation(r, outerView, inner);
    object_method(inner, gensym("vis"));
    if (object_attr_getobj(inner, gensym("patcher")) && r->viewVisibility)
        jboxview_updatescrollbars(box);
}

// Takes one contained view apart while its outer view lives on. The entry is erased and the
// attachment dropped before the inner view is freed, so no message from the outer view can reach
// it through the list.
void jboxview_freepatcherview(t_jbox* box, object* outerView)
{
    t_jboxview* r = record_of(box);
    object* inner = lookup(r, outerView);
    if (!inner)
        return;
    if (object* holder = patcherview_get_holder(inner))
        object_method(holder, gensym("release"));
    std::erase_if(*r->views, [outerView](const auto& e) { return e.first == outerView; });
    object_detach_byptr(r, outerView);
    // The outer box view keeps only a weak reference to the contained component.
    object_method(outerView, gensym("forgetcontainedcomponent"), box);
    object_free(inner);
}

void jboxview_mousedown(t_jbox* box, object* outerView, t_pt pt, t_atom_long modifiers)
{
    t_jboxview* r = record_of(box);
    // Other modifier bits are masked off: 3 and 7 both pass, while 1 or 2 alone fails. The lookup
    // also rejects a null record, which makes the later uses of r valid.
    if (!lookup(r, outerView) || (modifiers & (kCommand | kShift)) != (kCommand | kShift))
        return;
    // In a locked outer view the drag works only if the box allows it through lockedDragScroll.
    if (object_attr_getlong(outerView, gensym("locked")) && !r->lockedDragScroll)
        return;
    r->lastMouse[0] = pt.x, r->lastMouse[1] = pt.y;
    r->dragging = 1;
    jmouse_setcursor(outerView, reinterpret_cast<object*>(box), kCursorDragHand);
}

// Adds the mouse movement since the last event to the offset. Without a drag begun by
// jboxview_mousedown it does nothing.
void jboxview_mousedrag(t_jbox* box, object*, t_pt pt, t_atom_long)
{
    t_jboxview* r = record_of(box);
    if (!r || !r->dragging)
        return;
    // For example, an offset of 10 with the last mouse position at 50 and the new one at 58 gives
    // 18.
    const double offset[2] = {r->offset[0] + pt.x - r->lastMouse[0], r->offset[1] + pt.y - r->lastMouse[1]};
    // The new offset goes through the attribute instead of straight into the record. The clue text
    // below then reads the record, so it shows the values held after the setter ran, cut to whole
    // numbers.
    object_attr_setdouble_array(box, gensym("offset"), 2, offset);
    char text[128];
    snprintf_zero(text, sizeof text, str_tr("X Offset %ld, Y Offset %ld"), static_cast<long>(r->offset[0]),
                  static_cast<long>(r->offset[1]));
    jclue_writetext(false, str_tr("Move bpatcher Contents"), text);
    // Moving the reference point makes the next event add only its own step; otherwise earlier
    // movement would be counted again.
    r->lastMouse[0] = pt.x, r->lastMouse[1] = pt.y;
}

void jboxview_mouseup(t_jbox* box, object* outerView, t_pt, t_atom_long)
{
    t_jboxview* r = record_of(box);
    // Without a drag in progress the cursor is left alone.
    if (!r || !r->dragging)
        return;
    jmouse_setcursor(outerView, reinterpret_cast<object*>(box), kCursorArrow);
    r->dragging = 0;
}

}
