#include "cords/cord_repaint_area.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "component/mark_gate.h"
#include "component/patcher_component.h"
#include "component/zoom_controller.h"
#include "cords/cord_state.h"
#include "cords/patchline_component.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jpatchline_gui.h"

namespace kiv::patcherview {
namespace {

// A cord marks at most this many rectangles along its path, neighbours merged where its pieces
// are more; a segment is cut into at most so many pieces.
constexpr int kMostMarks = 24;
constexpr int kMostPiecesPerSegment = 64;
constexpr float kFlatness = 0.5f;

// How far from its path a cord's paint reaches, in canvas units: the widest built-in stroke
// (the multichannel outline), the selection band and the loose end's dot.
double reach_of(t_jpatchline* x, bool selected)
{
    const CordParams cp = cord_params(x);
    double reach = 0.75 * cp.body() + cp.rimWidth / 2 + 0.75;
    if (selected)
        reach = std::max(reach, 2.5);
    if (!x->box1 || !x->box2)
        reach = std::max(reach, 3.0);
    return reach;
}

// How far from its path, in pixels, the view's paint reaches as it stands (the shadow under the
// pointer included), with a pixel for smoothing and the flattening's error.
float margin_of(PatchlineComponent& view)
{
    auto* x = reinterpret_cast<t_jpatchline*>(view.getObject());
    const double zoom = view.getZoomController()->zoom;
    const bool selected = static_cast<bool>(view.getProperties()[PatcherComponent::PROP_SELECTED]);
    const double shadow = view.mouseIsOver ? std::lround(2 * zoom) + 1 : 0;
    return static_cast<float>(reach_of(x, selected) * zoom + shadow + 1 + kFlatness);
}

// Shown in a window, minimised or not: unlike isShowing, this asks the display server nothing.
bool in_window(const juce::Component& c)
{
    const juce::Component* top = &c;
    for (const juce::Component* p = &c; p; p = p->getParentComponent()) {
        if (!p->isVisible())
            return false;
        top = p;
    }
    return top->isOnDesktop();
}

// Consecutive pieces along the path joined into at most kMostMarks rectangles, each the union
// of a run of neighbours.
void merge_runs(const std::vector<juce::Rectangle<int>>& pieces, juce::RectangleList<int>& band)
{
    const size_t n = pieces.size();
    const size_t runs = std::min(n, static_cast<size_t>(kMostMarks));
    for (size_t k = 0; k < runs; ++k) {
        const size_t begin = k * n / runs, end = (k + 1) * n / runs;
        juce::Rectangle<int> r = pieces[begin];
        for (size_t i = begin + 1; i < end; ++i)
            r = r.getUnion(pieces[i]);
        band.addWithoutMerging(r);
    }
}

// The parent pixels the cord's path may paint, clipped to the view, in at most kMostMarks
// rectangles; false when they cannot be told (a painter of its own, an animation, a path out
// of range).
bool band_of(PatchlineComponent& view, float m, juce::RectangleList<int>& band, unsigned& generation)
{
    auto* x = reinterpret_cast<t_jpatchline*>(view.getObject());
    juce::Component* parent = view.getParentComponent();
    ZoomController* zc = view.getZoomController();
    t_jpath* path = jpatchline_getpath(x);
    const CordState* st = cord_state_if(x);
    if (!path || !st || !parent || !zc->canvas || !painted_along_path(x) || cord_animation(x) ||
        global_animation_running(nullptr))
        return false;
    generation = st->generation;
    const juce::Point<int> origin = parent->getLocalPoint(zc->canvas, zc->worldOffset);
    const auto t = zc->transform.translated(static_cast<float>(origin.x), static_cast<float>(origin.y));
    const juce::Rectangle<int> clip = view.getBounds();
    const auto limit = static_cast<float>(kPixelLimit);
    std::vector<juce::Rectangle<int>> pieces;
    for (juce::PathFlatteningIterator it(jgraphics_juce_path_from_path(path), t, kFlatness); it.next();) {
        const juce::Point<float> a(it.x1, it.y1), b(it.x2, it.y2);
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y) ||
            std::max({std::abs(a.x), std::abs(a.y), std::abs(b.x), std::abs(b.y)}) > limit)
            return false;
        // Pieces short enough across that their rectangles hug a slanted segment.
        const juce::Point<float> d = b - a;
        const float across = std::min(std::abs(d.x), std::abs(d.y));
        const int n = std::clamp(static_cast<int>(std::ceil(across / (2 * m))), 1, kMostPiecesPerSegment);
        for (int i = 0; i < n; ++i) {
            const juce::Point<float> p = a + d * (static_cast<float>(i) / n);
            const juce::Point<float> q = a + d * (static_cast<float>(i + 1) / n);
            const auto r = juce::Rectangle<float>(p, q).expanded(m).getSmallestIntegerContainer().getIntersection(clip);
            if (!r.isEmpty())
                pieces.push_back(r);
        }
    }
    band.clear();
    merge_runs(pieces, band);
    return true;
}

