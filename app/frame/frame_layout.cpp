/*
 * Works out where the content, toolbars, bars, divider and drawer go inside the frame. layout()
 * first counts which toolbars and bars take room, then picks the content rectangle in one of three
 * ways: window being animated, content being animated or sized with Command, or at rest. The
 * divider and drawer follow from that rectangle, then placeToolbars() and the bar containers'
 * positioners. The counted sizes are the shared basis, so the content and the outline from
 * getBoundsForPatcherAndVisibleBars() agree.
 */
#include "frame/patcher_frame_component.h"

#include <algorithm>

namespace kiv::app {
namespace {

// True for the kiosk component itself and for its descendants at any depth. When s_kioskTest is
// set, it answers instead of the desktop.
bool kiosk_contains(juce::Component* c)
{
    if (PatcherFrameComponent::s_kioskTest)
        return PatcherFrameComponent::s_kioskTest(c);
    auto* k = juce::Desktop::getInstance().getKioskModeComponent();
    return k && (k == c || k->isParentOf(c));
}

}  // namespace

bool PatcherFrameComponent::insideKiosk(juce::Component* c)
{
    return c && kiosk_contains(c);
}

// Tells whether a toolbar takes room from the content or merely floats over it. Mode 1 counts a
// visible toolbar, mode 2 only a pinned one. During a window animation the toolbar that caused it,
// or each visible one if they all changed, counts whatever the mode.
bool PatcherFrameComponent::toolbarCounts(PatcherToolbarComponent& t)
{
    if (!t.isVisible())
        return false;
    if (animatingWindow_ && (allToolbarsChanged_ || animationSource_ == &t))
        return true;
    return toolbarMode_ == 1 || (toolbarMode_ == 2 && t.pinned);
}

int PatcherFrameComponent::countedToolbarSize(int position)
{
    auto& t = *toolbars_[position];
    return toolbarCounts(t) ? t.getThickness() : 0;
}

bool PatcherFrameComponent::topBarsOverlaid()
{
    return toolbarMode_ != 0 && !toolbars_[PatcherToolbarComponent::top]->pinned;
}

int PatcherFrameComponent::countedContainerHeight(int container)
{
    // Containers 0 and 1 take no room while they float with an unpinned top toolbar; container 2
    // is exempt and counts whenever it is shown.
    if (container != 2 && topBarsOverlaid())
        return 0;
    return getShownBarHeight(container);
}

void PatcherFrameComponent::layout(int drawerWidth)
{
    // Positioners and the canvas report moves back to the frame.
    if (insideLayout_)
        return;
    // The setter puts the flag back on leaving, so nested calls return at once and the next
    // separate call runs.
    const juce::ScopedValueSetter<bool> guard(insideLayout_, true);
    using P = PatcherToolbarComponent;
    const int W = getWidth(), H = getHeight();
    int T = countedToolbarSize(P::top), B = countedToolbarSize(P::bottom);
    int L = countedToolbarSize(P::left), R = countedToolbarSize(P::right);
    const int bars = countedContainerHeight(0) + countedContainerHeight(1) + countedContainerHeight(2);
    int d = divider_ ? divider_->getWidth() : 0;
    int Dw = 0;
    if (drawer_) {
        // Zero keeps the drawer's present width, so a caller that wants it almost closed has to
        // pass at least 1.
        if (drawerWidth != 0)
            drawer_->setSize(drawerWidth, drawer_->getHeight());
        Dw = drawer_->getWidth();
    }
    juce::Component* C = getContent();
    focusContainer_->setBounds(getLocalBounds());

    const bool inKiosk = kiosk_contains(this);
    if (inKiosk != kiosk_) {
        kiosk_ = inKiosk;
        if (divider_)
            divider_->setVisible(!kiosk_ && drawerOpen_);
        if (drawer_)
            drawer_->setVisible(!kiosk_ && drawerOpen_);
    }
    // Kiosk mode clears only this local copy. drawerOpen_ stays set, so the drawer returns when
    // the frame leaves the kiosk.
    bool drawerOpen = drawerOpen_;
    if (kiosk_) {
        T = B = L = R = 0;
        drawerOpen = false;
    }
    if (!drawerOpen) {
        d = 0;
        Dw = 0;
    }
    // Resizing by hand with Command gives the change to the drawer. Only our own border reports
    // that the user sizes the window.
    bool commandSizing = false;
    if (getPeer() && drawerOpen && userSizing)
        commandSizing = juce::ModifierKeys::getCurrentModifiersRealtime().isCommandDown();

    juce::Rectangle<int> content;
    int cw = 0, ch = 0;
    int contentX = L;
    if (animatingWindow_ && C) {
        // The window changes around the content here, so the content keeps its size and the
        // margins absorb the difference.
        cw = C->getWidth();
        ch = C->getHeight();
        if (drawerOpen) {
            // With W 900, a drawer of 300, a divider of 3, R 0 and content of 560, the content
            // starts at 900 - 300 - 3 - 0 - 560 = 37, which is the part of the left toolbar's room
            // that has opened so far.
            if (animationSource_ == toolbars_[P::left].get())
                contentX = W - Dw - d - R - cw;
            else if (animationSource_ == toolbars_[P::right].get())
                R = W - Dw - d - L - cw;
            else if (allToolbarsChanged_)
                L = R = static_cast<int>((W - Dw - d - cw) * 0.5), contentX = L;
        }
        content = {contentX, T + bars, cw, ch};
    } else if ((animatingContent_ || commandSizing) && C) {
        cw = C->getWidth();
        // The content's width is given and the drawer takes the rest: W 1000, no side toolbars, a
        // divider of 3 and content of 600 leave it 397.
        Dw = W - L - R - d - cw;
        // Command sizing may not squeeze the drawer to 49 or less; from there the content gives
        // way. With W 640, content 600 and divider 3 the drawer would get 37, so a drawer of 60
        // stays at 60 and the content drops to 577.
        if (commandSizing && !animatingContent_ && drawer_ && Dw <= 49 && Dw < drawer_->getWidth()) {
            Dw = drawer_->getWidth();
            cw = W - L - R - Dw - d;
        }
        ch = H - T - bars - B;
        content = {L, T + bars, cw, ch};
    } else {
        cw = W - L - R - (drawerOpen ? Dw + d : 0);
        ch = H - T - bars - B;
        content = {L, T + bars, cw, ch};
    }
    // Only the bounds are held at zero or more; cw keeps its computed value for placing the
    // divider and drawer below.
    if (C)
        C->setBounds(content.withWidth(std::max(0, cw)).withHeight(std::max(0, ch)));

    // Holds the content still on screen while the window's origin moves. If the content is now at
    // x 130 and was saved at 100, the container goes to -30 and widens by 30, so its right edge
    // stays put. This relies on the container having been reset to the local bounds above, or the
    // shifts would add up.
    if (animatingWindow_ && animationSource_ != drawer_.get() && C && C->isShowing()
        && !savedContentScreenBounds_.isEmpty()) {
        const auto s = C->getScreenPosition();
        const auto p = savedContentScreenBounds_.getPosition();
        const auto fc = focusContainer_->getBounds();
        focusContainer_->setBounds(p.x - s.x, p.y - s.y, fc.getWidth() + s.x - p.x, fc.getHeight() + s.y - p.y);
    }

    if (divider_ && drawerOpen)
        divider_->setBounds(L + R + cw, 0, d, H);
    if (drawer_ && drawerOpen) {
        drawer_->setBounds(L + R + cw + d, 0, Dw, H);
        // The width the user reaches this way is also the one the drawer opens with next time.
        if (commandSizing)
            drawer_->rememberedWidth = Dw;
    }
    placeToolbars(C ? C->getBounds() : content, L, R, cw);
    // The positioners read the toolbars' bounds, so the toolbars must be placed first. The
    // containers go in index order because each one hangs below the one before it.
    for (auto& c : containers_)
        c->updatePositioners();
}

void PatcherFrameComponent::placeToolbars(juce::Rectangle<int> P, int L, int R, int cw)
{
    using TB = PatcherToolbarComponent;
    const auto fc = focusContainer_->getBounds();
    const bool fromLeftOrDrawer =
        animationSource_ == toolbars_[TB::left].get() || (drawer_ && animationSource_ == drawer_.get());
    // Undoes the container's shift: with the container at -30, a child x of 30 is the frame's left
    // edge.
    const int x0 = fromLeftOrDrawer ? -fc.getX() : 0;
    const int bars = countedContainerHeight(0) + countedContainerHeight(1) + countedContainerHeight(2);
    const int topH = toolbars_[TB::top]->getHeight(), bottomH = toolbars_[TB::bottom]->getHeight();
    // A pinned toolbar that caused the animation is placed from the container's offset and size
    // instead of from the content's edge.
    auto pinnedSource = [&](int p) { return toolbars_[p]->pinned && animationSource_ == toolbars_[p].get(); };
    for (int p : {TB::bottom, TB::top, TB::left, TB::right}) {
        auto& t = *toolbars_[p];
        // An unpinned toolbar that is out stays where it is. The others have any running slide
        // stopped, or the animator would go on moving them off the bounds set here.
        if (!t.pinned && t.shown)
            continue;
        juce::Desktop::getInstance().getAnimator().cancelAnimation(&t, false);
        juce::Rectangle<int> r;
        switch (p) {
        case TB::bottom:
            r = {x0, pinnedSource(p) ? fc.getHeight() + fc.getY() - bottomH : P.getBottom(), L + R + cw, bottomH};
            break;
        case TB::top:
            r = {x0, pinnedSource(p) ? -fc.getY() : P.getY() - bars - topH, L + R + cw, topH};
            break;
        case TB::left:
            r = {pinnedSource(p) ? -fc.getX() : P.getX() - t.getWidth(), P.getY() - topH - bars, t.getWidth(),
                 topH + bars + P.getHeight() + bottomH};
            break;
        default:
            r = {pinnedSource(p) ? fc.getX() + fc.getWidth() - t.getWidth() : P.getRight(),
                 P.getY() - topH - bars, t.getWidth(), topH + bars + P.getHeight() + bottomH};
            break;
        }
        t.setBounds(r);
    }
}

// Grows the content's bounds outward by whatever counts as taking room, in the coordinates of the
// content's parent. Content at (30, 60) sized 600 by 400, with left 30, right 0, top 30, bars 20
// and bottom 24, gives (0, 10) sized 630 by 474. Without content the result is empty.
juce::Rectangle<int> PatcherFrameComponent::getBoundsForPatcherAndVisibleBars()
{
    using TB = PatcherToolbarComponent;
    auto* C = getContent();
    if (!C)
        return {};
    const int L = countedToolbarSize(TB::left), R = countedToolbarSize(TB::right);
    const int T = countedToolbarSize(TB::top), B = countedToolbarSize(TB::bottom);
    const int bars = countedContainerHeight(0) + countedContainerHeight(1) + countedContainerHeight(2);
    const auto c = C->getBounds();
    const int x = c.getX() - L, y = c.getY() - T - bars;
    return {x, y, std::max(0, c.getRight() + R - x), std::max(0, c.getBottom() + B - y)};
}

}  // namespace kiv::app
