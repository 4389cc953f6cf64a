// A stroke through a small clip, made of the path's segments near the clip, paints the pixels the
// toolkit paints when it strokes the whole path through the same clip; a fill of an outline cut
// short beyond the clip's sides paints what the whole outline does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "context/stroke_near.h"
#include "graphics/support/canvas.h"

namespace {

constexpr int kStrokeNearSide = 400;

juce::Path long_cord()  // across the whole image, nearly level
{
    juce::Path p;
    p.startNewSubPath(2, 180);
    p.cubicTo(2, 200, 398, 190, 397.5f, 215);
    return p;
}

juce::Path diagonal()
{
    juce::Path p;
    p.startNewSubPath(390.5f, 395);
    p.cubicTo(390, 415, 20, -10, 20.5f, 8);
    return p;
}

juce::Path zigzag()  // sharp turns: mitres and joints reach far from the path
{
    juce::Path p;
    p.startNewSubPath(5, 100);
    for (int i = 1; i <= 40; ++i)
        p.lineTo(5 + i * 9.7f, i % 2 ? 140.3f : 100);
    return p;
}

juce::Path ring()  // closed, its start within the clips below
{
    juce::Path p;
    p.startNewSubPath(200, 50);
    for (int i = 1; i < 60; ++i) {
        const double a = i * 2 * M_PI / 60;
        p.lineTo(static_cast<float>(200 + 170 * std::sin(a) + 0.3 * i), static_cast<float>(200 - 150 * std::cos(a)));
    }
    p.closeSubPath();
    return p;
}

juce::Path loops()  // crosses itself, and a second subpath crosses it
{
    juce::Path p;
    p.startNewSubPath(10, 300);
    p.cubicTo(600, 100, -200, 100, 390, 300);
    p.startNewSubPath(10, 310);
    p.lineTo(390, 250);
    p.lineTo(10, 260);
    return p;
}

juce::Path crossing()  // as loops, the second subpath closed and going on after its close
{
    juce::Path p = loops();
    p.closeSubPath();
    p.lineTo(395, 280);
    return p;
}

juce::Path closed_at_once()  // a line closed at once (the stroker takes its close as a subpath of its own), and a zigzag
{
    juce::Path p;
    p.startNewSubPath(390, 20);
    p.lineTo(10, 380);
    p.closeSubPath();
    p.startNewSubPath(10, 5);
    for (int i = 1; i <= 30; ++i)
        p.lineTo(10 + i * 12.5f, i % 2 ? 30.0f : 5);
    return p;
}

struct StrokeNearCase {
    const char* name;
    juce::Path (*path)();
    float thickness;
    juce::PathStrokeType::JointStyle joint;
    juce::PathStrokeType::EndCapStyle cap;
    float scale;  // the path's transform
    juce::Rectangle<int> clip;
    bool cut;  // whether segments are dropped
};

using Joint = juce::PathStrokeType::JointStyle;
using Cap = juce::PathStrokeType::EndCapStyle;

const StrokeNearCase kStrokeNearCases[] = {
    {"long_cord_middle", long_cord, 1.5f, Joint::mitered, Cap::butt, 1, {180, 170, 30, 60}, true},
    {"long_cord_left_edge", long_cord, 3, Joint::curved, Cap::rounded, 1, {0, 150, 12, 80}, true},
    {"long_cord_zoomed_out", long_cord, 1.5f, Joint::mitered, Cap::butt, 0.5f, {60, 80, 23, 40}, true},
    {"long_cord_zoomed_in", long_cord, 2, Joint::mitered, Cap::butt, 1.7f, {300, 300, 17, 40}, true},
    {"diagonal_piece", diagonal, 2, Joint::mitered, Cap::butt, 1, {150, 150, 41, 37}, true},
    {"diagonal_end", diagonal, 2, Joint::beveled, Cap::square, 1, {0, 0, 40, 30}, true},
    {"zigzag_mitres", zigzag, 4, Joint::mitered, Cap::square, 1, {190, 90, 20, 60}, true},
    {"zigzag_round", zigzag, 6, Joint::curved, Cap::rounded, 1, {100, 130, 35, 20}, true},
    {"ring_at_its_start", ring, 2.5f, Joint::mitered, Cap::butt, 1, {185, 40, 40, 20}, false},
    {"ring_side", ring, 1, Joint::curved, Cap::butt, 1, {350, 180, 30, 50}, true},
    {"loops", loops, 3, Joint::mitered, Cap::butt, 1, {180, 230, 40, 60}, true},
    {"crossing", crossing, 3, Joint::mitered, Cap::butt, 1, {180, 230, 40, 60}, false},
    {"crossing_first_subpath", crossing, 3, Joint::mitered, Cap::butt, 1, {380, 285, 20, 20}, false},
    {"closed_at_once_end", closed_at_once, 6, Joint::mitered, Cap::square, 1, {0, 350, 40, 40}, false},
    {"closed_at_once_middle", closed_at_once, 6, Joint::mitered, Cap::square, 1, {180, 180, 40, 40}, false},
};

// The draw's reach for a stroke of the thickness into an image (one pixel per unit).
float stroke_near_reach(float thickness)
{
    return 4 * thickness + 3;
}

juce::Image drawn_through(const juce::Rectangle<int>& clip, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, kStrokeNearSide, kStrokeNearSide, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.reduceClipRegion(clip);
    g.setColour(juce::Colour(0xcc1a33b2));
    draw(g);
    return image;
}

// Pixels read as stored words, which is far quicker than one colour at a time.
uint32_t stored_pixel(const juce::Image::BitmapData& d, int x, int y)
{
    return *reinterpret_cast<const uint32_t*>(d.getPixelPointer(x, y));
}

int differing_pixels(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = 0; y < kStrokeNearSide; ++y)
        for (int x = 0; x < kStrokeNearSide; ++x)
            n += stored_pixel(da, x, y) != stored_pixel(db, x, y);
    return n;
}

