#include "context/stroke_near.h"

#include <vector>

namespace kiv::graphics {
namespace {

struct FlatSegment {
    float x1, y1, x2, y2;
};

// One subpath's segments as the stroker takes them: the kept ones (each near the area or next
// to one that is) as runs of lines. A closed subpath whose first or last segment is kept is kept
// whole, as its stroke joins them in a way of its own.
void add_kept(const std::vector<FlatSegment>& seg, bool closed, const juce::Rectangle<float>& area, float reach,
              juce::Path& out, bool& dropped)
{
    const size_t n = seg.size();
    if (n == 0)
        return;
    std::vector<char> near(n), keep(n);
    for (size_t i = 0; i < n; ++i) {
        const auto& s = seg[i];
        near[i] = juce::Rectangle<float>(juce::Point<float>(s.x1, s.y1), juce::Point<float>(s.x2, s.y2))
                      .expanded(reach)
                      .intersects(area);
    }
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        keep[i] = near[i] || (i > 0 && near[i - 1]) || (i + 1 < n && near[i + 1]);
        kept += keep[i];
    }
    if (kept == n || (closed && (keep[0] || keep[n - 1]))) {
        out.startNewSubPath(seg[0].x1, seg[0].y1);
        for (const auto& s : seg)
            out.lineTo(s.x2, s.y2);
        if (closed)
            out.closeSubPath();
        return;
    }
    dropped = true;
    for (size_t i = 0; i < n; ++i) {
        if (!keep[i])
            continue;
        if (i == 0 || !keep[i - 1])
            out.startNewSubPath(seg[i].x1, seg[i].y1);
        out.lineTo(seg[i].x2, seg[i].y2);
    }
}

struct Outline {
    std::vector<juce::Point<float>> points;  // as given
    bool closed = false;
};

// Drops the vertices within a run of those beyond one side of area, by a test on their place
// through the transform; a closed outline wholly beyond goes.
template <typename Beyond>
void cut_runs(Outline& o, const juce::AffineTransform& t, Beyond beyond, bool& cut)
{
    const size_t n = o.points.size();
    if (n < 3)
        return;
    std::vector<char> far(n);
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        const juce::Point<float> p = o.points[i].transformedBy(t);
        far[i] = beyond(p);
        count += far[i];
    }
    if (count == n && o.closed) {
        o.points.clear();
        cut = true;
        return;
    }
    std::vector<juce::Point<float>> kept;
    kept.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const bool inner = o.closed ? far[(i + n - 1) % n] && far[(i + 1) % n] : i > 0 && i + 1 < n && far[i - 1] && far[i + 1];
        if (far[i] && inner)
            cut = true;
        else
            kept.push_back(o.points[i]);
    }
    o.points.swap(kept);
}

}  // namespace

bool polygon_near(const juce::Path& path, const juce::AffineTransform& transform, const juce::Rectangle<float>& area,
                  juce::Path& out)
{
    if (area.contains(path.getBoundsTransformed(transform)))
        return false;
    std::vector<Outline> outlines;
    bool afterClose = false;
    for (juce::Path::Iterator it(path); it.next();) {
        switch (it.elementType) {
        case juce::Path::Iterator::startNewSubPath:
            outlines.push_back({{{it.x1, it.y1}}, false});
            afterClose = false;
            break;
        case juce::Path::Iterator::lineTo:
            if (outlines.empty() || afterClose)
                return false;
            outlines.back().points.push_back({it.x1, it.y1});
            break;
        case juce::Path::Iterator::closePath:
            if (outlines.empty())
                return false;
            outlines.back().closed = true;
            afterClose = true;
            break;
        default:
            return false;  // a curve, flattened by the rasteriser in its own way
        }
    }
    bool cut = false;
    for (Outline& o : outlines) {
        // One side at a time: what lies beyond a side is a half-plane, so an edge joining two of
        // its vertices stays in it.
        cut_runs(o, transform, [&](juce::Point<float> p) { return p.x < area.getX(); }, cut);
        cut_runs(o, transform, [&](juce::Point<float> p) { return p.x > area.getRight(); }, cut);
        cut_runs(o, transform, [&](juce::Point<float> p) { return p.y < area.getY(); }, cut);
        cut_runs(o, transform, [&](juce::Point<float> p) { return p.y > area.getBottom(); }, cut);
    }
    if (!cut)
        return false;
    juce::Path kept;
    kept.setUsingNonZeroWinding(path.isUsingNonZeroWinding());
    for (const Outline& o : outlines) {
        if (o.points.empty())
            continue;
        kept.startNewSubPath(o.points[0]);
        for (size_t i = 1; i < o.points.size(); ++i)
            kept.lineTo(o.points[i]);
        if (o.closed)
            kept.closeSubPath();
    }
    out.swapWithPath(kept);
    return true;
}

bool segments_near(const juce::Path& path, const juce::AffineTransform& transform, float accuracy, float reach,
                   const juce::Rectangle<float>& area, juce::Path& out)
{
    if (area.expanded(reach).contains(path.getBoundsTransformed(transform)))
        return false;
    juce::Path kept;
    bool dropped = false;
    std::vector<FlatSegment> seg;
    // The segments the stroker makes of the flattened path: a very short one is joined to the
    // next, and a subpath ends at a move or at a closing segment.
    constexpr float kShortest = 0.0001f;
    float x = 0, y = 0;
    bool afterClose = false;
    juce::PathFlatteningIterator it(path, transform, juce::Path::defaultToleranceForMeasurement / accuracy);
    while (it.next()) {
        if (it.subPathIndex == 0) {
            add_kept(seg, false, area, reach, kept, dropped);
            seg.clear();
            x = it.x1, y = it.y1;
            afterClose = false;
        } else if (afterClose) {
            return false;  // a subpath going on after its close, from a point of the stroker's own
        }
        const float dx = it.x2 - x, dy = it.y2 - y;
        if (!it.closesSubPath && dx * dx + dy * dy <= kShortest && !it.isLastInSubpath())
            continue;
        seg.push_back({x, y, it.x2, it.y2});
        if (it.closesSubPath) {
            add_kept(seg, true, area, reach, kept, dropped);
            seg.clear();
            afterClose = true;
        } else {
            x = it.x2, y = it.y2;
        }
    }
    add_kept(seg, false, area, reach, kept, dropped);
    if (!dropped)
        return false;
    out.swapWithPath(kept);
    return true;
}

}  // namespace kiv::graphics
