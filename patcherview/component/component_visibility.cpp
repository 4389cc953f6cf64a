// The visibility update: the view's lock and presentation state applied to the content.
#include "component/patcher_component.h"
#include "kiv/jaccess.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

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

    if (auto* top = getTopLevelComponent(); top && contentComponent->isShowing()) {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused && (focused == top || top->isParentOf(focused)))
            contentComponent->grabKeyboardFocus();
    }

    // Box and cord views, their fades and the selection update come with those views.
    updateSelectionForView();
    if (animate)
        zoomController->animationTime = 0;

    if (locked)
        cordsLayer->toBehind(boxesLayer.get());
    else
        cordsLayer->toBehind(toolsLayer.get());
    cordsLayer->setVisible(true);
    patchingToolsLayer->setVisible(!presentation);

    const bool bgClickable = locked || !jpatcher_get_bglocked(reinterpret_cast<object*>(patcher));
    backgroundBoxesLayer->setInterceptsMouseClicks(false, bgClickable);

    if (locked || presentation)
        endSizingAndMoving();

    viewport->getMappingOverlay().setVisible(patcherView && patcherView->ismappingenabled);
    boundsNeedRefit = true;
    queueBoundsUpdate();
    contentComponent->repaint();
}

}  // namespace kiv::patcherview