int painted_pixels(const juce::Image& a)
{
    const juce::Image::BitmapData d(a, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = 0; y < kStrokeNearSide; ++y)
        for (int x = 0; x < kStrokeNearSide; ++x)
            n += stored_pixel(d, x, y) != 0;
    return n;
}

TEST(StrokeNearClip, SegmentsNearTheClipPaintWhatTheWholePathPaints)
{
    for (const StrokeNearCase& k : kStrokeNearCases) {
        SCOPED_TRACE(k.name);
        const juce::Path path = k.path();
        const juce::PathStrokeType type(k.thickness, k.joint, k.cap);
        const auto t = juce::AffineTransform::scale(k.scale);
        juce::Path near;
        const bool cut =
            kiv::graphics::segments_near(path, t, 1, stroke_near_reach(k.thickness), k.clip.toFloat(), near);
        ASSERT_EQ(cut, k.cut);
        if (cut)
            EXPECT_LT(near.getBounds().getWidth() * near.getBounds().getHeight(),
                      0.5f * path.getBoundsTransformed(t).getWidth() * path.getBoundsTransformed(t).getHeight());
        const juce::Image whole = drawn_through(k.clip, [&](juce::Graphics& g) { g.strokePath(path, type, t); });
        const juce::Image part = drawn_through(k.clip, [&](juce::Graphics& g) {
            if (cut)
                g.strokePath(near, type);
            else
                g.strokePath(path, type, t);
        });
        EXPECT_GT(painted_pixels(whole), 0) << "the clip meets the stroke";
        EXPECT_EQ(differing_pixels(whole, part), 0);
    }
}

void zigzag_in_context(t_jgraphics* g)
{
    jgraphics_move_to(g, 5, 100);
    for (int i = 1; i <= 40; ++i)
        jgraphics_line_to(g, 5 + i * 9.7f, i % 2 ? 140.3f : 100);
}

