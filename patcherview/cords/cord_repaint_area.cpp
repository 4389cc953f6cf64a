#include "cords/cord_repaint_area.h"

#include <algorithm>
#include <cmath>

#include "component/patcher_component.h"
#include "component/zoom_controller.h"
#include "cords/cord_state.h"
#include "cords/patchline_component.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jpatchline_gui.h"

namespace kiv::patcherview {
namespace {

// More pieces than this and the band is no cheaper to mark than the bounds.
constexpr int kMostPieces = 512;
constexpr int kMostPiecesPerSegment = 64;
constexpr float kFlatness = 0.5f;

// Set on the cords layer: lets every mark through but those made while a cord view is placed
// (its old and new bounds), which the view replaces with its path's. Paints the layer as if
// it were not there.
class CordLayerMarks : public juce::CachedComponentImage {
public:
    explicit CordLayerMarks(juce::Component& l) : layer(l) {}
    void paint(juce::Graphics& g) override { layer.paintEntireComponent(g, false); }
    bool invalidateAll() override { return held == 0; }
    bool invalidate(const juce::Rectangle<int>&) override { return held == 0; }
    void releaseResources() override {}

    struct Hold {
        explicit Hold(CordLayerMarks& m) : marks(m) { ++marks.held; }
        ~Hold() { --marks.held; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        CordLayerMarks& marks;
    };

private:
    juce::Component& layer;
    int held = 0;
};

CordLayerMarks* layer_marks(juce::Component* layer)
{
    return layer ? dynamic_cast<CordLayerMarks*>(layer->getCachedComponentImage()) : nullptr;
}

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

// The parent pixels the cord's path may paint, clipped to the view; false when they cannot be
// told (a painter of its own, an animation, a path out of range or too long to be worth it).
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
    band.clear();
    int pieces = 0;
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
            if (r.isEmpty())
                continue;
            if (++pieces > kMostPieces)
                return false;
            band.addWithoutMerging(r);
        }
    }
    return true;
}

}  // namespace

void track_cord_repaints(juce::Component& layer)
{
    if (!layer.getCachedComponentImage())
        layer.setCachedComponentImage(new CordLayerMarks(layer));
}

void CordRepaintArea::replace(PatchlineComponent& view)
{
    juce::Component* parent = view.getParentComponent();
    CordLayerMarks* marks = layer_marks(parent);
    ZoomController* zc = view.getZoomController();
    if (!marks || !view.isShowing() || zc->animationTime != 0) {
        known = false;
        view.updateComponentBounds();
        view.repaint();
        return;
    }
    const bool same = known && bounds == view.getBounds() && offset == zc->worldOffset && zoom == zc->zoom;
    juce::RectangleList<int> marked = same ? band : juce::RectangleList<int>(view.getBounds());
    {
        const CordLayerMarks::Hold hold(*marks);
        view.updateComponentBounds();
    }
    margin = margin_of(view);
    known = band_of(view, margin, band, generation);
    bounds = view.getBounds();
    offset = zc->worldOffset;
    zoom = zc->zoom;
    if (known)
        for (const auto& r : band)
            marked.addWithoutMerging(r);
    else
        marked.addWithoutMerging(bounds);
    for (const auto& r : marked)
        parent->repaint(r);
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
