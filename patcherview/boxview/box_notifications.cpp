// The editor's side of the box notifications: making, placing, restacking, showing, repainting
// and deleting box views.
#include <algorithm>
#include <mutex>

#include "kiv/fades.h"
#include "boxview/box_component.h"
#include "boxview/view_holder_component.h"
#include "component/patcher_component.h"
#include "gestures/scale_frame.h"
#include "gestures/size_handle.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "overlays/overlays.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

bool hidden_in(object* box, t_patcherview* view)
{
    return jbox_hiddenforview(reinterpret_cast<t_jbox*>(box), reinterpret_cast<object*>(view)) != 0;
}

}  // namespace

// Looks the view up under the lock, but the lock is released on return, so the pointer is only
// borrowed: boxComponents owns the view, and boxnotify_free destroys it. Null for a null box or
// one with no view in the table.
juce::Component* PatcherComponent::getBoxComponent(object* box) const
{
    if (!box)
        return nullptr;
    const std::lock_guard<std::mutex> lock(componentTablesMutex);
    const auto found = boxComponentTable.find(box);
    return found == boxComponentTable.end() ? nullptr : found->second;
}

// Takes the box out of the lookup table; boxnotify_free itself only drops the owning pointer.
// Clearing boxMadeInOrder makes a view creation in progress fall back to the full stacking search
// in placeBoxView.
void PatcherComponent::notifyBoxComponentIsAboutToDie(BoxComponent* boxComponent, object* box)
{
    boxMadeInOrder = nullptr;
    // Runs before the lock is taken: std::mutex is not recursive, so a call to getBoxComponent
    // made while holding it would deadlock.
    free_box_sizing_components(*this, boxComponent);
    const std::lock_guard<std::mutex> lock(componentTablesMutex);
    boxComponentTable.erase(box);
}

// Makes views for a whole patcher, with a shortcut for stacking. If no views exist and boxes A, B,
// C are made in patcher order, each can simply go to the front, and the result matches the
// patcher. If a restack is heard while B is being made, boxMadeInOrder is cleared, inOrder turns
// false, and C is placed by searching for its next neighbour.
void PatcherComponent::boxnotify_newobjects(object* patcherObject)
{
    // Once out of order (boxMadeInOrder cleared), the rest go the general way.
    bool inOrder = boxComponents.empty();
    for (object* b = jpatcher_get_firstobject(patcherObject); b; b = jbox_get_nextobject(b)) {
        if (inOrder)
            boxMadeInOrder = b;
        boxnotify_newobject(b);
        inOrder = inOrder && boxMadeInOrder == b;
    }
    boxMadeInOrder = nullptr;
}

// Creates, registers and places one view; a null box or one that already has a view is ignored, so
// repeated notifications are harmless. The view enters the table only after its constructor
// returns, and registration must precede the notify calls below because they all find the view
// through getBoxComponent.
void PatcherComponent::boxnotify_newobject(object* box)
{
    if (!box || getBoxComponent(box))
        return;
    // A box created outside the in-order walk, for instance while another view is being made,
    // breaks the front-placement shortcut for the walk too.
    if (box != boxMadeInOrder)
        boxMadeInOrder = nullptr;
    static symbol* s_display = gensym("displaycontainingview");
    std::unique_ptr<BoxComponent> owned;
    if (zgetfn(box, s_display) && object_method(box, s_display))
        owned = std::make_unique<ViewHolderBoxComponent>(this, box);
    else
        owned = std::make_unique<BoxComponent>(this, box);
    BoxComponent* c = owned.get();
    {
        const std::lock_guard<std::mutex> lock(componentTablesMutex);
        boxComponentTable[box] = c;
    }
    boxComponents.push_back(std::move(owned));
    boxnotify_canhilite(box);
    // Any restack heard since this box's turn began (also from its view's constructor) clears it.
    placeBoxView(box, box == boxMadeInOrder);
    queueBoundsUpdate();
    if (patcherView && patcherView->locked)
        boxnotify_ignoreclick(box);
    boxnotify_hidden(box);
    boxnotify_presentation(box);
    c->updateComponentBounds();
    if (patcherView) {
        static symbol* const s_new = gensym("newpatcherview");
        static symbol* const s_internalnew = gensym("internalnewpatcherview");
        static symbol* const s_vis = gensym("patcherview_vis");
        // The internal message is sent only if the first one was not taken; patcherview_vis
        // follows in either case.
        if (!call_with_view(box, patcherView, s_new))
            call_with_view(box, patcherView, s_internalnew);
        call_with_view(box, patcherView, s_vis);
    }
    queueBoundsUpdate();
}