// Through a context: a clipped stroke paints what the toolkit paints for the whole path, the
// tips of its mitres included.
TEST(StrokeNearClip, ContextStrokeThroughClipMatchesTheToolkit)
{
    struct Drawn {
        const char* name;
        std::function<void(t_jgraphics*)> path;
        std::function<juce::Path()> same;
        double width;
        t_jgraphics_line_join join;
        Joint joint;
        juce::Rectangle<int> clip;
    };
    const Drawn cases[] = {
        {"cord", [](t_jgraphics* g) { jgraphics_move_to(g, 2, 180); jgraphics_curve_to(g, 2, 200, 398, 190, 397.5, 215); },
         long_cord, 1.5, JGRAPHICS_LINE_JOIN_MITER, Joint::mitered, {180, 170, 30, 60}},
        {"zigzag", zigzag_in_context,
         zigzag, 5, JGRAPHICS_LINE_JOIN_MITER, Joint::mitered, {190, 90, 20, 60}},
        {"mitre_tips", zigzag_in_context, zigzag, 5, JGRAPHICS_LINE_JOIN_MITER, Joint::mitered, {100, 86, 60, 10}},
    };
    for (const Drawn& k : cases) {
        SCOPED_TRACE(k.name);
        kiv::test::Canvas c(kStrokeNearSide, kStrokeNearSide);
        const t_jrgba colour{0xb2 / 255.0, 0x1a / 255.0, 0x33 / 255.0, 0xcc / 255.0};
        jgraphics_clip(c.g, k.clip.getX(), k.clip.getY(), k.clip.getWidth(), k.clip.getHeight());
        jgraphics_set_source_jrgba(c.g, &colour);
        jgraphics_set_line_width(c.g, k.width);
        jgraphics_set_line_join(c.g, k.join);
        jgraphics_set_line_cap(c.g, JGRAPHICS_LINE_CAP_BUTT);
        k.path(c.g);
        jgraphics_stroke(c.g);
        const juce::Path path = k.same();
        const juce::Image whole = drawn_through(k.clip, [&](juce::Graphics& g) {
            g.setColour(juce::Colour(0xccb21a33));
            g.strokePath(path, juce::PathStrokeType(static_cast<float>(k.width), k.joint, Cap::butt));
        });
        EXPECT_GT(painted_pixels(whole), 0);
        EXPECT_EQ(differing_pixels(whole, jgraphics_image_from_surface(c.surface)), 0);
    }
}

juce::Path cord_outline()  // as a cord's outline is filled
{
    juce::Path outline;
    juce::PathStrokeType(2.5f).createStrokedPath(outline, long_cord());
    return outline;
}

juce::Path round_capped_outline()  // its caps curves
{
    juce::Path outline;
    juce::PathStrokeType(3, Joint::curved, Cap::rounded).createStrokedPath(outline, long_cord());
    return outline;
}

juce::Path rings()  // curves all round, one ring in another
{
    juce::Path p;
    p.addEllipse(10, 10, 380, 380);
    p.addRoundedRectangle(60, 60, 280, 280, 40);
    for (int i = 0; i < 8; ++i)
        p.addEllipse(20 + i * 45.0f, 150, 30, 90);
    return p;
}

juce::Path bulge()  // a curve whose ends lie beyond the clip's left, bulging across it
{
    juce::Path p;
    p.startNewSubPath(5, 100);
    p.lineTo(3, 150);
    p.lineTo(5, 200);
    p.cubicTo(300, 150, 300, 250, 5, 300);
    p.closeSubPath();
    return p;
}

juce::Path closing_across()  // ends beyond the clip's left; its closing line crosses the clip
{
    juce::Path p;
    p.startNewSubPath(200, 100);
    for (int i = 0; i <= 4; ++i)
        p.lineTo(5 + (i % 2) * 3.0f, 100 + i * 50.0f);
    p.closeSubPath();
    return p;
}

juce::Path many_sided_square(bool evenOdd)  // its sides cut into many vertices, a hole in it
{
    juce::Path p;
    p.setUsingNonZeroWinding(!evenOdd);
    p.startNewSubPath(10, 10);
    for (int i = 1; i <= 40; ++i)
        p.lineTo(10 + i * 9.5f, 10 + (i % 3) * 0.3f);
    for (int i = 1; i <= 40; ++i)
        p.lineTo(390, 10 + i * 9.5f);
    for (int i = 1; i <= 40; ++i)
        p.lineTo(390 - i * 9.5f, 390);
    for (int i = 1; i < 40; ++i)
        p.lineTo(10 + (i % 2) * 0.7f, 390 - i * 9.5f);
    p.closeSubPath();
    p.addRectangle(150, 150, 100, 30);
    return p;
}

juce::Path star(bool evenOdd)  // overlapping itself
{
    juce::Path p;
    p.setUsingNonZeroWinding(!evenOdd);
    p.startNewSubPath(200, 5);
    for (int i = 1; i < 70; ++i) {
        const double a = i * 2 * M_PI * 3 / 7 + 0.001 * i;
        const double r = 190 - (i % 5) * 7;
        p.lineTo(static_cast<float>(200 + r * std::sin(a)), static_cast<float>(200 - r * std::cos(a)));
    }
    p.closeSubPath();
    return p;
}

juce::Path open_and_apart()  // open subpaths, one wholly beyond the clip's left, and a closed one there
{
    juce::Path p;
    p.startNewSubPath(2, 150);
    p.lineTo(20, 250);
    p.lineTo(9, 270);
    p.lineTo(3, 350);
    p.startNewSubPath(5, 300);
    for (int i = 1; i <= 40; ++i)
        p.lineTo(5 + i * 9.7f, i % 2 ? 200 : 290.5f);
    p.startNewSubPath(5, 20);
    for (int i = 1; i < 20; ++i)
        p.lineTo(5 + (i % 2) * 20.0f, 20 + i * 15.0f);
    p.closeSubPath();
    return p;
}

juce::Path open_beside()  // an open line beside the clip, and beyond its right a run crossing its rows twice
{
    juce::Path p;
    p.startNewSubPath(5, 100);
    p.lineTo(30, 390);
    p.startNewSubPath(300, 50);
    p.lineTo(350, 300);
    p.lineTo(380, 60);
    p.lineTo(390, 20);
    p.closeSubPath();
    return p;
}

struct PolygonNearCase {
    const char* name;
    juce::Path (*path)();
    juce::AffineTransform transform;
    juce::Rectangle<int> clip;
    bool cut;
};

const PolygonNearCase kPolygonNearCases[] = {
    {"cord_outline", cord_outline, {}, {180, 170, 30, 60}, true},
    {"cord_outline_zoomed", cord_outline, juce::AffineTransform::scale(1.7f), {300, 300, 17, 40}, true},
    {"square_inside", [] { return many_sided_square(false); }, {}, {140, 140, 60, 30}, true},
    {"square_edge_even_odd", [] { return many_sided_square(true); }, {}, {0, 100, 30, 40}, true},
    {"square_rotated", [] { return many_sided_square(false); },
     juce::AffineTransform::rotation(0.3f, 200, 200).scaled(0.9f, 0.9f, 200, 200), {260, 30, 40, 50}, true},
    {"star", [] { return star(false); }, {}, {20, 220, 45, 40}, true},
    {"star_even_odd", [] { return star(true); }, {}, {60, 120, 50, 40}, true},
    {"open_and_apart", open_and_apart, {}, {150, 230, 40, 50}, false},
    {"round_caps", round_capped_outline, {}, {180, 170, 30, 60}, true},
    {"rings", rings, {}, {30, 170, 40, 40}, true},
    {"rings_rotated", rings, juce::AffineTransform::rotation(-0.7f, 200, 200), {330, 150, 30, 100}, true},
    {"bulge", bulge, {}, {100, 180, 40, 40}, true},
    {"closing_across", closing_across, {}, {80, 180, 40, 40}, true},
    {"open_curve", long_cord, {}, {180, 170, 30, 60}, false},
    {"open_beside", open_beside, {}, {100, 150, 40, 50}, false},
};

