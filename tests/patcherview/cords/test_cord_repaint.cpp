// What a cord marks for repainting when a box it joins moves: the pixels along its old and new
// paths, every pixel either paints among them, and far less than its bounding boxes.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "cord_fixture.h"
#include "kiv/jpatcherview.h"
#include "support/mark_recorder.h"

namespace kiv::test {
namespace {

// A painter of its own: a stroke far wider than any built-in one.
void wide_painter(t_jpatchline* x, object* view, t_atom_long, t_atom_long)
{
    auto* g = static_cast<t_jgraphics*>(patcherview_get_jgraphics(view));
    t_jpath* path = jpatchline_getpath(x);
    if (!g || !path)
        return;
    jgraphics_append_path(g, path);
    jgraphics_set_line_width(g, 16);
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    jgraphics_stroke(g);
}

class CordRepaint : public CordTest {
protected:
    void SetUp() override
    {
        CordTest::SetUp();
        show();
    }
    void TearDown() override
    {
        if (window)
            window->setCachedComponentImage(nullptr);
        CordTest::TearDown();
    }

    // The window pixels where the cords layer paints something.
    std::vector<juce::Point<int>> paintedPixels()
    {
        const juce::Image img = paintCanvas();
        std::vector<juce::Point<int>> out;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                if (img.getPixelAt(x, y).getAlpha() != 0) {
                    const auto w = window->getLocalPoint(&c->getCordsLayer(), juce::Point<int>(x, y));
                    if (window->getLocalBounds().contains(w))
                        out.push_back(w);
                }
        return out;
    }