// The old and new rectangles of a path moved a little, each pair of neighbours along it joined
// where their union adds less than their overlap: fewer, larger marks, which the window repaints
// through a simpler clip.
juce::RectangleList<int> paired(const juce::RectangleList<int>& before, const juce::RectangleList<int>& after)
{
    juce::RectangleList<int> out;
    const int n = before.getNumRectangles();
    if (n != after.getNumRectangles()) {
        out = before;
        for (const auto& r : after)
            out.addWithoutMerging(r);
        return out;
    }
    auto area = [](const juce::Rectangle<int>& r) { return int64_t(r.getWidth()) * r.getHeight(); };
    for (int i = 0; i < n; ++i) {
        const auto a = before.getRectangle(i), b = after.getRectangle(i);
        const auto u = a.getUnion(b);
        if (area(u) <= area(a) + area(b)) {
            out.addWithoutMerging(u);
        } else {
            out.addWithoutMerging(a);
            out.addWithoutMerging(b);
        }
    }
    return out;
}

}  // namespace

void track_cord_repaints(juce::Component& layer)
{
    MarkGate::install(layer);
}

void CordRepaintArea::replace(PatchlineComponent& view)
{
    juce::Component* parent = view.getParentComponent();
    MarkGate* gate = MarkGate::of(parent);
    ZoomController* zc = view.getZoomController();
    if (!gate || !in_window(view) || zc->animationTime != 0) {
        known = false;
        view.updateComponentBounds();
        view.repaint();
        return;
    }
    const bool same = known && bounds == view.getBounds() && offset == zc->worldOffset && zoom == zc->zoom;
    const juce::RectangleList<int> shown = same ? band : juce::RectangleList<int>(view.getBounds());
    {
        const MarkGate::Hold hold(gate);
        view.updateComponentBounds();
    }
    margin = margin_of(view);
    known = band_of(view, margin, band, generation);
    bounds = view.getBounds();
    offset = zc->worldOffset;
    zoom = zc->zoom;
    const juce::RectangleList<int> showing = known ? band : juce::RectangleList<int>(bounds);
    for (const auto& r : paired(shown, showing))
        parent->repaint(r);
}

bool CordRepaintArea::reaches(PatchlineComponent& view, juce::Graphics& g)
{
    auto* x = reinterpret_cast<t_jpatchline*>(view.getObject());
    ZoomController* zc = view.getZoomController();
    const juce::Rectangle<int> local = view.getLocalBounds();
    if (zc->animationTime != 0 || g.getClipBounds().contains(local))
        return true;
    drop_stale_cord_paths(x);
    const CordState* st = cord_state_if(x);
    const float m = margin_of(view);
    const bool current = known && st && x->cachedpath && st->generation == generation && m <= margin &&
                         bounds == view.getBounds() && offset == zc->worldOffset && zoom == zc->zoom;
    if (!current) {
        // Made for the path as it is about to be painted: the next change marks it as shown.
        margin = m;
        known = band_of(view, margin, band, generation);
        bounds = view.getBounds();
        offset = zc->worldOffset;
        zoom = zc->zoom;
        if (!known)
            return true;
    }
    const juce::Point<int> at = view.getPosition();
    for (const auto& r : band)
        if (g.clipRegionIntersects(r - at))
            return true;
    return false;
}

void CordRepaintArea::painted(PatchlineComponent& view)
{
    if (!known)
        return;
    const CordState* st = cord_state_if(reinterpret_cast<t_jpatchline*>(view.getObject()));
    if (!st || st->generation != generation || margin_of(view) > margin)
        known = false;
}

}  // namespace kiv::patcherview
