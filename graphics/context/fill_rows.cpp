#include "context/fill_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kiv::graphics {
namespace {

constexpr int kBandRows = 32;
constexpr int kFewestBands = 4;

// The clip bounds of each band of rows, band i starting at top + i * kBandRows; false when the
// Graphics maps its coordinates to pixels other than by a whole-pixel shift (a band's clip then
// reaches beyond its rows), or when the bands cover more than half of the clip's rows.
bool band_clips(juce::Graphics& g, const juce::Rectangle<int>& clip, int top, int bottom,
                std::vector<juce::Rectangle<int>>& out)
{
    int64_t area = 0;
    for (int y = top; y < bottom; y += kBandRows) {
        const juce::Rectangle<int> rows(clip.getX(), y, clip.getWidth(), std::min(kBandRows, bottom - y));
        juce::Rectangle<int> b;
        {
            const juce::Graphics::ScopedSaveState save(g);
            if (g.reduceClipRegion(rows))
                b = g.getClipBounds();
        }
        if (!rows.contains(b))
            return false;
        area += int64_t(b.getWidth()) * b.getHeight();
        out.push_back(b);
    }
    return area * 2 <= int64_t(clip.getWidth()) * (bottom - top);
}

// Whether, in each band's rows, the path lies left of the band's clip's right side (or that side
// is the whole clip's): the toolkit moves an edge beyond a table's right side to within its last
// column, which would change that column's level where the band ends short of the clip.
bool ends_within(const juce::Path& path, const juce::AffineTransform& t, const juce::Rectangle<int>& clip, int top,
                 const std::vector<juce::Rectangle<int>>& bands)
{
    const int n = static_cast<int>(bands.size());
    std::vector<float> right(static_cast<size_t>(n), -std::numeric_limits<float>::infinity());
    constexpr float kSlack = 1.0f / 64;  // beyond the toolkit's rounding to 1/256 of a pixel
    for (juce::PathFlatteningIterator it(path, t); it.next();) {
        const float ya = std::min(it.y1, it.y2), yb = std::max(it.y1, it.y2);
        const int first = std::max(0, static_cast<int>(std::floor((ya - kSlack - top) / kBandRows)));
        const int last = std::min(n - 1, static_cast<int>(std::floor((yb + kSlack - top) / kBandRows)));
        for (int i = first; i <= last; ++i) {
            // The segment's part within the band's rows, a little beyond them.
            const float lo = std::max(ya, static_cast<float>(top + i * kBandRows) - kSlack);
            const float hi = std::min(yb, static_cast<float>(top + (i + 1) * kBandRows) + kSlack);
            auto x_at = [&](float y) {
                return it.y2 == it.y1 ? std::max(it.x1, it.x2) : it.x1 + (it.x2 - it.x1) * (y - it.y1) / (it.y2 - it.y1);
            };
            right[size_t(i)] = std::max({right[size_t(i)], x_at(lo), x_at(hi)});
        }
    }
    for (int i = 0; i < n; ++i) {
        const auto& b = bands[size_t(i)];
        if (!b.isEmpty() && b.getRight() < clip.getRight() && !(right[size_t(i)] < b.getRight() - kSlack))
            return false;
    }
    return true;
}

}  // namespace

bool fill_in_rows(juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform, bool byPlace)
{
    const juce::Rectangle<int> clip = g.getClipBounds();
    const juce::Rectangle<int> reach =
        path.getBoundsTransformed(transform).getSmallestIntegerContainer().getIntersection(clip);
    std::vector<juce::Rectangle<int>> bands;
    if (!byPlace || reach.getHeight() < kFewestBands * kBandRows ||
        g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f ||
        !band_clips(g, clip, reach.getY(), reach.getBottom(), bands) ||
        !ends_within(path, transform, clip, reach.getY(), bands)) {
        g.fillPath(path, transform);
        return false;
    }
    for (size_t i = 0; i < bands.size(); ++i) {
        if (bands[i].isEmpty())
            continue;
        const int y = reach.getY() + static_cast<int>(i) * kBandRows;
        const juce::Graphics::ScopedSaveState save(g);
        if (g.reduceClipRegion(clip.getX(), y, clip.getWidth(), std::min(kBandRows, reach.getBottom() - y)))
            g.fillPath(path, transform);
    }
    return true;
}

}  // namespace kiv::graphics
