/*
 * Supplies the arithmetic and the controller calls that box gestures share. The numeric part
 * rounds coordinates, joins box rectangles into one span and restores an aspect ratio, all without
 * changing the patcher. The transaction and recording calls look up the patcher's controller
 * afresh each time, keep no pointer between calls, and do nothing when there is no patcher or
 * controller. Calls that pass doubles go through a typed function pointer, while the others use
 * object_method.
 */
#include "gestures/move_geometry.h"

#include <cmath>
#include <cstdio>

#include "classes/method_call.h"
#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jelementtexts.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {
namespace {

object* controller_of(const PatcherComponent& pc)
{
    t_jpatcher* p = pc.getPatcher();
    return p ? jpatcher_get_controller(reinterpret_cast<object*>(p)) : nullptr;
}

// The controller's function for a selector, for calls whose arguments are not all words.
template <typename F>
F controller_function(object* controller, const char* selector)
{
    if (!controller)
        return nullptr;
    method m = object_method_direct_getmethod(controller, gensym(selector));
    // A nullfn result counts as no method, so callers have a single null test before they call.
    if (!m || m == kiv::objects::as_method(&nullfn))
        return nullptr;
    return kiv::objects::method_as<F>(m);
}

}  // namespace

symbol* gesture_rect_attr(const PatcherComponent& pc)
{
    return gensym(pc.getPresentation() ? "presentation_rect" : "patching_rect");
}

