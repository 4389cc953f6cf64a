/*
 * Resizes the window so the content keeps its size when toolbars or the drawer come and go.
 * updateWindowBounds() computes the frame bounds wanted, fits them to the usable area, then
 * animates the top-level window, or just the content when the drawer must take its room from
 * inside (growInside_). Meanwhile animatingWindow_ or animatingContent_ tells layout() which part
 * gives way. The animator's change message leads to animationFinished(), which clears this state
 * and lays out at rest. Opening or closing the drawer first completes any animation still running.
 */
#include "frame/patcher_frame_component.h"

#include <algorithm>

#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/symbol.h"
#include "window/frame_bounds.h"
#include "window/kiv_top_level_window.h"

namespace kiv::app {

void PatcherFrameComponent::animateTo(juce::Component& c, juce::Rectangle<int> target, int milliseconds,
                                      double startSpeed, double endSpeed)
{
    // No animator message follows this direct move, so updateWindowBounds() calls
    // animationFinished() itself in that case.
    if (s_noAnimation) {
        c.setBounds(target);
        return;
    }
    juce::Desktop::getInstance().getAnimator().animateComponent(&c, target, 1.0f, milliseconds, false, startSpeed,
                                                                endSpeed);
}

juce::Rectangle<int> PatcherFrameComponent::getUsableArea() const
{
    if (!s_usableAreaOverride.isEmpty())
        return s_usableAreaOverride;
    auto area = getParentMonitorArea();
    // Taking the native border off the monitor area leaves the part the frame itself may fill.
    if (auto* peer = getPeer())
        if (auto frame = peer->getFrameSizeIfPresent())
            area = frame->subtractedFrom(area);
    return area;
}

void PatcherFrameComponent::updateWindowBounds()
{
    auto* C = getContent();
    if (!C)
        return;
    const int W = getWidth();
    const int screenX = getScreenX();
    juce::Rectangle<int> A = getUsableArea();
    const bool drawerIsSource = drawer_ && animationSource_ == drawer_.get();
    // For the drawer, the area begins at the frame's left edge, so the window can grow only to the
    // right: an area from 0 to 1440 with the frame at 200 leaves 1240.
    if (drawerIsSource)
        A = A.withLeft(screenX).withWidth(std::max(0, A.getRight() - screenX));

    animatingContent_ = false;
    int drawerWidth = drawer_ ? drawer_->rememberedWidth : 0;
    if (isFullScreen()) {
        growInside_ = true;
    } else if (drawerOpen_ && drawerIsSource) {
        // The drawer keeps a gap of 10 to the area's edge. With 300 remembered, room of 310 fits
        // it whole, 295 cuts it to 285 and also remembers that, and 289 makes it grow inside the
        // frame.
        const int room = A.getRight() - (screenX + W);
        if (drawerWidth > room - 10) {
            if (room >= 290) {
                drawerWidth = drawer_->rememberedWidth = room - 10;
                drawer_->setSize(drawerWidth, drawer_->getHeight());
            }
            else
                growInside_ = true;
        }
    }

    // Taken before anything moves, since layout() holds the content at this place while the window
    // animates.
    savedContentScreenBounds_ = C->getScreenBounds();
    // The drawer starts from nothing, and layout() widens it as the content shrinks.
    if (growInside_ && drawerOpen_ && drawer_)
        drawer_->setSize(0, drawer_->getHeight());

    // The frame bounds that keep the content's size with the toolbars and the drawer as they
    // will be once the change is done.
    auto terms = frame_terms(*this);
    if (drawerOpen_ && drawer_ && !kiosk_) {
        // A drawer that grows inside adds nothing to the window, so it must not enter the wanted
        // bounds.
        terms.drawer = growInside_ ? 0 : drawerWidth;
        terms.divider = growInside_ ? 0 : (divider_ ? divider_->getWidth() : 0);
    }
    terms.left = countedToolbarSize(PatcherToolbarComponent::left);
    terms.right = countedToolbarSize(PatcherToolbarComponent::right);
    terms.top = countedToolbarSize(PatcherToolbarComponent::top);
    terms.bottom = countedToolbarSize(PatcherToolbarComponent::bottom);
    auto N = app::getBoundsForPatcherComponentBounds(savedContentScreenBounds_, terms);
    if (N.getWidth() > A.getWidth()) {
        if (drawerIsSource)
            growInside_ = true;
        N.setWidth(A.getWidth());
    }
    if (N.getHeight() > A.getHeight())
        N.setHeight(A.getHeight());
    // Pushes the bounds back into the area. The size was already cut to fit, so aligning the right
    // or bottom edge cannot push the left or top edge out again. The saved content bounds take the
    // same shift, or layout() would hold the content where it was before the push.
    const auto before = N.getPosition();
    N.setX(std::max(N.getX(), A.getX()));
    N.setY(std::max(N.getY(), A.getY()));
    if (N.getRight() > A.getRight())
        N.setX(A.getRight() - N.getWidth());
    if (N.getBottom() > A.getBottom())
        N.setY(A.getBottom() - N.getHeight());
    savedContentScreenBounds_ += N.getPosition() - before;

    if (growInside_) {
        auto target = C->getBounds();
        const int divider = divider_ ? divider_->getWidth() : 0;
        // With content of 900, a drawer of 300 and a divider of 3, opening shrinks the content to
        // 597; closing adds the divider and drawer widths back.
        if (drawerOpen_)
            target.setWidth(std::max(0, target.getWidth() - drawerWidth - divider));
        else
            target.setWidth(target.getWidth() + divider + (drawer_ ? drawer_->getWidth() : 0));
        // Must be set before the content moves, because each change of its size calls layout(),
        // which reads this flag.
        animatingContent_ = true;
        animateTo(*C, target, windowAnimationTime, 1.0, 1.0);
        if (s_noAnimation)
            animationFinished();
        return;
    }

    auto* top = getTopLevelComponent();
    if (!top || top == this) {
        // A frame without a window of its own lays itself out in its new size.
        setSize(N.getWidth(), N.getHeight());
        animationSource_ = nullptr;
        allToolbarsChanged_ = false;
        layout(0);
        return;
    }
    animatingWindow_ = true;
    auto target = N;
    // The window is what gets animated, so the frame's bounds are first turned into the window's.
    if (auto* window = dynamic_cast<KivTopLevelWindow*>(top))
        target = window->getBoundsForContentComponentBounds(N);
    animateTo(*top, target, windowAnimationTime, 1.0, 1.0);
    if (s_noAnimation)
        animationFinished();
}

void PatcherFrameComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (!animatingWindow_ && !animatingContent_)
        return;
    // The animator serves the whole desktop, so a message may concern some other component. The
    // change is over only when neither the window nor the canvas is still moving.
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (animator.isAnimating(getTopLevelComponent()) || animator.isAnimating(patcherComponent()))
        return;
    animationFinished();
}

