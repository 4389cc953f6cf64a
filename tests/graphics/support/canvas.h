// A context drawing into a fresh transparent image, and ways to read what it drew.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kiv/jgraphics.h"
#include "kiv/jgraphics_juce.h"

namespace kiv::test {

// One pixel's channels as bytes, not premultiplied.
struct Rgba {
    int r, g, b, a;
};

inline Rgba pixel_of(t_jsurface* s, int x, int y)
{
    const juce::Colour c = jgraphics_image_from_surface(s).getPixelAt(x, y);
    return {c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()};
}

// Each channel within tolerance.
inline ::testing::AssertionResult near(Rgba actual, Rgba expected, int tolerance = 2)
{
    const int d[4] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b, actual.a - expected.a};
    for (int v : d)
        if (v > tolerance || v < -tolerance)
            return ::testing::AssertionFailure()
                   << "(" << actual.r << "," << actual.g << "," << actual.b << "," << actual.a << ") is not ("
                   << expected.r << "," << expected.g << "," << expected.b << "," << expected.a << ")";
    return ::testing::AssertionSuccess();
}

// Lengths of the runs of opaque (alpha above half) and clear pixels along n pixels, from the
// first; opaque(i) tells the i-th.
template <typename Opaque>
std::vector<int> runs_along(int n, Opaque opaque)
{
    std::vector<int> out;
    bool on = opaque(0);
    int length = 0;
    for (int i = 0; i < n; ++i) {
        const bool now = opaque(i);
        if (now != on) {
            out.push_back(length);
            length = 0;
            on = now;
        }
        ++length;
    }
    out.push_back(length);
    return out;
}

// Along a row, from x 0; along a column, from y 0.
inline std::vector<int> row_runs(t_jsurface* s, int y)
{
    return runs_along(jgraphics_image_surface_get_width(s), [&](int x) { return pixel_of(s, x, y).a > 127; });
}

inline std::vector<int> column_runs(t_jsurface* s, int x)
{
    return runs_along(jgraphics_image_surface_get_height(s), [&](int y) { return pixel_of(s, x, y).a > 127; });
}

class Canvas {
public:
    Canvas(int width, int height)
        : surface(jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, width, height)), g(jgraphics_create(surface))
    {
    }
    ~Canvas()
    {
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    Rgba at(int x, int y) const { return pixel_of(surface, x, y); }
    int alpha(int x, int y) const { return at(x, y).a; }

    // Coverage of a column, in pixels: the alphas from top to bottom summed over 255.
    double column_coverage(int x) const
    {
        double sum = 0;
        for (int y = 0; y < jgraphics_image_surface_get_height(surface); ++y)
            sum += alpha(x, y);
        return sum / 255.0;
    }

    std::vector<int> runs(int y) const { return row_runs(surface, y); }
    std::vector<int> column(int x) const { return column_runs(surface, x); }

    t_jsurface* surface;
    t_jgraphics* g;
};

}  // namespace kiv::test