    // The canvas point shown at the window point.
    t_pt canvasAt(juce::Point<int> w)
    {
        const auto p = c->getCanvas().getLocalPoint(window.get(), w);
        const auto q = c->getZoomController()->pixelToCanvas(p.x, p.y);
        return {q.x, q.y};
    }
};

TEST_F(CordRepaint, AMovedBoxMarksItsCordsPathsOnly)
{
    struct Case {
        const char* name;
        double zoom;
        bool selected, hovered;
        bool hoveredLate;     // the pointer comes over the cord once it is placed
        const char* painter;  // null: a message cord
        double most;          // the largest share of the cord's old and new bounds marked
    };
    jpatchline_addpaintmethod(sym("t_wide"), &wide_painter, 1, 1);
    const Case cases[] = {
        {"message cord", 1, false, false, false, nullptr, 0.25},
        {"selected and under the pointer", 1, true, true, false, nullptr, 0.25},
        {"under the pointer once placed", 1, false, false, true, nullptr, 1},
        {"zoomed in", 2, false, false, false, nullptr, 0.25},
        {"signal cord", 1, false, false, false, "signal", 0.25},
        {"painter of its own", 1, false, false, false, "t_wide", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(set(view, "zoomfactor", {dbl(k.zoom)}), 0);
        // A cord slanting across most of the window.
        const t_pt from = canvasAt({20, 10}), to = canvasAt({300, 230});
        tbox* a = boxAt(from.x, from.y, 40, 22);
        tbox* b = boxAt(to.x, to.y, 40, 22);
        t_jpatchline* l = cord(a, 0, b, 0);
        ASSERT_NE(l, nullptr);
        if (k.painter) {
            atom d;
            atom_setsym(&d, sym(k.painter));
            ASSERT_EQ(object_attr_setvalueof(l, sym("defpaintmethod"), 1, &d), 0);
        }
        pump();
        PatchlineComponent* v = viewOf(l);
        ASSERT_NE(v, nullptr);
        if (k.selected)
            c->setSelectedLines({reinterpret_cast<object*>(l)});
        if (k.hovered)
            v->setMouseIsOver(true);
        // The view has been placed once and painted since, as a shown cord has.
        moveBy(b, 10, 0);
        if (k.hoveredLate)
            v->setMouseIsOver(true);
        std::vector<juce::Point<int>> before = paintedPixels();
        ASSERT_FALSE(before.empty());

        auto* recorder = new MarkRecorder(*window);
        window->setCachedComponentImage(recorder);
        recorder->marked.clear();
        const auto oldBounds = window->getLocalArea(&c->getCordsLayer(), v->getBounds());
        moveBy(b, -10, 8);
        const auto newBounds = window->getLocalArea(&c->getCordsLayer(), v->getBounds());
        const std::vector<juce::Point<int>> after = paintedPixels();
        juce::RectangleList<int> marked = recorder->marked;
        window->setCachedComponentImage(nullptr);

        int unmarked = 0;
        before.insert(before.end(), after.begin(), after.end());
        for (const auto& px : before)
            if (!marked.containsPoint(px))
                ++unmarked;
        EXPECT_EQ(unmarked, 0) << "of " << before.size();

        juce::RectangleList<int> bounds(oldBounds);
        bounds.add(newBounds);
        bounds.clipTo(window->getLocalBounds());
        marked.clipTo(bounds);
        double area = 0, whole = 0;
        for (const auto& r : marked)
            area += double(r.getWidth()) * r.getHeight();
        for (const auto& r : bounds)
            whole += double(r.getWidth()) * r.getHeight();
        EXPECT_LE(area / whole, k.most);

        if (k.selected)
            c->setSelectedLines({});
        v->setMouseIsOver(false);
        object_free(l);
        object_free(a);
        object_free(b);
        pump();
    }
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

// A cord turning sharply at its last midpoint: moving the box it enters swings the mitred tip
// of that turn, and every pixel that changes must be among those marked.
TEST_F(CordRepaint, ASharpTurnNextToAMovedBoxIsRepainted)
{
    struct Case {
        const char* name;
        const char* painter;  // null: a message cord
        bool curved;
    };
    const Case cases[] = {
        {"message cord, straight", nullptr, false},
        {"multichannel cord, straight", "multichannelsignal", false},
        {"multichannel cord, curved", "multichannelsignal", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        eventcontext_begin(EVENTCONTEXT_KIND_STARTUP, 0, 0, nullptr);
        jpatchline_setcurved(1, &(one = atomOf(k.curved ? 1 : 0)), 0);
        eventcontext_end();
        const t_pt from = canvasAt({20, 10}), turn = canvasAt({80, 230}), to = canvasAt({110, 30});
        tbox* a = boxAt(from.x, from.y, 40, 22);
        tbox* b = boxAt(to.x, to.y, 40, 22);
        t_jpatchline* l = cord(a, 0, b, 0);
        ASSERT_NE(l, nullptr);
        if (k.painter) {
            atom d;
            atom_setsym(&d, sym(k.painter));
            ASSERT_EQ(object_attr_setvalueof(l, sym("defpaintmethod"), 1, &d), 0);
        }
        setMidpoints(l, {turn.x, turn.y});
        pump();
        PatchlineComponent* v = viewOf(l);
        ASSERT_NE(v, nullptr);
        moveBy(b, 10, 0);
        const juce::Image before = paintCanvas().createCopy();

        auto* recorder = new MarkRecorder(*window);
        window->setCachedComponentImage(recorder);
        recorder->marked.clear();
        moveBy(b, -14, 6);
        const juce::Image after = paintCanvas();
        juce::RectangleList<int> marked = recorder->marked;
        window->setCachedComponentImage(nullptr);

        int changed = 0, unmarked = 0;
        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x) {
                if (before.getPixelAt(x, y) == after.getPixelAt(x, y))
                    continue;
                const auto w = window->getLocalPoint(&c->getCordsLayer(), juce::Point<int>(x, y));
                if (!window->getLocalBounds().contains(w))
                    continue;
                ++changed;
                if (!marked.containsPoint(w))
                    ++unmarked;
            }
        EXPECT_GT(changed, 0);
        EXPECT_EQ(unmarked, 0) << "of " << changed;

        object_free(l);
        object_free(a);
        object_free(b);
        pump();
    }
    eventcontext_begin(EVENTCONTEXT_KIND_STARTUP, 0, 0, nullptr);
    jpatchline_setcurved(1, &(one = atomOf(1)), 0);
    eventcontext_end();
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

// The window painted whole, or only the area marked since over what it showed before (that area
// cleared first, as the window's peer does).
juce::Image window_painted(juce::Component& window, const juce::Image& over = {},
                           const juce::RectangleList<int>& marked = {})
{
    juce::Image img = over.isValid() ? over.createCopy()
                                     : juce::Image(juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
    for (const auto& r : marked)
        img.clear(r);
    juce::Graphics g(img);
    if (over.isValid() && !g.reduceClipRegion(marked))
        return img;
    window.paintEntireComponent(g, true);
    return img;
}

// How the cords of a crossing scene are drawn.
struct CrossingLook {
    const char* name;
    double zoom;
    const char* painter;  // null: message cords
    bool selected, hovered;
    bool far;  // with cords reaching far out of the window: one to the moved box, one across
};

// A box joined to two others, its cords crossed by two that stay, across the window.
class CrossingCords : public CordRepaint {
protected:
    void build(const CrossingLook& k)
    {
        ASSERT_EQ(set(view, "zoomfactor", {dbl(k.zoom)}), 0);
        look = k;
        const t_pt p0 = canvasAt({20, 10}), p1 = canvasAt({300, 230}), p2 = canvasAt({330, 20}),
                   p3 = canvasAt({30, 240}), p4 = canvasAt({180, 120});
        boxes = {boxAt(p0.x, p0.y, 40, 22), boxAt(p1.x, p1.y, 40, 22), boxAt(p2.x, p2.y, 40, 22),
                 boxAt(p3.x, p3.y, 40, 22), boxAt(p4.x, p4.y, 40, 22)};
        tbox *a = boxes[0], *b = boxes[1], *s = boxes[2], *d = boxes[3];
        moved = boxes[4];
        lines = {cord(a, 0, moved, 0), cord(moved, 0, b, 0), cord(s, 0, d, 0), cord(d, 0, s, 0)};
        for (t_jpatchline* l : lines) {
            ASSERT_NE(l, nullptr);
            if (k.painter) {
                atom v;
                atom_setsym(&v, sym(k.painter));
                ASSERT_EQ(object_attr_setvalueof(l, sym("defpaintmethod"), 1, &v), 0);
            }
        }
        if (k.far) {
            const t_pt f0 = canvasAt({1400, 1100}), f1 = canvasAt({-700, 110}), f2 = canvasAt({1300, 150});
            for (const t_pt& f : {f0, f1, f2})
                boxes.push_back(boxAt(f.x, f.y, 40, 22));
            for (t_jpatchline* l : {cord(boxes[5], 0, moved, 0), cord(boxes[6], 0, boxes[7], 0)}) {
                ASSERT_NE(l, nullptr);
                lines.push_back(l);
                if (k.painter) {
                    atom v;
                    atom_setsym(&v, sym(k.painter));
                    ASSERT_EQ(object_attr_setvalueof(l, sym("defpaintmethod"), 1, &v), 0);
                }
            }
        }
        pump();
        if (k.selected)
            c->setSelectedLines({reinterpret_cast<object*>(lines[0])});
        if (k.hovered)
            viewOf(lines[1])->setMouseIsOver(true);
    }
    void clear()
    {
        if (look.selected)
            c->setSelectedLines({});
        if (look.hovered && viewOf(lines[1]))
            viewOf(lines[1])->setMouseIsOver(false);
        for (t_jpatchline* l : lines)
            if (l)
                object_free(l);
        for (tbox* box : boxes)
            object_free(box);
        lines.clear();
        boxes.clear();
        pump();
    }

    CrossingLook look{};
    std::vector<tbox*> boxes;
    std::vector<t_jpatchline*> lines;
    tbox* moved = nullptr;
};

// After a box moves, painting only what its cords and it marked gives the pixels of a whole
// repaint, also where cords that did not move cross the marked area.
TEST_F(CrossingCords, ARepaintOfTheMarkedAreaMatchesAWholeRepaint)
{
    const CrossingLook looks[] = {
        {"message cords", 1, nullptr, false, false, false},
        {"zoomed in", 1.5, nullptr, false, false, false},
        {"signal cords", 1, "signal", false, false, false},
        {"multichannel cords", 1, "multichannelsignal", false, false, false},
        {"selected and under the pointer", 1, nullptr, true, true, false},
        {"long cords", 1, nullptr, false, false, true},
        {"long signal cords zoomed in", 1.5, "signal", false, false, true},
        {"long cords selected and under the pointer", 1, nullptr, true, true, true},
    };
    for (const CrossingLook& k : looks) {
        SCOPED_TRACE(k.name);
        build(k);
        moveBy(moved, 10, 0);
        const juce::Image before = window_painted(*window);

        auto* recorder = new MarkRecorder(*window);
        window->setCachedComponentImage(recorder);
        recorder->marked.clear();
        moveBy(moved, -16, 9);
        const juce::RectangleList<int> marked = recorder->marked;
        window->setCachedComponentImage(nullptr);
        ASSERT_FALSE(marked.isEmpty());
        const juce::Image partial = window_painted(*window, before, marked);
        const juce::Image whole = window_painted(*window);

        // Where a slanted cord leaves a marked area on its right, the toolkit ends its coverage
        // within the area's last column: a level or two less there than in a whole repaint.
        auto rounded_at_right_edge = [&](int x, int y) {
            const juce::PixelARGB a = partial.getPixelAt(x, y).getPixelARGB(), b = whole.getPixelAt(x, y).getPixelARGB();
            if (std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                          std::abs(a.getBlue() - b.getBlue()), std::abs(a.getAlpha() - b.getAlpha())}) > 2)
                return false;
            for (const auto& r : marked)
                if (x == r.getRight() - 1 && y >= r.getY() && y < r.getBottom())
                    return true;
            return false;
        };
        int differ = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                if (partial.getPixelAt(x, y) != whole.getPixelAt(x, y) && !(k.far && rounded_at_right_edge(x, y)))
                    ++differ;
        EXPECT_EQ(differ, 0);
        clear();
    }
}

// Each pixel at the edge of what the cords paint, repainted alone, shows a cord as a whole repaint
// does: a cord view skips its paint only where the repainted area holds none of its pixels.
TEST_F(CrossingCords, EachEdgePixelOfACordRepaintedAloneShowsTheCord)
{
    const CrossingLook looks[] = {
        {"message cords", 1, nullptr, false, false, false},
        {"multichannel cords zoomed in", 1.5, "multichannelsignal", false, false, false},
        {"selected and under the pointer", 2, nullptr, true, true, false},
        {"long cords", 1, nullptr, false, false, true},
    };
    // Levels apart in any premultiplied channel.
    auto apart = [](juce::Colour u, juce::Colour v) {
        const juce::PixelARGB a = u.getPixelARGB(), b = v.getPixelARGB();
        return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                         std::abs(a.getBlue() - b.getBlue()), std::abs(a.getAlpha() - b.getAlpha())});
    };
    for (const CrossingLook& k : looks) {
        SCOPED_TRACE(k.name);
        build(k);
        // Before any move (the cords' reach found as they paint) and after one.
        for (const bool afterMove : {false, true}) {
            SCOPED_TRACE(afterMove ? "after a move" : "before any move");
            if (afterMove)
                moveBy(moved, 7, 5);
            const juce::Image whole = window_painted(*window);
            c->getCordsLayer().setVisible(false);
            const juce::Image bare = window_painted(*window);
            c->getCordsLayer().setVisible(true);
            const juce::Image cords = paintCanvas();
            auto inked = [&](int x, int y) {
                return cords.getBounds().contains(x, y) && cords.getPixelAt(x, y).getAlpha() != 0;
            };
            juce::Image img = whole.createCopy();
            int edge = 0, blank = 0;
            for (int y = 0; y < cords.getHeight(); ++y)
                for (int x = 0; x < cords.getWidth(); ++x) {
                    // Every fourth pixel of the edge, which suffices to find a reach too short.
                    if ((x + y) % 4 || !inked(x, y) ||
                        (inked(x - 1, y) && inked(x + 1, y) && inked(x, y - 1) && inked(x, y + 1)))
                        continue;
                    const auto w = window->getLocalPoint(&c->getCordsLayer(), juce::Point<int>(x, y));
                    // A pixel the cords change by a few levels only may round apart in a smaller clip.
                    if (!window->getLocalBounds().contains(w) ||
                        apart(whole.getPixelAt(w.x, w.y), bare.getPixelAt(w.x, w.y)) <= 4)
                        continue;
                    const juce::Rectangle<int> r(w.x, w.y, 1, 1);
                    img.clear(r);
                    {
                        juce::Graphics g(img);
                        g.reduceClipRegion(r);
                        window->paintEntireComponent(g, true);
                    }
                    ++edge;
                    if (apart(img.getPixelAt(w.x, w.y), bare.getPixelAt(w.x, w.y)) == 0)
                        ++blank;
                }
            EXPECT_GT(edge, 50);
            EXPECT_EQ(blank, 0) << "of " << edge << " edge pixels";
        }
        clear();
    }
}

}  // namespace
}  // namespace kiv::test
