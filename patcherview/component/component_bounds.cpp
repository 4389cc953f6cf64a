// The canvas extent (the span of the shown boxes kept between updates), the world offset and
// scrolling of the editor.
#include <algorithm>
#include <cmath>
#include <vector>

#include "component/box_extent.h"
#include "component/mark_gate.h"
#include "component/patcher_component.h"
#include "gestures/move_geometry.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// The toolkit's scroll bars stay while they are needed; none of them fades out.
constexpr bool kScrollBarsFadeOut = false;

// Rounded in doubles: boxes may lie further apart than an int reaches.
double rounded(double v)
{
    return std::round(v);
}

}  // namespace

juce::Rectangle<double> PatcherComponent::boxSpan(const std::vector<object*>* boxes) const
{
    std::vector<object*> shown;
    auto take = [&](object* box) {
        if (box && !hidden_in_view(box, patcherView))
            shown.push_back(box);
    };
    if (boxes) {
        for (object* box : *boxes)
            take(box);
    } else {
        for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b))
            take(b);
    }
    return boxes_span(*this, shown);
}

juce::Point<int> PatcherComponent::canvasToViewed(double x, double y) const
{
    return zoomController->canvasToPixel(x, y);
}

juce::Point<double> PatcherComponent::viewedToCanvas(juce::Point<int> p) const
{
    return zoomController->pixelToCanvas(p.x, p.y);
}

void PatcherComponent::doUpdateBounds(bool force)
{
    if (!force && (interactionInProgress || patcherAnimating || juce::Desktop::getInstance().getAnimator().isAnimating())) {
        boundsUpdatePending = true;
        return;
    }
    const auto ref = viewport->getReferencePosition();
    const juce::Point<int> visible(viewport->getMaximumVisibleWidth(), viewport->getMaximumVisibleHeight());
    const auto vTL = viewedToCanvas(ref);
    const auto vBR = viewedToCanvas(ref + visible);

    const auto span = boxExtent.span(reinterpret_cast<object*>(patcher), patcherView);
    const juce::Point<double> spanEnd(span.getRight(), span.getBottom());
    juce::Point<double> lo(std::min(0.0, span.getX()), std::min(0.0, span.getY()));
    juce::Point<double> hi(std::max(double(getWidth()), spanEnd.x), std::max(double(getHeight()), spanEnd.y));
    const juce::Point<double> contentLo = lo;

    if (patcherView) {
        const double* m = patcherView->minimumviewspan;
        lo = {std::min(lo.x, m[0]), std::min(lo.y, m[1])};
        hi = {std::max(hi.x, m[0] + m[2]), std::max(hi.y, m[1] + m[3])};
    }
    if (!boundsNeedRefit)
        hi = {std::max(hi.x, vBR.x), std::max(hi.y, vBR.y)};

    if (zoomController->zoom <= 1.0) {
        const int T = viewport->getScrollBarThickness();
        const int W = viewport->getWidth(), H = viewport->getHeight();
        const auto extent = hi - lo;
        const double needX = rounded(spanEnd.x) - rounded(contentLo.x);
        const double needY = rounded(spanEnd.y) - rounded(contentLo.y);
        const bool hBar = viewport->isHorizontalScrollBarShown(), vBar = viewport->isVerticalScrollBarShown();
        if (extent.x > W && hBar) {
            if (needY > H - T && vBar)
                hi.y += T;
            else if (!kScrollBarsFadeOut)
                hi.y -= T;
        } else if (extent.y > H && vBar) {
            if (needX > W - T && hBar)
                hi.x += T;
            else if (!kScrollBarsFadeOut)
                hi.x -= T;
        }
    }
    hi = {std::max(hi.x, spanEnd.x), std::max(hi.y, spanEnd.y)};

    const auto loT = ZoomController::apply(zoomController->transform, lo.x, lo.y);
    const auto hiT = ZoomController::apply(zoomController->transform, hi.x, hi.y);
    const juce::Point<int> loPx(to_pixel(loT.x), to_pixel(loT.y));
    const juce::Point<int> hiPx(to_pixel(hiT.x), to_pixel(hiT.y));
    refitCanvas(-loPx, hiPx - loPx);

    viewport->setReferencePosition(canvasToViewed(vTL.x, vTL.y));
    viewport->constrainVisibleArea();
    if (updateBoundsQelem)
        sysqelem_unset(updateBoundsQelem);
    boundsUpdatePending = false;
    boundsNeedRefit = false;
}

void PatcherComponent::refitCanvas(juce::Point<int> worldOffset, juce::Point<int> size)
{
    // The canvas and its layers mark their whole bounds when resized; what changes in sight is
    // only the strip between the old and the new extent, unless the world moves under the view.
    juce::Component* holder = contentComponent->getParentComponent();
    const juce::Point<int> offsetBefore = zoomController->worldOffset;
    const juce::Rectangle<int> before = contentComponent->getBounds();
    const juce::Rectangle<int> holderBefore = holder ? holder->getBounds() : juce::Rectangle<int>();
    // A view that still lies within the resized canvas stays where it is; otherwise the canvas
    // starts from its top-left corner and the caller places the view again.
    const bool viewStays = holder && offsetBefore == worldOffset && holder->getWidth() - before.getX() <= size.x &&
                           holder->getHeight() - before.getY() <= size.y;
    {
        const MarkGate::Hold hold(MarkGate::of(holder));
        zoomController->setWorldOffset(worldOffset);
        if (contentComponent->getWidth() != size.x || contentComponent->getHeight() != size.y)
            contentComponent->setBounds(viewStays ? before.getX() : 0, viewStays ? before.getY() : 0, size.x, size.y);
        for (auto* layer : contentComponent->getChildren())
            layer->setBounds(contentComponent->getLocalBounds());
    }
    const juce::Rectangle<int> after = contentComponent->getBounds();
    if (!holder || !MarkGate::of(holder) || (before == after && offsetBefore == worldOffset))
        return;
    if (offsetBefore != worldOffset || before.getPosition() != after.getPosition() ||
        holder->getBounds() != holderBefore) {
        holder->repaint();
        return;
    }
    // Edges drawn at the canvas's extent lie within a few pixels of it.
    constexpr int kEdge = 2;
    juce::RectangleList<int> changed(before.getUnion(after));
    changed.subtract(before.getIntersection(after));
    for (const auto& r : changed)
        holder->repaint(r.expanded(kEdge));
}

void PatcherComponent::scrollViewportTo(juce::Point<double> point, bool animate)
{
    if (!viewport)
        return;
    viewport->scrollStart(canvasToViewed(point.x, point.y), animate);
}

void PatcherComponent::scrollViewportToShow(juce::Rectangle<double> rect, bool animate)
{
    if (!viewport)
        return;
    // The canvas must hold the rectangle before the view can scroll to it, even while something
    // animates (a refit is otherwise put off until the animations end).
    doUpdateBounds(true);
    const auto ref = viewport->getReferencePosition();
    const juce::Point<int> visible(viewport->getMaximumVisibleWidth(), viewport->getMaximumVisibleHeight());
    const auto v0 = viewedToCanvas(ref);
    const auto v1 = viewedToCanvas(ref + visible);
    // A rectangle larger than the view shows from its top-left edge.
    auto axis = [](double r, double size, double lo, double hi) {
        if (lo > r || size > hi - lo)
            return r;
        if (r + size > hi)
            return r + size - (hi - lo);
        return lo;
    };
    const double x = axis(rect.getX(), rect.getWidth(), v0.x, v1.x);
    const double y = axis(rect.getY(), rect.getHeight(), v0.y, v1.y);
    const auto p = canvasToViewed(x, y);
    if (p != ref)
        viewport->scrollStart(p, animate, false);
    viewport->constrainVisibleArea();
}

void PatcherComponent::scrollSelectedObjectsIntoView(bool animate)
{
    const auto boxes = getSelectedBoxes();
    if (boxes.empty())
        return;
    const auto span = boxSpan(&boxes);
    if (span.getWidth() > 0 || span.getHeight() > 0)
        scrollViewportToShow(span, animate);
}

void PatcherComponent::updateOffset(double x, double y)
{
    viewport->stopConstraining();
    if (patcherView) {
        const double zoom = zoomController->zoom;
        const double span[4] = {-x, -y, getWidth() / zoom, getHeight() / zoom};
        object_attr_setdouble_array(patcherView, gensym("minimumviewspan"), 4, span);
    }
    doUpdateBounds(false);
    viewport->setReferencePosition(canvasToViewed(-x, -y));
}

namespace {

symbol* rect_read_in(const t_patcherview* view)
{
    auto* v = reinterpret_cast<object*>(const_cast<t_patcherview*>(view));
    return gensym(v && object_attr_getchar(v, gensym("presentation")) ? "presentation_rect" : "patching_rect");
}

}  // namespace

bool hidden_in_view(object* box, const t_patcherview* view)
{
    if (!view)
        return false;
    if (view->presentation && !jbox_get_presentation(box))
        return true;
    return view->locked && jbox_get_hidden(box);
}

void BoxExtent::invalidate()
{
    valid = false;
    pending.clear();
}

