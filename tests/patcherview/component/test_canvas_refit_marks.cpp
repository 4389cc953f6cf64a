// What the canvas marks for repainting when it refits itself after a box moves: every pixel that
// changes in sight, and nothing in sight when the change lies out of it.
#include "component_fixture.h"
#include "support/mark_recorder.h"

namespace kiv::test {
namespace {

class RefitMarks : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        ASSERT_EQ(set(view, "locked", {num(0)}), 0);
        show();
    }
    void TearDown() override
    {
        if (window)
            window->setCachedComponentImage(nullptr);
        ComponentTest::TearDown();
    }

    // The window's area where the canvas shows (the scroll bars aside).
    juce::Rectangle<int> inSight()
    {
        juce::Component* holder = c->getCanvas().getParentComponent();
        return window->getLocalArea(holder, holder->getLocalBounds());
    }
};

TEST_F(RefitMarks, ARefitMarksWhatChangesInSightOnly)
{
    struct Case {
        const char* name;
        bool scrolledToEnd;  // the view shows the canvas's bottom-right corner
        t_pt far;            // the moved box, out of sight unless scrolled to the end
        double dx, dy;
        bool quiet;  // nothing in sight may be marked
    };
    const Case cases[] = {
        {"grows out of sight", false, {1000, 800}, 10, 10, true},
        {"shrinks out of sight", false, {1000, 800}, -10, -10, true},
        {"grows past the end in sight", true, {1000, 800}, 10, 10, false},
        {"reaches left of the origin", false, {1000, 800}, -1100, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tbox* near = boxAt(20, 20);
        tbox* far = boxAt(k.far.x, k.far.y);
        c->doUpdateBounds(true);
        if (k.scrolledToEnd)
            c->getViewport()->setViewPosition(canvasSize().getWidth(), canvasSize().getHeight());
        pump();
        const juce::Rectangle<int> sizeBefore = canvasSize();
        const juce::Image before = window->createComponentSnapshot(window->getLocalBounds()).createCopy();

        auto* recorder = new MarkRecorder(*window);
        window->setCachedComponentImage(recorder);
        recorder->marked.clear();
        moveBy(far, k.dx, k.dy);
        EXPECT_NE(canvasSize(), sizeBefore) << "the canvas refits";
        const juce::Image after = window->createComponentSnapshot(window->getLocalBounds());
        juce::RectangleList<int> marked = recorder->marked;
        window->setCachedComponentImage(nullptr);

        const juce::Rectangle<int> sight = inSight();
        int changed = 0, unmarked = 0;
        for (int y = sight.getY(); y < sight.getBottom(); ++y)
            for (int x = sight.getX(); x < sight.getRight(); ++x)
                if (before.getPixelAt(x, y) != after.getPixelAt(x, y)) {
                    ++changed;
                    if (!marked.containsPoint(x, y))
                        ++unmarked;
                }
        EXPECT_EQ(unmarked, 0) << "of " << changed;
        if (k.quiet) {
            marked.clipTo(sight);
            EXPECT_TRUE(marked.isEmpty()) << "marked in sight: " << marked.getBounds().toString();
        }

        object_free(near);
        object_free(far);
        // Their fades would put off the next case's refit.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(true);
        c->getViewport()->setViewPosition(0, 0);
        pump();
    }
}

}  // namespace
}  // namespace kiv::test