TEST(FillNearClip, OutlinesCutBeyondTheClipFillWhatTheWholeOutlinesFill)
{
    for (const PolygonNearCase& k : kPolygonNearCases) {
        SCOPED_TRACE(k.name);
        const juce::Path path = k.path();
        juce::Path near;
        const bool cut = kiv::graphics::polygon_near(path, k.transform, k.clip.toFloat().expanded(3), near);
        ASSERT_EQ(cut, k.cut);
        if (cut)
            EXPECT_LT(near.getLength(), path.getLength());
        const juce::Image whole = drawn_through(k.clip, [&](juce::Graphics& g) { g.fillPath(path, k.transform); });
        const juce::Image part =
            drawn_through(k.clip, [&](juce::Graphics& g) { g.fillPath(cut ? near : path, k.transform); });
        EXPECT_GT(painted_pixels(whole), 0) << "the clip meets the fill";
        EXPECT_EQ(differing_pixels(whole, part), 0);
    }
}

// Through a context: a clipped fill of a cord's outline paints what the toolkit paints.
TEST(FillNearClip, ContextFillThroughClipMatchesTheToolkit)
{
    const juce::Path outline = cord_outline();
    const juce::Rectangle<int> clip(180, 170, 30, 60);
    kiv::test::Canvas c(kStrokeNearSide, kStrokeNearSide);
    const t_jrgba colour{0xb2 / 255.0, 0x1a / 255.0, 0x33 / 255.0, 0xcc / 255.0};
    jgraphics_clip(c.g, clip.getX(), clip.getY(), clip.getWidth(), clip.getHeight());
    jgraphics_set_source_jrgba(c.g, &colour);
    for (juce::Path::Iterator it(outline); it.next();) {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            jgraphics_move_to(c.g, it.x1, it.y1);
        else if (it.elementType == juce::Path::Iterator::lineTo)
            jgraphics_line_to(c.g, it.x1, it.y1);
        else if (it.elementType == juce::Path::Iterator::closePath)
            jgraphics_close_path(c.g);
    }
    jgraphics_fill(c.g);
    const juce::Image whole = drawn_through(clip, [&](juce::Graphics& g) {
        g.setColour(juce::Colour(0xccb21a33));
        g.fillPath(outline);
    });
    EXPECT_GT(painted_pixels(whole), 0);
    EXPECT_EQ(differing_pixels(whole, jgraphics_image_from_surface(c.surface)), 0);
}

// A path within reach of the area is kept whole; far from it, nothing is kept.
TEST(StrokeNearClip, KeepsOnlySegmentsNearTheArea)
{
    juce::Path line;
    line.startNewSubPath(0, 50);
    for (int i = 1; i <= 100; ++i)
        line.lineTo(i * 10.0f, 50);
    juce::Path out;
    EXPECT_FALSE(kiv::graphics::segments_near(line, {}, 1, 5, {-10, 0, 1100, 100}, out));
    ASSERT_TRUE(kiv::graphics::segments_near(line, {}, 1, 5, {500, 40, 20, 20}, out));
    const auto kept = out.getBounds();
    EXPECT_LE(kept.getX(), 480);  // with the neighbour before the near ones
    EXPECT_GE(kept.getRight(), 540);
    EXPECT_LT(kept.getWidth(), 80);
    ASSERT_TRUE(kiv::graphics::segments_near(line, {}, 1, 5, {0, 500, 20, 20}, out));
    EXPECT_TRUE(out.isEmpty());
}

}  // namespace