void PatcherFrameComponent::animationFinished()
{
    animatingWindow_ = false;
    animatingContent_ = false;
    allToolbarsChanged_ = false;
    animationSource_ = nullptr;
    // A closing drawer stays visible until now so that it can be seen going away.
    if (!drawerOpen_) {
        if (divider_)
            divider_->setVisible(false);
        if (drawer_)
            drawer_->setVisible(false);
    }
    layout(0);
    auto* pc = dynamic_cast<patcherview::PatcherComponent*>(patcherComponent());
    auto* viewport = pc ? pc->getViewport() : nullptr;
    if (!viewport)
        return;
    if (!drawerOpen_) {
        // Goes back to the view position from before the drawer opened, but only if the view has
        // not been scrolled since.
        if (viewport->getViewPosition() == scrolledViewPosition_) {
            viewport->setViewPosition(savedViewPosition_);
            pc->doUpdateBounds(false);
        }
    } else if (growInside_) {
        // The position is saved before scrolling to the selection and noted again after it;
        // closing the drawer compares against the second and restores the first.
        savedViewPosition_ = viewport->getViewPosition();
        pc->scrollSelectedObjectsIntoView(false);
        scrolledViewPosition_ = viewport->getViewPosition();
    }
}

void PatcherFrameComponent::cancelCurrentWindowAnimation()
{
    juce::Component* animated = nullptr;
    if (animatingWindow_)
        animated = getTopLevelComponent();
    else if (animatingContent_)
        animated = patcherComponent();
    if (!animated)
        return;
    // Jumps the component to its final bounds, then runs the finishing step right away, so the
    // caller starts from a settled state instead of waiting for the animator's message.
    juce::Desktop::getInstance().getAnimator().cancelAnimation(animated, true);
    changeListenerCallback(nullptr);
}

void PatcherFrameComponent::openDrawer(juce::Component* content)
{
    // The drawer and divider are made on the first opening and then kept. A controller width of 0
    // or less leaves the default of 300.
    if (!drawer_) {
        drawer_ = std::make_unique<DrawerComponent>();
        addChildComponent(*drawer_);
        // The drawer opens at the controller's width (the view's own, else the shared one).
        if (object* controller = view_ ? static_cast<object*>(object_attr_getobj(view_, gensym("drawercontroller"))) : nullptr)
            if (const t_atom_long w = object_attr_getlong(controller, gensym("drawerwidth")); w > 0)
                drawer_->rememberedWidth = static_cast<int>(w);
        divider_ = std::make_unique<DividerComponent>(drawer_.get(), this);
        divider_->setSize(3, getHeight());
        addChildComponent(*divider_);
    }
    cancelCurrentWindowAnimation();
    drawer_->setContent(content);
    layout(0);
    // An open drawer just swaps its content; the window stays as it is.
    if (drawerOpen_)
        return;
    drawerOpen_ = true;
    growInside_ = false;
    divider_->setVisible(!kiosk_);
    drawer_->setVisible(!kiosk_);
    // Has to be set before updateWindowBounds(), which treats the drawer differently from a
    // toolbar change.
    animationSource_ = drawer_.get();
    drawer_->setSize(drawer_->rememberedWidth, getHeight());
    updateWindowBounds();
}

void PatcherFrameComponent::closeDrawer()
{
    if (!drawerOpen_)
        return;
    cancelCurrentWindowAnimation();
    drawerOpen_ = false;
    // growInside_ is left alone, so a drawer that took its room from the content gives it back
    // there, unless a resize has cleared the flag since.
    animationSource_ = drawer_.get();
    updateWindowBounds();
}

int PatcherFrameComponent::getDrawerWidth() const
{
    return drawerOpen_ && drawer_ ? drawer_->getWidth() : 0;
}

}  // namespace kiv::app
