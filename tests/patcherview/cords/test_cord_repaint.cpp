// What a cord marks for repainting when a box it joins moves: the pixels along its old and new
// paths, every pixel either paints among them, and far less than its bounding boxes.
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

// After a box moves, painting only what its cords and it marked gives the pixels of a whole
// repaint, also where cords that did not move cross the marked area.
TEST_F(CordRepaint, ARepaintOfTheMarkedAreaMatchesAWholeRepaint)
{
    struct Case {
        const char* name;
        double zoom;
        const char* painter;  // null: message cords
        bool selected, hovered;
    };
    const Case cases[] = {
        {"message cords", 1, nullptr, false, false},
        {"zoomed in", 1.5, nullptr, false, false},
        {"signal cords", 1, "signal", false, false},
        {"multichannel cords", 1, "multichannelsignal", false, false},
        {"selected and under the pointer", 1, nullptr, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(set(view, "zoomfactor", {dbl(k.zoom)}), 0);
        // The moved box's cords and two that stay, crossing them and the window.
        const t_pt p0 = canvasAt({20, 10}), p1 = canvasAt({300, 230}), p2 = canvasAt({330, 20}),
                   p3 = canvasAt({30, 240}), p4 = canvasAt({180, 120});
        tbox* a = boxAt(p0.x, p0.y, 40, 22);
        tbox* b = boxAt(p1.x, p1.y, 40, 22);
        tbox* s = boxAt(p2.x, p2.y, 40, 22);
        tbox* d = boxAt(p3.x, p3.y, 40, 22);
        tbox* m = boxAt(p4.x, p4.y, 40, 22);
        std::vector<t_jpatchline*> lines = {cord(a, 0, m, 0), cord(m, 0, b, 0), cord(s, 0, d, 0), cord(d, 0, s, 0)};
        for (t_jpatchline* l : lines) {
            ASSERT_NE(l, nullptr);
            if (k.painter) {
                atom v;
                atom_setsym(&v, sym(k.painter));
                ASSERT_EQ(object_attr_setvalueof(l, sym("defpaintmethod"), 1, &v), 0);
            }
        }
        pump();
        if (k.selected)
            c->setSelectedLines({reinterpret_cast<object*>(lines[0])});
        if (k.hovered)
            viewOf(lines[1])->setMouseIsOver(true);
        moveBy(m, 10, 0);
        const juce::Image before = window_painted(*window);

        auto* recorder = new MarkRecorder(*window);
        window->setCachedComponentImage(recorder);
        recorder->marked.clear();
        moveBy(m, -16, 9);
        const juce::RectangleList<int> marked = recorder->marked;
        window->setCachedComponentImage(nullptr);
        ASSERT_FALSE(marked.isEmpty());
        const juce::Image partial = window_painted(*window, before, marked);
        const juce::Image whole = window_painted(*window);

        int differ = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                if (partial.getPixelAt(x, y) != whole.getPixelAt(x, y))
                    ++differ;
        EXPECT_EQ(differ, 0);

        if (k.selected)
            c->setSelectedLines({});
        if (k.hovered)
            viewOf(lines[1])->setMouseIsOver(false);
        for (t_jpatchline* l : lines)
            object_free(l);
        for (tbox* box : {a, b, s, d, m})
            object_free(box);
        pump();
    }
}

}  // namespace
}  // namespace kiv::test