void PatcherComponent::boxnotify_zorder(object* box)
{
    // A restack or a change of layer: the views made so far may no longer be in the patcher's order.
    boxMadeInOrder = nullptr;
    placeBoxView(box, false);
}

// Puts the view in the foreground or background layer, behind the view of the next box in patcher
// order, or in front when there is no such view. It can make a view visible but does not hide one
// that should be hidden and stays in its layer; boxnotify_hidden does that.
void PatcherComponent::placeBoxView(object* box, bool madeInOrder)
{
    auto* c = as_box_component(getBoxComponent(box));
    if (!c)
        return;
    const bool hidden = hidden_in(box, patcherView);
    const bool background = jbox_get_background(box) != 0;

    // A box made in the patcher's order goes in front: no box after it has a view to stand behind.
    juce::Component* reference = nullptr;
    if (object* next = madeInOrder ? nullptr : jbox_get_nextobject(box)) {
        const bool nextBackground = jbox_get_background(next) != 0;
        if (background == nextBackground) {
            reference = getBoxComponent(next);
        } else if (!background) {
            // Boxes in the other layer cannot be stacked against, so background ones are skipped.
            // For a foreground box followed by background B and foreground C, the reference is C's
            // view.
            while (next && jbox_get_background(next))
                next = jbox_get_nextobject(next);
            reference = next ? getBoxComponent(next) : nullptr;
        }
    }
    juce::Component& layer = background ? *backgroundBoxesLayer : *boxesLayer;
    if (c->getParentComponent() != &layer) {
        // Hidden while it changes parent, so it does not appear in the new layer before its
        // stacking position is set; it is shown again at the end.
        c->setVisible(false);
        layer.addChildComponent(c);
        if (!layer.isVisible())
            selectedBoxes.deselect(c);
    }
    // The reference may still sit in the other layer if its own background change has not been
    // handled yet, and toBehind only makes sense between siblings.
    if (reference && reference->getParentComponent() == &layer)
        c->toBehind(reference);
    else
        c->toFront(false);
    if (!hidden)
        c->setVisible(true);
}

void PatcherComponent::boxnotify_hidden(object* box)
{
    if (auto* c = as_box_component(getBoxComponent(box))) {
        // A fade still running could go on changing the alpha or visibility after this call. It is
        // stopped without jumping to its end state, and the alpha is reset because the fade may
        // have left it partly transparent.
        juce::Desktop::getInstance().getAnimator().cancelAnimation(c, false);
        c->setAlpha(1.0f);
        c->setVisible(!hidden_in(box, patcherView));
    }
    queueBoundsUpdate();
}

// Detaches everything that refers to the view before destroying it: the inspector button, a press
// in progress, the current-use box and the selection. The scaling state is told first, whether or
// not the box has a view.
void PatcherComponent::boxnotify_free(object* box)
{
    scaling_forget(*this, box);
    auto* c = as_box_component(getBoxComponent(box));
    if (c) {
        c->boxBeingFreed = true;
        if (auto* button = dynamic_cast<InspectorButtonComponent*>(inspectorButton.get()); button && button->getBox() == c)
            inspectorButton.reset();
        if (mouseDownComponent.getComponent() == c) {
            // The press ends as a release where it began, from the pressing source.
            auto& desktop = juce::Desktop::getInstance();
            // The main mouse is the fallback if no source matches the type and index recorded at
            // the press.
            juce::MouseInputSource source = desktop.getMainMouseSource();
            for (int i = 0; i < desktop.getNumMouseSources(); ++i)
                if (auto* s = desktop.getMouseSource(i); s && static_cast<int>(s->getType()) == mouseSourceType &&
                                                         s->getIndex() == mouseSourceIndex)
                    source = *s;
            const auto now = juce::Time::getCurrentTime();
            const juce::Point<float> at = mouseDownPosition.toFloat();
            // Press and release share one position and time, with one click and no drag, so the
            // handler sees a release that never moved.
            const juce::MouseEvent up(source, at, mouseDownModifiers, juce::MouseInputSource::defaultPressure,
                                      juce::MouseInputSource::defaultOrientation,
                                      juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                      juce::MouseInputSource::defaultTiltY, &getCanvas(), c, now, at, now, 1, false);
            mouseUp(up, c);
            // If mouseUp left the press attached to this view, the press state is cleared by hand;
            // otherwise the editor would go on as if the button were still held.
            if (mouseDownComponent.getComponent() == c) {
                mouseDownComponent = nullptr;
                mouseIsDown = false;
                mouseSourceIndex = -1;
                endInteraction();
            }
        }
        if (currentUseBox.getComponent() == c)
            currentUseBox = nullptr;
        c->repaint();
        const bool restoring = neighbours().inside_workspace_restore && neighbours().inside_workspace_restore();
        // No fade during a workspace restore, with a zero fade time, or for a view that was never
        // painted and so has nothing to fade from.
        if (restoring || s_currentboxfadetime == 0 || !c->wasPainted())
            c->setVisible(false);
        else
            kiv::toolkit::fade_out(*c, s_currentboxfadetime);
        selectedBoxes.deselect(c);
        // This destroys the view, so c must not be used after it. The fade and the deselect both
        // need a live view and therefore come earlier.
        std::erase_if(boxComponents, [c](const std::unique_ptr<BoxComponent>& p) { return p.get() == c; });
    }
    queueBoundsUpdate();
}