void BoxExtent::moved(object* box)
{
    // Moves put off by a gesture add up: past so many, a walk costs less than their updates.
    constexpr size_t kMostPending = 64;
    if (pending.size() >= kMostPending)
        invalidate();
    if (valid)
        pending.push_back(box);
}

void BoxExtent::walk(object* patcher, const t_patcherview* view)
{
    shown.clear();
    pending.clear();
    any = false;
    valid = true;
    std::vector<object*> boxes;
    boxes.reserve(shown.capacity());
    for (object* b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        if (!hidden_in_view(b, view))
            boxes.push_back(b);
    which = rect_read_in(view);
    for (object* box : boxes) {
        t_rect r{};
        if (jbox_get_rect_for_sym(box, which, &r) != 0)
            continue;
        const Edges e{r.x, r.y, r.x + r.width, r.y + r.height};
        // Without a total order (a NaN), the span depends on the order of the walk.
        if (std::isnan(e.x0) || std::isnan(e.y0) || std::isnan(e.x1) || std::isnan(e.y1))
            valid = false;
        shown.emplace_back(box, e);
        if (!any) {
            edges = e;
            any = true;
            continue;
        }
        edges.x0 = std::min(edges.x0, e.x0), edges.y0 = std::min(edges.y0, e.y0);
        edges.x1 = std::max(edges.x1, e.x1), edges.y1 = std::max(edges.y1, e.y1);
    }
}

// The span made again from the kept rectangles, without reading any box; false when an edge
// is zero, as a walk's order decides between 0 and -0 there.
bool BoxExtent::rescan()
{
    any = !shown.empty();
    if (!any)
        return true;
    edges = shown.front().second;
    for (const auto& s : shown) {
        const Edges& e = s.second;
        edges.x0 = std::min(edges.x0, e.x0), edges.y0 = std::min(edges.y0, e.y0);
        edges.x1 = std::max(edges.x1, e.x1), edges.y1 = std::max(edges.y1, e.y1);
    }
    return edges.x0 != 0 && edges.y0 != 0 && edges.x1 != 0 && edges.y1 != 0;
}

// False when only a walk tells the span: the box is placed at no number, or its new rectangle
// ties with an edge at zero (a walk keeps 0 or -0 by its order). A box that had an edge makes
// the span again from the kept rectangles.
bool BoxExtent::update(object* box, const t_patcherview* view)
{
    bool hadEdge = false;
    auto it = std::find_if(shown.begin(), shown.end(), [box](const auto& s) { return s.first == box; });
    if (it != shown.end()) {
        const Edges& o = it->second;
        hadEdge = o.x0 <= edges.x0 || o.y0 <= edges.y0 || o.x1 >= edges.x1 || o.y1 >= edges.y1;
        *it = shown.back();
        shown.pop_back();
    }
    t_rect r{};
    if (box && !hidden_in_view(box, view) && jbox_get_rect_for_sym(box, which, &r) == 0) {
        const Edges e{r.x, r.y, r.x + r.width, r.y + r.height};
        if (std::isnan(e.x0) || std::isnan(e.y0) || std::isnan(e.x1) || std::isnan(e.y1))
            return false;
        shown.emplace_back(box, e);
        if (!hadEdge && !any) {
            edges = e;
            any = true;
            return edges.x0 != 0 && edges.y0 != 0 && edges.x1 != 0 && edges.y1 != 0;
        }
        if (!hadEdge) {
            if ((e.x0 == edges.x0 && e.x0 == 0) || (e.y0 == edges.y0 && e.y0 == 0) ||
                (e.x1 == edges.x1 && e.x1 == 0) || (e.y1 == edges.y1 && e.y1 == 0))
                return false;
            edges.x0 = std::min(edges.x0, e.x0), edges.y0 = std::min(edges.y0, e.y0);
            edges.x1 = std::max(edges.x1, e.x1), edges.y1 = std::max(edges.y1, e.y1);
        }
    }
    return !hadEdge || rescan();
}

juce::Rectangle<double> BoxExtent::span(object* patcher, const t_patcherview* view)
{
    withoutWalk = valid && (view ? view->presentation : -1) == presentation &&
                  (view ? view->locked : -1) == locked && rect_read_in(view) == which;
    for (size_t i = 0; withoutWalk && i < pending.size(); ++i)
        withoutWalk = update(pending[i], view);
    if (!withoutWalk) {
        walk(patcher, view);
        presentation = view ? view->presentation : -1;
        locked = view ? view->locked : -1;
    }
    pending.clear();
    return any ? juce::Rectangle<double>(edges.x0, edges.y0, edges.x1 - edges.x0, edges.y1 - edges.y0)
               : juce::Rectangle<double>();
}

}  // namespace kiv::patcherview
