// The view's overlay services: tinges that point at boxes, the palette target and the colours
// of the freeze screen.
#include <vector>

#include "component/patcher_component.h"
#include "gestures/move_geometry.h"
#include "kiv/atom.h"
#include "kiv/jtree.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "overlays/overlays.h"
#include "view/patcherview_internal.h"
#include "view/view_methods.h"

namespace kiv::patcherview {
namespace {

// The box of this patcher an atom names: the box itself, or the box of an object ("#B").
t_jbox* box_named(t_jpatcher* p, const atom* a)
{
    // A direct hit wins; the detour through "#B" is only for atoms that hold some other object.
    if (t_jbox* b = jpatcher_boxfromatom(p, a))
        return b;
    void* o = atom_gettype(a) == atomtype_object ? atom_getobj(a) : nullptr;
    void* held = nullptr;
    // A held pointer that is still null counts as no box, even if the lookup itself reports
    // success.
    if (!o || object_isnogood(o) || object_obex_lookup(o, gensym("#B"), &held) != 0 || !held)
        return nullptr;
    atom box;
    // The object found under "#B" goes through the same lookup as a directly named box, so p
    // decides in both cases whether it is one of its boxes.
    atom_setobj(&box, held);
    return jpatcher_boxfromatom(p, &box);
}

}  // namespace

// Gives the new tinge as an untyped pointer, or null when there is nothing to point at. Atoms that
// name no box are skipped. actions, if given, must hold at least count atoms, because it is read
// with the same index as boxes.
void* view_tinge(View* x, t_atom_long count, atom* boxes, atom* actions, t_atom_long scroll, t_atom_long animate,
                 t_atom_long keep)
{
    PatcherComponent* pc = x ? x->component : nullptr;
    if (!pc || !boxes || count <= 0)
        return nullptr;
    std::vector<object*> shown;
    for (t_atom_long i = 0; i < count; ++i) {
        auto* box = reinterpret_cast<object*>(box_named(pc->getPatcher(), boxes + i));
        if (!box)
            continue;
        // The box may deal with the action itself by setting handled; it then gets no tinge. The
        // initial 0 makes a box that leaves the value alone count as unhandled.
        t_atom_long handled = 0;
        object_method(box, gensym("tingeaction"), actions ? actions + i : nullptr, &handled);
        if (!handled)
            shown.push_back(box);
    }
    if (shown.empty())
        return nullptr;
    const juce::Rectangle<double> span = boxes_span(*pc, shown);
    // Written as a negated test so that a NaN width or height is turned away too, along with an
    // empty span.
    if (!(span.getWidth() > 0 && span.getHeight() > 0))
        return nullptr;
    const t_rect r{span.getX(), span.getY(), span.getWidth(), span.getHeight()};
    return tinge(*pc, r, false, scroll != 0, animate != 0, keep != 0);
}

void view_fadetinge(View* x, void* tingeComponent, t_atom_long time)
{
    // The cast from void* checks nothing, so the caller must pass a TingeComponent.
    if (x && x->component)
        fade_tinge_and_delete(*x->component, static_cast<TingeComponent*>(tingeComponent), static_cast<long>(time));
}

void view_showtarget(View* x, t_atom_long on, t_atom_long px, t_atom_long py)
{
    if (!x || !x->component)
        return;
    if (on)
        show_target(*x->component, static_cast<int>(px), static_cast<int>(py));
    else
        hide_target(*x->component);
}

void view_colorschanged(View* x, object*)
{
    if (!x || !x->component)
        return;
    recolour_freeze_screen(*x->component);
    // JUCE passes this change on to the child components too, so one call reaches all that lies on
    // the canvas.
    x->component->sendLookAndFeelChange();
}

}  // namespace kiv::patcherview
