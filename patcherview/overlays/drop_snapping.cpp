// Drops onto the canvas: the drag position snaps to boxes (with alignment guides) or to the
// grid, and the drop reaches the drag layer in canvas coordinates.
#include <cmath>

#include "component/patcher_component.h"
#include "kiv/jaccess.h"
#include "kiv/jdrag.h"
#include "kiv/jhittest.h"
#include "kiv/jsnapping.h"
#include "kiv/object.h"
#include "kiv/strutil.h"
#include "overlays/alignment_guide.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

constexpr double kSnapDistance = 3.0;

}  // namespace

object* PatcherComponent::getDragReceiver()
{
    return reinterpret_cast<object*>(patcher);
}

void* PatcherComponent::getDragReference()
{
    return patcherView;
}

// Both guides go together. Resetting an empty one does nothing, so this can run whether or not a
// snap was showing.
void PatcherComponent::deleteDropGuides()
{
    horizontalGuide.reset();
    verticalGuide.reset();
}

void PatcherComponent::itemDragExit(const SourceDetails& details)
{
    DragRecipient::itemDragExit(details);
    deleteDropGuides();
}

// The point is both input and output: it arrives in this component's coordinates and leaves
// snapped in the same coordinates. An early return leaves it as it came.
void PatcherComponent::itemSnapDragPosition(const SourceDetails& details, juce::Point<int>& point)
{
    t_jdrag* drag = getDrag(details.description.toString());
    // A colour drag is not placed at a position, so it neither snaps nor touches the guides.
    if (drag && jdrag_matchdragrole(drag, gensym("color"), 0))
        return;
    // Old guides are dropped before anything is decided, so a locked view, or a position that no
    // longer meets a box, shows none.
    deleteDropGuides();
    if (getLocked())
        return;
    const juce::Point<double> c = componentPositionToCanvas(this, point.x, point.y);
    double x = c.x, y = c.y;
    bool toGrid = false, toObjects = false;
    getEffectiveSnapSettings(toGrid, toObjects);
    auto* view = reinterpret_cast<object*>(patcherView);
    if (toObjects) {
        // One pass for each direction: left edges, then top edges. Both work on the same x and y,
        // so the second starts from whatever the first left there. Either may find a box without
        // the other.
        t_jbox* bx = jpatcher_snappointtoobject(patcher, view, &x, &y, 0, nullptr, kSnapDistance, 0, nullptr, SNAP_LEFT);
        t_jbox* by = jpatcher_snappointtoobject(patcher, view, &x, &y, 0, nullptr, kSnapDistance, 0, nullptr, SNAP_TOP);
        if (bx) {
            t_rect r{};
            jbox_get_rect_for_view(reinterpret_cast<object*>(bx), view, &r);
            // The guide joins the snapped point to the top of the box it met. A point at (100,
            // 250) and a box top at 40 give a line from (100, 40) to (100, 250); min and max order
            // the ends when the box lies below.
            verticalGuide = std::make_unique<AlignmentGuideComponent>(*this, x, std::min(y, r.y), x, std::max(y, r.y));
        }
        if (by) {
            t_rect r{};
            jbox_get_rect_for_view(reinterpret_cast<object*>(by), view, &r);
            horizontalGuide = std::make_unique<AlignmentGuideComponent>(*this, std::min(x, r.x), y, std::max(x, r.x), y);
        }
        // The grid is only a fallback: a match in one direction is enough to keep the other off
        // the grid.
        if (!bx && !by && toGrid)
            jpatcher_snappointtogrid(patcher, &x, &y);
    } else if (toGrid) {
        jpatcher_snappointtogrid(patcher, &x, &y);
    }
    // Goes back by way of the screen: a null source component makes getLocalPoint read its
    // argument as screen coordinates.
    point = getLocalPoint(nullptr, canvasToScreen(x, y));
}

void PatcherComponent::itemDropped(const SourceDetails& details)
{
    // The snap is run again on the release position, so the drop lands where the snapped drag
    // would be shown.
    juce::Point<int> point = details.localPosition - details.imageOffset;
    itemSnapDragPosition(details, point);
    const juce::Point<int> screen = localPointToGlobal(point);
    const juce::Point<double> c = componentPositionToCanvas(this, point.x, point.y);
    // The message takes untyped arguments, so the integers are widened to pointer size before they
    // are cast.
    if (t_jdrag* drag = getDrag(details.description.toString()))
        object_method(drag, gensym("setglobalcoords"), reinterpret_cast<void*>(static_cast<t_atom_long>(screen.x)),
                      reinterpret_cast<void*>(static_cast<t_atom_long>(screen.y)));
    // The cast cuts the fraction off towards zero, so 10.9 becomes 10.
    SourceDetails atCanvas(details.description, details.sourceComponent.get(),
                           {static_cast<int>(c.x), static_cast<int>(c.y)});
    // Kept in a local because the member cannot be read once this component is gone. The
    // controller knows the view only for the length of the drop.
    object* const ctrl = controller;
    if (ctrl)
        object_method(ctrl, gensym("setpatcherview"), patcherView);
    // A handler may close the window: this component, its view or the patcher (and with it
    // the controller) may be gone after the drop.
    const juce::Component::SafePointer<PatcherComponent> self(this);
    t_objectdeletionwatcher* patcherWatch = objectdeletionwatcher_new(patcher);
    // The drag keeps the screen point given above: no recipient re-derives it from the canvas
    // position.
    setRecipientComponent(nullptr);
    DragRecipient::itemDropped(atCanvas);
    // If no watcher could be made, the patcher counts as gone, so a controller that might be freed
    // is not called.
    const bool patcherGone = !patcherWatch || objectdeletionwatcher_wasobjectdeleted(patcherWatch);
    if (patcherWatch)
        object_free(patcherWatch);
    // This depends on the patcher and not on this component: when only the window closed, the
    // controller still has to let go of the view.
    if (ctrl && !patcherGone)
        object_method(ctrl, gensym("setpatcherview"), nullptr);
    if (!self)
        return;
    // Members may be touched again only after the check above; this undoes the null set before the
    // drop.
    setRecipientComponent(this);
    deleteDropGuides();
}

void PatcherComponent::filesDropped(const juce::StringArray& files, int x, int y)
{
    const juce::Point<double> c = componentPositionToCanvas(this, x, y);
    // Rounds to the nearest whole number where itemDropped truncates; under the default rounding
    // mode halves go to the even one, so 10.5 gives 10 and 11.5 gives 12.
    DragRecipient::filesDropped(files, static_cast<int>(std::nearbyint(c.x)), static_cast<int>(std::nearbyint(c.y)));
}

}  // namespace kiv::patcherview
