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

// A subpath as given: its start, then lines and curves, each its control points and its end.
struct PathElement {
    juce::Path::Iterator::PathElementType type;
    juce::Point<float> p[3];
    int n;  // points in p, the end last
    juce::Point<float> end() const { return p[n - 1]; }
};

struct Outline {
    juce::Point<float> start;
    std::vector<PathElement> elements;
    bool closed = false;
};

// Each run of elements lying wholly beyond one side of area, by a test on their points through
// the transform, becomes one line from the run's start to its end; a closed outline wholly
// beyond goes, and an open one becomes one line.
template <typename Beyond>
void cut_runs(Outline& o, const juce::AffineTransform& t, Beyond beyond, bool& cut)
{
    auto far = [&](juce::Point<float> q) { return beyond(q.transformedBy(t)); };
    std::vector<PathElement> el = o.elements;
    if (o.closed && el.back().end() != o.start)  // the closing line, made plain
        el.push_back({juce::Path::Iterator::lineTo, {o.start}, 1});
    const size_t n = el.size();
    std::vector<char> gone(n);
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        bool all = far(i == 0 ? o.start : el[i - 1].end());
        for (int k = 0; k < el[i].n && all; ++k)
            all = far(el[i].p[k]);
        gone[i] = all;
        count += all;
    }
    if (count < 2)
        return;
    cut = true;
    if (count == n) {
        if (o.closed)
            o.elements.clear();
        else
            o.elements = {{juce::Path::Iterator::lineTo, {el.back().end()}, 1}};
        return;
    }
    // A closed outline starts again after an element that stays, so that no run wraps round.
    size_t first = 0;
    if (o.closed)
        while (gone[(first + n - 1) % n])
            ++first;
    Outline out;
    out.closed = o.closed;
    out.start = first == 0 ? o.start : el[first - 1].end();
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (first + k) % n;
        const bool runEnds = gone[i] && (k + 1 == n || !gone[(i + 1) % n]);
        if (!gone[i])
            out.elements.push_back(el[i]);
        else if (runEnds)
            out.elements.push_back({juce::Path::Iterator::lineTo, {el[i].end()}, 1});
    }
    o = std::move(out);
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
        using It = juce::Path::Iterator;
        if (it.elementType == It::startNewSubPath) {
            outlines.push_back({{it.x1, it.y1}, {}, false});
            afterClose = false;
            continue;
        }
        if (outlines.empty() || afterClose)
            return false;  // a subpath going on after its close
        Outline& o = outlines.back();
        switch (it.elementType) {
        case It::lineTo:
            o.elements.push_back({It::lineTo, {{it.x1, it.y1}}, 1});
            break;
        case It::quadraticTo:
            o.elements.push_back({It::quadraticTo, {{it.x1, it.y1}, {it.x2, it.y2}}, 2});
            break;
        case It::cubicTo:
            o.elements.push_back({It::cubicTo, {{it.x1, it.y1}, {it.x2, it.y2}, {it.x3, it.y3}}, 3});
            break;
        default:
            o.closed = true;
            afterClose = true;
            break;
        }
    }
    // An open outline's edges do not close: the rasteriser's row levels then depend on the edges
    // beyond the clip's right side, which a cut would change.
    for (const Outline& o : outlines)
        if (!o.closed && !o.elements.empty() && o.elements.back().end() != o.start)
            return false;
    bool cut = false;
    for (Outline& o : outlines) {
        if (o.elements.empty())
            continue;
        // One side at a time: what lies beyond a side is a half-plane, so a line joining two of
        // its points stays in it, as does a curve whose points are all in it.
        cut_runs(o, transform, [&](juce::Point<float> p) { return p.x < area.getX(); }, cut);
        if (!o.elements.empty())
            cut_runs(o, transform, [&](juce::Point<float> p) { return p.x > area.getRight(); }, cut);
        if (!o.elements.empty())
            cut_runs(o, transform, [&](juce::Point<float> p) { return p.y < area.getY(); }, cut);
        if (!o.elements.empty())
            cut_runs(o, transform, [&](juce::Point<float> p) { return p.y > area.getBottom(); }, cut);
    }
    if (!cut)
        return false;
    juce::Path kept;
    kept.setUsingNonZeroWinding(path.isUsingNonZeroWinding());
    for (const Outline& o : outlines) {
        if (o.elements.empty())
            continue;
        kept.startNewSubPath(o.start);
        for (const PathElement& e : o.elements) {
            if (e.type == juce::Path::Iterator::quadraticTo)
                kept.quadraticTo(e.p[0], e.p[1]);
            else if (e.type == juce::Path::Iterator::cubicTo)
                kept.cubicTo(e.p[0], e.p[1], e.p[2]);
            else
                kept.lineTo(e.p[0]);
        }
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
    bool afterFirst = false;  // the last segment was a subpath's first, and did not close it
    while (it.next()) {
        // A close right after a subpath's first segment comes as a subpath's first too: the stroker
        // takes it as a closed subpath of its own, which no path of lines gives again.
        if (it.subPathIndex == 0 && it.closesSubPath && afterFirst)
            return false;
        afterFirst = it.subPathIndex == 0 && !it.closesSubPath;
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