void PatcherComponent::boxnotify_canhilite(object* box)
{
    if (auto* c = as_box_component(getBoxComponent(box)))
        c->notify_canhilite(patcherView && patcherView->locked);
}

// Acts only in a locked view; while unlocked, the attribute leaves mouse interception as it is.
// The same value goes to the children, so an ignored click also passes through them.
void PatcherComponent::boxnotify_ignoreclick(object* box)
{
    auto* c = as_box_component(getBoxComponent(box));
    if (!c || !patcherView || !patcherView->locked)
        return;
    const bool intercept = !jbox_get_ignoreclick(box);
    c->setInterceptsMouseClicks(intercept, intercept);
}

void PatcherComponent::boxnotify_presentation(object* box)
{
    // Done even without a view, since the cached extent covers the patcher's boxes and not just
    // this one.
    boxExtent.invalidate();
    if (auto* c = as_box_component(getBoxComponent(box))) {
        c->notify_presentation();
        if (!c->isVisible())
            selectedBoxes.deselect(c);
    }
}

void PatcherComponent::boxnotify_presentation_rect(object* box)
{
    if (auto* c = as_box_component(getBoxComponent(box)))
        c->notify_presentation_rect();
    queueBoundsUpdateAfterMove(box);
}

void PatcherComponent::boxnotify_redraw(object* box)
{
    if (auto* c = as_box_component(getBoxComponent(box))) {
        t_jboxdrawparams params{};
        jbox_getdrawparams(reinterpret_cast<t_jbox*>(box), reinterpret_cast<object*>(patcherView), &params);
        c->repaintCanvasInset(params.d_cornersize);
    }
}

void PatcherComponent::boxnotify_redrawcontents(object* box)
{
    boxnotify_redraw(box);
}

// A plain repaint is enough for new fill or border colours: paintBackground and paintFrameLayer
// compare them with the ones their layers were drawn with and redraw on a difference.
void PatcherComponent::boxnotify_color(object* box)
{
    if (auto* c = getBoxComponent(box))
        c->repaint();
}

void PatcherComponent::boxnotify_inletoutlet(object* box)
{
    if (auto* c = as_box_component(getBoxComponent(box)))
        c->invalidateFrame();
}

// Unlike boxnotify_inletoutlet, this also repaints, because paintRings draws the annotation marker
// directly and not into the frame layer.
void PatcherComponent::boxnotify_annotation(object* box)
{
    if (auto* c = as_box_component(getBoxComponent(box))) {
        c->invalidateFrame();
        c->repaint();
    }
}

void PatcherComponent::boxnotify_opaque(object* box)
{
    if (auto* c = getBoxComponent(box))
        c->setOpaque(object_attr_getlong(box, gensym("opaque")) != 0);
}

void PatcherComponent::boxnotify_useimagebuffer(object* box)
{
    if (auto* c = as_box_component(getBoxComponent(box)))
        c->setBufferedToImage(object_attr_getlong(box, gensym("useimagebuffer")) != 0);
}

}  // namespace kiv::patcherview
