// Cord hover in editing views.
#include "probes/cord_hover.h"

#include "component/patcher_component.h"
#include "cords/patchline_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/sysmem.h"

namespace kiv::patcherview {

PatchlineComponent* PatchlinePatcherComponentListener::getHoveredLine() const
{
    return dynamic_cast<PatchlineComponent*>(hoveredLine.getComponent());
}

// Ignores its argument and takes the cord and segment from the owner's nearComponent and
// nearIndex, which must be current when this is called.
void PatchlinePatcherComponentListener::mouseEnterLine(Component*)
{
    // The old cord is released first, so at most one cord looks hovered and the cursor starts from
    // normal.
    handleMouseExitLine();
    auto* view = dynamic_cast<PatchlineComponent*>(owner->nearComponent.getComponent());
    hoveredLine = view;
    if (!view)
        return;
    view->setMouseIsOver(true);
    const long s = owner->nearIndex;
    const t_atom_long m = jpatchline_get_nummidpoints(view->getObject());
    // Segment s runs from midpoint s - 1 to midpoint s, which leaves out the two end segments.
    // With three midpoints, segments 1 and 2 pass.
    if (s <= 0 || s >= m)
        return;
    t_atom_long ac = 0;
    atom* av = nullptr;
    // Midpoints are x, y pairs, so segment 1 reads atoms 0 to 3 and needs at least four.
    if (object_attr_getvalueof(view->getObject(), gensym("midpoints"), &ac, &av) == 0 && ac >= 2 * (s + 1)) {
        const double px = atom_getfloat(av + 2 * (s - 1)), py = atom_getfloat(av + 2 * (s - 1) + 1);
        const double qx = atom_getfloat(av + 2 * s), qy = atom_getfloat(av + 2 * s + 1);
        using C = juce::MouseCursor;
        // Equal x means a vertical segment, which is dragged sideways; equal y means a horizontal
        // one, dragged up or down.
        owner->getCanvas().setMouseCursor(px == qx   ? C::LeftRightResizeCursor
                                          : py == qy ? C::UpDownResizeCursor
                                                     : C::UpDownLeftRightResizeCursor);
    }
    sysmem_freeptr(av);
}

void PatchlinePatcherComponentListener::mouseExitLine(Component*)
{
    if (hoveredLine)
        handleMouseExitLine();
}

void PatchlinePatcherComponentListener::freeingLine(Component*, Component* cordView)
{
    if (cordView == hoveredLine.getComponent())
        handleMouseExitLine();
}

void PatchlinePatcherComponentListener::handleMouseExitLine()
{
    // The cursor is reset just when a cord was hovered, so entering a box or inlet leaves a cursor
    // set elsewhere alone.
    if (auto* view = getHoveredLine()) {
        view->setMouseIsOver(false);
        hoveredLine = nullptr;
        owner->getCanvas().setMouseCursor(juce::MouseCursor::NormalCursor);
    }
    stopTimer();
}

}  // namespace kiv::patcherview