double round_half_away_from_zero(double v)
{
    // Negative values are mirrored so that halves leave zero on both sides: 2.5 gives 3 and -2.5
    // gives -3, where floor(v + 0.5) alone would give -2.
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

double pixel_align(const PatcherComponent& pc, double v)
{
    const double zoom = const_cast<PatcherComponent&>(pc).getZoomFactor();
    // A zoom of zero would divide by zero, and a value that is not finite has no pixel to land on,
    // so both skip this step.
    if (zoom > 0 && std::isfinite(v))
        v = to_pixel(v * zoom) / zoom;
    // This rounding comes last so that the result is a whole unit even when the pixel step left a
    // fraction, as with 10.5, which becomes 11.
    if (t_jpatcher* p = pc.getPatcher(); p && object_attr_getlong(p, gensym("integercoordinates")))
        v = round_half_away_from_zero(v);
    return v;
}

juce::Rectangle<double> boxes_span(const PatcherComponent& pc, const std::vector<object*>& boxes)
{
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The rectangle each box has in the view, whose mode is asked once for all of them.
    auto* view = reinterpret_cast<object*>(pc.getPatcherView());
    symbol* const which = gensym(view && object_attr_getchar(view, gensym("presentation")) ? "presentation_rect"
                                                                                           : "patching_rect");
    for (object* box : boxes) {
        t_rect r{};
        if (jbox_get_rect_for_sym(box, which, &r) != 0)
            continue;
        // The first readable box seeds the edges; starting from the zeros would stretch the span
        // to the origin. Boxes at (10, 10) sized 20 by 20 and at (50, 40) sized 10 by 10 span from
        // (10, 10) to (60, 50), so 50 by 40.
        if (!any) {
            x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
            any = true;
            continue;
        }
        x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
        x1 = std::max(x1, r.x + r.width), y1 = std::max(y1, r.y + r.height);
    }
    return any ? juce::Rectangle<double>(x0, y0, x1 - x0, y1 - y0) : juce::Rectangle<double>();
}

std::vector<atom> box_atoms(const std::vector<object*>& boxes)
{
    std::vector<atom> atoms(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
        atom_setobj(&atoms[i], boxes[i]);
    return atoms;
}

bool mapping_enabled(const PatcherComponent& pc)
{
    t_patcherview* view = pc.getPatcherView();
    return view && object_attr_getlong(view, gensym("ismappingenabled")) != 0;
}

double start_property(const juce::Component* c, const juce::Identifier& id, double fallback)
{
    // A missing property reads as a void var, which tells it apart from a stored 0; the 0 is
    // returned as it is.
    const juce::var v = c ? c->getProperties()[id] : juce::var();
    return v.isVoid() ? fallback : static_cast<double>(v);
}

void set_drag_layer_children_visible(PatcherComponent& pc, bool visible)
{
    juce::Component* layer = pc.getHideWhenDraggingLayer();
    if (!layer)
        return;
    for (juce::Component* child : layer->getChildren())
        if (visible || !child->isMouseButtonDown())
            child->setVisible(visible);
}

// Modes run clockwise from the top-left corner, so even modes are corners and move two edges,
// while odd ones are sides and move one: 2 moves top and right, 3 only right.
bool mode_moves_left(long mode) { return mode == 0 || mode == 6 || mode == 7; }
bool mode_moves_top(long mode) { return mode == 0 || mode == 1 || mode == 2; }
bool mode_moves_right(long mode) { return mode == 2 || mode == 3 || mode == 4; }
bool mode_moves_bottom(long mode) { return mode == 4 || mode == 5 || mode == 6; }

void constrain_aspect_ratio(long mode, double& left, double& top, double& right, double& bottom, const t_rect& s)
{
    const double sx = s.x, sy = s.y, sw = s.width, sh = s.height;
    switch (mode) {
    case 3:
    case 7:
        if (sw != 0) {
            // A side handle fixes the width, and the height follows, growing equally above and
            // below the start rectangle. From (0, 0) sized 100 by 50 with right pulled to 140,
            // half is (70 - 50) / 2 = 10, so top is -10 and bottom is 60.
            const double half = ((right - left) * sh / sw - sh) / 2;
            top = sy - half;
            bottom = sy + sh + half;
        }
        return;
    case 1:
    case 5:
        if (sh != 0) {
            const double half = ((bottom - top) * sw / sh - sw) / 2;
            left = sx - half;
            right = sx + sw + half;
        }
        return;
    default:
        break;
    }
    if (mode > 6 || mode % 2 != 0 || sw == 0 || sh == 0)
        return;
    // For a corner, the axis that has scaled more keeps its dragged edge and the other is
    // recomputed from the opposite edge, so the corner facing the handle stays put. The four tests
    // below are the same comparison of width and height scale, cross-multiplied to avoid dividing.
    const double xFromHeight = sw * (bottom - top) / sh;
    const double yFromWidth = sh * (right - left) / sw;
    switch (mode) {
    case 0:
        // Start (0, 0) sized 100 by 50, left and top both dragged to -20: 20 * 50 - 20 * 100 is
        // negative, so height leads. It is now 70, the width becomes 140 and left becomes -40.
        if ((sx - left) * sh + (top - sy) * sw < 0)
            left = right - xFromHeight;
        else
            top = bottom - yFromWidth;
        break;
    case 2:
        if ((sx - right) * -sh + (top - (sy + sh)) * sw < 0)
            right = left + xFromHeight;
        else
            top = bottom - yFromWidth;
        break;
    case 4:
        if ((sx - right) * sh + (bottom - sy) * sw > 0)
            right = left + xFromHeight;
        else
            bottom = top + yFromWidth;
        break;
    case 6:
        if ((sx - left) * -sh + (bottom - (sy + sh)) * sw > 0)
            left = right - xFromHeight;
        else
            bottom = top + yFromWidth;
        break;
    default:
        break;
    }
}

void gesture_begin_transaction(const PatcherComponent& pc, const std::string& name)
{
    if (object* c = controller_of(pc))
        object_method(c, gensym("begintransaction"), name.c_str());
}

void gesture_begin_transaction_localized(const PatcherComponent& pc, const char* key)
{
    if (object* c = controller_of(pc))
        object_method(c, gensym("begintransaction_localized"), gensym(key));
}

void gesture_end_transaction(const PatcherComponent& pc, bool cancel)
{
    object* c = controller_of(pc);
    if (!c)
        return;
    if (cancel)
        object_method(c, gensym("canceltransaction"), reinterpret_cast<void*>(1));
    else
        object_method(c, gensym("endtransaction"));
}

void gesture_record_box(const PatcherComponent& pc, object* box, symbol* which, t_rect start, double startFontSize)
{
    using Fn = t_kiv_err (*)(object*, object*, symbol*, t_rect*, double);
    object* c = controller_of(pc);
    // The font size is a double, hence the typed pointer. start is this call's own copy, so its
    // address is valid only until the call returns.
    if (auto fn = controller_function<Fn>(c, "finishmoveorsizebox"))
        fn(c, box, which, &start, startFontSize);
}

void gesture_move_line(const PatcherComponent& pc, object* line, bool firstStep, double dx, double dy)
{
    using Fn = t_kiv_err (*)(object*, t_atom_long, t_atom_long, atom*, double, double);
    object* c = controller_of(pc);
    atom a;
    atom_setobj(&a, line);
    // The method takes a count and an atom array; one line is passed as a count of 1 and the
    // address of a single atom.
    if (auto fn = controller_function<Fn>(c, "movelines"))
        fn(c, firstStep ? 1 : 0, 1, &a, dx, dy);
}

std::string move_transaction_name(const char* action, size_t count)
{
    const char* noun = count == 1 ? "box" : "boxes";
    localize_lookupstring(gensym("things"), gensym(noun), &noun);
    const juce::String verb = juce::translate(action);
    char text[256];
    // verb is a named string because toRawUTF8 points into it. A result longer than 255 bytes is
    // cut off.
    std::snprintf(text, sizeof text, "%s %s", verb.toRawUTF8(), noun);
    return text;
}

}  // namespace kiv::patcherview
