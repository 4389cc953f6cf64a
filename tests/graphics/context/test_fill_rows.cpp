// A fill in bands of rows through a clip region along a slanted path paints the pixels the
// toolkit paints filling at once through the same clip, whatever the context's transform.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "context/fill_rows.h"

namespace {

constexpr int kFillRowsSide = 420;

juce::Path fill_rows_stroked(juce::Path p, float width)
{
    juce::Path out;
    juce::PathStrokeType(width).createStrokedPath(out, p);
    return out;
}

juce::Path fill_rows_diagonal()  // a cord's outline from the bottom right to the top left
{
    juce::Path p;
    p.startNewSubPath(390.5f, 395);
    p.cubicTo(390, 415, 20, -10, 20.5f, 8);
    return fill_rows_stroked(p, 1.5f);
}

juce::Path fill_rows_level()  // a cord's outline across the image, nearly level
{
    juce::Path p;
    p.startNewSubPath(2, 180);
    p.cubicTo(2, 200, 398, 190, 397.5f, 215);
    return fill_rows_stroked(p, 1.5f);
}

juce::Path fill_rows_ring()  // a tall closed outline, with a hole
{
    juce::Path p;
    p.addEllipse(60, 20, 300, 380);
    p.addEllipse(100, 60, 220, 300);
    p.setUsingNonZeroWinding(false);
    return p;
}

// Rectangles along the diagonal, as a moved cord marks them.
juce::RectangleList<int> fill_rows_staircase(int pieces)
{
    juce::RectangleList<int> r;
    for (int i = 0; i < pieces; ++i) {
        const float t = (i + 0.5f) / pieces;
        const int x = static_cast<int>(390 - 370 * t), y = static_cast<int>(395 - 387 * t);
        r.add({x - 14, y - 14, 28, 28});
    }
    return r;
}

struct FillRowsCase {
    const char* name;
    juce::Path (*path)();
    juce::RectangleList<int> (*clip)();
    std::function<void(juce::Graphics&)> place;  // the context's transform
    bool banded;
};

juce::RectangleList<int> fill_rows_steps()
{
    return fill_rows_staircase(24);
}

juce::RectangleList<int> fill_rows_steps_and_level()  // the steps, and the level cord's row band
{
    juce::RectangleList<int> r = fill_rows_staircase(24);
    r.add({0, 176, 420, 44});
    return r;
}

juce::RectangleList<int> fill_rows_whole()
{
    return juce::RectangleList<int>({0, 0, kFillRowsSide, kFillRowsSide});
}

void fill_rows_as_is(juce::Graphics&) {}

const FillRowsCase kFillRowsCases[] = {
    {"diagonal through its steps", fill_rows_diagonal, fill_rows_steps, fill_rows_as_is, true},
    {"diagonal through its steps, moved by whole pixels", fill_rows_diagonal, fill_rows_steps,
     [](juce::Graphics& g) { g.setOrigin(3, -5); }, true},
    {"diagonal through its steps, moved by part of a pixel", fill_rows_diagonal, fill_rows_steps,
     [](juce::Graphics& g) { g.addTransform(juce::AffineTransform::translation(0.5f, 0.25f)); }, false},
    {"diagonal through its steps, zoomed", fill_rows_diagonal, fill_rows_steps,
     [](juce::Graphics& g) { g.addTransform(juce::AffineTransform::scale(1.5f)); }, false},
    {"diagonal through the whole image", fill_rows_diagonal, fill_rows_whole, fill_rows_as_is, false},
    // The level cord leaves the steps on their right: banded, its last columns would change.
    {"level cord crossing the steps", fill_rows_level, fill_rows_steps, fill_rows_as_is, false},
    {"level cord through its row band and the steps", fill_rows_level, fill_rows_steps_and_level, fill_rows_as_is,
     false},
    {"diagonal through the steps and a crossing band", fill_rows_diagonal, fill_rows_steps_and_level, fill_rows_as_is,
     true},
    {"ring through the steps", fill_rows_ring, fill_rows_steps, fill_rows_as_is, false},
};

juce::Image fill_rows_drawn(const FillRowsCase& k, bool inRows, bool& banded)
{
    juce::Image image(juce::Image::ARGB, kFillRowsSide, kFillRowsSide, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    k.place(g);
    g.reduceClipRegion(k.clip());
    g.setColour(juce::Colour(0xcc1a33b2));
    const auto t = juce::AffineTransform::translation(0.25f, 0);
    if (inRows)
        banded = kiv::graphics::fill_in_rows(g, k.path(), t);
    else
        g.fillPath(k.path(), t);
    return image;
}

TEST(FillInRows, PaintsWhatOneFillPaints)
{
    for (const FillRowsCase& k : kFillRowsCases) {
        SCOPED_TRACE(k.name);
        bool banded = false;
        const juce::Image whole = fill_rows_drawn(k, false, banded);
        const juce::Image rows = fill_rows_drawn(k, true, banded);
        EXPECT_EQ(banded, k.banded);
        const juce::Image::BitmapData a(whole, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b(rows, juce::Image::BitmapData::readOnly);
        int painted = 0, differ = 0;
        for (int y = 0; y < kFillRowsSide; ++y)
            for (int x = 0; x < kFillRowsSide; ++x) {
                const auto u = *reinterpret_cast<const uint32_t*>(a.getPixelPointer(x, y));
                const auto v = *reinterpret_cast<const uint32_t*>(b.getPixelPointer(x, y));
                painted += u != 0;
                differ += u != v;
            }
        EXPECT_GT(painted, 100);
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace
