// Resizing limits the patcher canvas inside the window, whatever surrounds it.
#include <algorithm>

#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/symbol.h"
#include "window/frame_bounds.h"
#include "window/kiv_top_level_window.h"

namespace kiv::app {
namespace {

// Clamps a size to the limits (the minimum first), never below 0.
int clamp_size(int v, int lo, int hi)
{
    // A value under lo returns lo without being compared with hi, so with crossed limits
    // clamp_size(50, 100, 80) gives 100, while clamp_size(120, 100, 80) gives 80.
    if (v < lo)
        v = lo;
    else if (v > hi)
        v = hi;
    return std::max(0, v);
}

}  // namespace

KivTopLevelWindow::PatcherBoundsConstrainer::PatcherBoundsConstrainer(object* owner)
{
    // Stays null when there is no owner or the method stores nothing; checkBounds then falls back
    // to the plain JUCE limits.
    void* frame = nullptr;
    if (owner)
        object_method(owner, gensym("getframecomponent"), &frame);
    // The cast from void* holds only if the method stored a juce::Component*, not a pointer to
    // some other base of the frame.
    frame_ = static_cast<juce::Component*>(frame);
}

KivTopLevelWindow::PatcherBoundsConstrainer::~PatcherBoundsConstrainer() = default;

// Works from the outside in: takes the native frame, then the window's border, title bar and menu,
// then the frame's own terms off b, clamps what is left as the canvas, and adds the same amounts
// back in reverse order. The limits of this constrainer therefore count for the canvas, not the
// window.
void KivTopLevelWindow::PatcherBoundsConstrainer::checkBounds(juce::Rectangle<int>& b,
                                                              const juce::Rectangle<int>& previous,
                                                              const juce::Rectangle<int>& limits, bool top,
                                                              bool left, bool bottom, bool right)
{
    auto* frame = dynamic_cast<patcherview::PatcherFrame*>(frame_.get());
    if (!frame) {
        juce::ComponentBoundsConstrainer::checkBounds(b, previous, limits, top, left, bottom, right);
        return;
    }
    // Without a peer the native frame cannot be measured, so b stays as proposed.
    auto* peer = frame->getPeer();
    if (!peer)
        return;
    const auto native = native_frame_size(*peer);
    juce::Rectangle<int> r(b.getX() + native.getLeft(), b.getY() + native.getTop(),
                           b.getWidth() - native.getLeftAndRight(), b.getHeight() - native.getTopAndBottom());
    auto* window = frame->findParentComponentOfClass<KivTopLevelWindow>();
    int bars = 0;
    juce::BorderSize<int> border;
    if (window) {
        border = window->getBorderThickness();
        auto* menu = window->getMenuBarComponent();
        bars = window->getTitleBarHeight() + (menu ? menu->getHeight() : 0);
        // With y at 130, bars of 40 and a top border of 4, the content starts at 174.
        r = {r.getX() + border.getLeft(), r.getY() + bars + border.getTop(), r.getWidth() - border.getLeftAndRight(),
             std::max(0, r.getHeight() - bars) - border.getTopAndBottom()};
    }
    const FrameTerms terms = frame_terms(*frame);
    juce::Rectangle<int> c = getPatcherComponentBoundsForPatcherFrameComponentBounds(r, terms);
    // Dragging the top edge must leave the bottom edge in place. With y 100, height 50 and a
    // minimum of 80, the bottom stays at 150 and y becomes 70.
    if (top) {
        const int h = clamp_size(c.getHeight(), getMinimumHeight(), getMaximumHeight());
        c = {c.getX(), c.getBottom() - h, c.getWidth(), h};
    }
    if (left) {
        const int w = clamp_size(c.getWidth(), getMinimumWidth(), getMaximumWidth());
        c = {c.getRight() - w, c.getY(), w, c.getHeight()};
    }
    // Setting only the size keeps the top left corner fixed. When no edge is being dragged, none
    // of the four steps runs and the size is not limited.
    if (bottom)
        c.setHeight(clamp_size(c.getHeight(), getMinimumHeight(), getMaximumHeight()));
    if (right)
        c.setWidth(clamp_size(c.getWidth(), getMinimumWidth(), getMaximumWidth()));
    r = getBoundsForPatcherComponentBounds(c, terms);
    if (window)
        r = {r.getX() - border.getLeft(), r.getY() - bars - border.getTop(), r.getWidth() + border.getLeftAndRight(),
             r.getHeight() + bars + border.getTopAndBottom()};
    b = juce::Rectangle<int>(r.getX() - native.getLeft(), r.getY() - native.getTop(), r.getWidth() + native.getLeftAndRight(),
                             r.getHeight() + native.getTopAndBottom());
}

}  // namespace kiv::app
