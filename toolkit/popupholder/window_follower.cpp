// The window follower.
#include "popupholder/window_follower.h"

namespace kiv::toolkit::popupholder {
namespace {

// The target's edge a follower measures from on one axis: its start, its end, or 0.
int anchor(int edges, int startBit, int endBit, int start, int extent)
{
    // The start edge wins when both bits of an axis are set: with start 100 and extent 400, both
    // bits give 100, and the end bit alone gives 500.
    if (edges & startBit)
        return start;
    if (edges & endBit)
        return start + extent;
    return 0;
}

}  // namespace

WindowFollower::WindowFollower(juce::Component& follower, juce::Component& target, int edges)
    : follower_(&follower), target_(&target), edges_(edges)
{
    target.addComponentListener(this);
    const auto t = target.getBounds();
    // An offset is the follower's position less the anchored edge, taken once here. With
    // followRight, a target at x 100 and 400 wide, and a follower at x 520, dx_ is 520 - 500 = 20;
    // when the target moves to x 150 the follower goes to 550 + 20 = 570.
    if (edges & (followLeft | followRight))
        dx_ = follower.getX() - anchor(edges, followLeft, followRight, t.getX(), t.getWidth());
    if (edges & (followTop | followBottom))
        dy_ = follower.getY() - anchor(edges, followTop, followBottom, t.getY(), t.getHeight());
}

WindowFollower::~WindowFollower()
{
    if (auto* t = target_.getComponent())
        t->removeComponentListener(this);
}

void WindowFollower::componentMovedOrResized(juce::Component& target, bool, bool)
{
    auto* follower = follower_.getComponent();
    if (!follower || &target != target_.getComponent())
        return;
    const auto t = target.getBounds();
    follower->setTopLeftPosition(anchor(edges_, followLeft, followRight, t.getX(), t.getWidth()) + dx_,
                                 anchor(edges_, followTop, followBottom, t.getY(), t.getHeight()) + dy_);
}

void WindowFollower::componentBroughtToFront(juce::Component&)
{
    // The false keeps keyboard focus where it is.
    if (auto* follower = follower_.getComponent())
        follower->toFront(false);
}

void WindowFollower::componentVisibilityChanged(juce::Component& target)
{
    // isShowing also counts the target's parents, so a target inside a hidden parent hides the
    // follower too.
    if (auto* follower = follower_.getComponent())
        follower->setVisible(target.isShowing());
}

void WindowFollower::componentBeingDeleted(juce::Component& target)
{
    // Clearing target_ leaves the destructor nothing to unregister from.
    target.removeComponentListener(this);
    target_ = nullptr;
}

}  // namespace kiv::toolkit::popupholder
