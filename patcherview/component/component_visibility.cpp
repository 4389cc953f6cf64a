// The visibility update: the view's lock and presentation state applied to the content.
#include "kiv/fades.h"
#include "boxview/box_component.h"
#include "component/mapping_overlay.h"
#include "component/patcher_component.h"
#include "cords/patchline_component.h"
#include "overlays/cord_deleter.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jaccess.h"
#include "kiv/qelem.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// A box view shown or hidden, placed, told the lock state and let take clicks as the view's
// state asks, fading over `fade` milliseconds when it was painted before.
void apply_lock_and_presentation(BoxComponent& b, t_patcherview* view, bool locked, int fade)
{
    object* box = b.getObject();
    const bool visible = !jbox_hiddenforview(reinterpret_cast<t_jbox*>(box), reinterpret_cast<object*>(view));
    const auto bounds = b.getComponentBounds();
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (fade != 0 && b.wasPainted()) {
        if (visible)
            b.setVisible(true);
        b.setSize(bounds.getWidth(), bounds.getHeight());
        kiv::toolkit::animate(b, bounds, visible ? 1.0f : 0.0f, fade, !visible, 1.0, 1.0);
        if (!visible)
            b.setVisible(false);
    } else {
        animator.cancelAnimation(&b, false);
        b.setAlpha(visible ? 1.0f : 0.0f);
        b.setBounds(bounds);
        b.setVisible(visible);
    }
    b.repaint();
    b.notify_locked(locked);
    const bool intercept = !(locked && jbox_get_ignoreclick(box));
    b.setInterceptsMouseClicks(intercept, intercept);
}

// A cord view faded in or out over `fade` milliseconds when it was painted before, else shown or
// hidden at once; a shown cord takes its present bounds first. One already out of sight is not faded
// out (the fade would draw it).
void apply_cord_visibility(ZoomableComponent& c, bool visible, int fade)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (visible)
        c.updateComponentBounds();
    if (fade != 0 && c.wasPainted() && (visible || c.isVisible())) {
        if (visible)
            c.setVisible(true);
        kiv::toolkit::animate(c, c.getBounds(), visible ? 1.0f : 0.0f, fade, !visible, 1.0, 1.0);
        if (!visible)
            c.setVisible(false);
    } else {
        animator.cancelAnimation(&c, false);
        c.setAlpha(visible ? 1.0f : 0.0f);
        c.setVisible(visible);
    }
}

}  // namespace

int PatcherComponent::fadeTime(bool animate) const
{
    if (!isShowing())
        return 0;
    if (!animate)
        return s_boxfadetime;
    const int t = static_cast<int>(patcher->boxanimatetime);
    return juce::ModifierKeys::currentModifiers.isShiftDown() ? 7 * t : t;
}

void PatcherComponent::endSizingAndMoving()
{
    inspectorButton.reset();
    if (sizingBoxesActive) {
        notifyListeners(&PatcherComponentListener::sizeBoxEnd);
        sizingBoxesActive = false;
        sizingMode = 9;
        for (auto* child : hideWhenDraggingLayer->getChildren())
            child->setVisible(true);
    }
    if (movingBoxesActive)
        movingBoxesActive = false;
    contentComponent->setMouseCursor(juce::MouseCursor::NormalCursor);
}

void PatcherComponent::updateVisibilityOfContent(bool animate)
{
    const int fade = fadeTime(animate);
    if (animate)
        zoomController->animationTime = fade;
    viewport->repaint();
    const bool locked = patcherView && patcherView->locked;
    const bool presentation = patcherView && patcherView->presentation;
    // The cord delete button lives only in a locked view out of presentation.
    if (!locked || presentation)
        hide_cord_deleter(*this);

    if (auto* top = getTopLevelComponent(); top && contentComponent->isShowing()) {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused && (focused == top || top->isParentOf(focused)))
            contentComponent->grabKeyboardFocus();
    }

    for (auto& owned : boxComponents)
        apply_lock_and_presentation(*owned, patcherView, locked, fade);
    // Cord views, their fades and the selection update come with those views.
    updateSelectionForView();
    if (animate)
        zoomController->animationTime = 0;

    if (locked)
        cordsLayer->toBehind(boxesLayer.get());
    else
        cordsLayer->toBehind(toolsLayer.get());
    cordsLayer->setVisible(true);
    patchingToolsLayer->setVisible(!presentation);
    // Presentation shows no cords; a locked view hides the hidden ones.
    for (auto& owned : lineComponents)
        if (auto* cord = dynamic_cast<PatchlineComponent*>(owned.get()))
            apply_cord_visibility(*cord, !presentation && !(locked && jpatchline_get_hidden(cord->getObject())), fade);

    const bool bgClickable = locked || !jpatcher_get_bglocked(reinterpret_cast<object*>(patcher));
    backgroundBoxesLayer->setInterceptsMouseClicks(false, bgClickable);

    if (locked || presentation)
        endSizingAndMoving();

    if (ParameterMappingOverlay* overlay = mapping_overlay(*viewport))
        overlay->updateVisibility(patcherView && patcherView->ismappingenabled);
    boundsNeedRefit = true;
    // The kept span of the boxes stays: it follows the view's lock and presentation itself.
    if (updateBoundsQelem)
        sysqelem_set(updateBoundsQelem);
    contentComponent->repaint();
}

}  // namespace kiv::patcherview
