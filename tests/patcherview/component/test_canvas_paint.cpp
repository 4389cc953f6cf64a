/*
 * Checks what an editor's canvas draws by two routes. The grid cases write a grid size into the
 * patcher, set a zoom, ask the canvas to bring its grid tile up to date and read the tile's
 * measures and build count. The drawing cases render the canvas into an image and compare single
 * pixels with a known background. The last two cases cover the snapshot of a selection, which must
 * leave the patcher's state alone, and the canvas's keyboard focus order.
 */
#include "component/component_fixture.h"
#include "kiv/jcordgeometry.h"
#include "view/view_methods.h"

namespace kiv::test {
namespace {

using kiv::patcherview::PatcherContentComponent;
using kiv::patcherview::PatcherKeyboardFocusTraverser;

class Canvas : public ComponentTest {
protected:
    // The base comes first because it creates the patcher and view used here. A white background
    // and an unlocked view give the pixel tests a known colour to compare with.
    void SetUp() override
    {
        ComponentTest::SetUp();
        set(p, "editing_bgcolor", numbers({1, 1, 1, 1}));
        set(view, "locked", {num(0)});
    }
    PatcherContentComponent& canvas() { return static_cast<PatcherContentComponent&>(c->getCanvas()); }
    // Drawn at scale 1 from the canvas's own bounds, so image pixels are canvas coordinates and no
    // window is needed.
    juce::Image render() { return canvas().createComponentSnapshot(canvas().getLocalBounds(), true, 1.0f); }
    // Written past the attribute's own limits, as the drawing must cope with any grid size.
    void gridSize(double x, double y) { p->gridsize = {x, y}; }
};

TEST_F(Canvas, TheGridTileHoldsWholeCellsAndKeepsItsRoundingError)
{
    struct Case {
        double grid, zoom;
        int tileWidth;
        double cell, error;
    };
    // A cell is grid times zoom, and the error is the whole-pixel tile width less the exact width
    // of its cells. At 15 and 1.25 a cell is 18.75, 27 cells take 506.25, the tile is 506 wide and
    // the error is -0.25. The other cells are whole pixels, such as 34 of 15 in 510, and leave no
    // error.
    for (const Case k : {Case{15, 1, 510, 15, 0}, Case{15, 1.25, 506, 18.75, -0.25}, Case{600, 1, 600, 600, 0},
                         Case{10, 0.5, 510, 5, 0}}) {
        SCOPED_TRACE(testing::Message() << k.grid << " at " << k.zoom);
        gridSize(k.grid, k.grid);
        c->ZoomTo(k.zoom, false, {0, 0});
        canvas().makeGridBrushImageCurrent();
        EXPECT_EQ(canvas().getGridImage().getWidth(), k.tileWidth);
        EXPECT_EQ(canvas().getGridImage().getHeight(), k.tileWidth);
        EXPECT_DOUBLE_EQ(canvas().cellWidth, k.cell);
        EXPECT_NEAR(canvas().tileErrorX, k.error, 1e-9);
        EXPECT_NEAR(canvas().tileErrorY, k.error, 1e-9);
    }
}

TEST_F(Canvas, AZeroOrTinyGridSizeMakesNoTile)
{
    // One axis of zero is enough to drop the tile. A cell width of 0 marks that there is none, and
    // the unchanged build count shows that no image was made on the way.
    for (auto size : {std::pair{0.0, 15.0}, std::pair{15.0, 0.0}, std::pair{0.0001, 0.0001}}) {
        gridSize(size.first, size.second);
        const int builds = canvas().tileBuilds;
        canvas().makeGridBrushImageCurrent();
        EXPECT_EQ(canvas().cellWidth, 0);
        EXPECT_EQ(canvas().tileBuilds, builds);
    }
    gridSize(0, 15);
    const juce::Image image = render();
    for (int x : {0, 15, 30, 200})
        EXPECT_EQ(image.getPixelAt(x, 7), juce::Colours::white) << x;
}

// A cell of one tile needs that many pixels squared: a huge grid size draws no grid either.
TEST_F(Canvas, AHugeGridSizeMakesNoTile)
{
    // The limit applies to the zoomed cell: 1500 at zoom 4 is 6000 pixels a side. 1e300 does not
    // even fit an integer pixel count.
    for (auto [size, zoom] : {std::pair{1e6, 1.0}, std::pair{1e300, 1.0}, std::pair{1500.0, 4.0}}) {
        SCOPED_TRACE(testing::Message() << size << " at " << zoom);
        gridSize(size, size);
        c->ZoomTo(zoom, false, {0, 0});
        const int builds = canvas().tileBuilds;
        canvas().makeGridBrushImageCurrent();
        EXPECT_EQ(canvas().cellWidth, 0);
        EXPECT_EQ(canvas().tileBuilds, builds);
        const juce::Image image = render();
        EXPECT_EQ(image.getPixelAt(100, 7), juce::Colours::white);
    }
}

TEST_F(Canvas, OnlyAChangeOfColourZoomOrModeRebuildsTheTile)
{
    gridSize(15, 15);
    // This first call settles any pending build, so the count read next is a fair baseline.
    canvas().makeGridBrushImageCurrent();
    const int builds = canvas().tileBuilds;
    canvas().makeGridBrushImageCurrent();
    EXPECT_EQ(canvas().tileBuilds, builds);
    set(p, "editing_bgcolor", numbers({0.2, 0.2, 0.2, 1}));
    canvas().makeGridBrushImageCurrent();
    // The second call after one change must reuse the tile, so the count rises by one and not two.
    canvas().makeGridBrushImageCurrent();
    EXPECT_EQ(canvas().tileBuilds, builds + 1);
    set(view, "grid", {num(1)});
    canvas().makeGridBrushImageCurrent();
    EXPECT_EQ(canvas().tileBuilds, builds + 2);
}

TEST_F(Canvas, GridLinesSitOnCellMultiplesOfTheCanvasOrigin)
{
    gridSize(15, 15);
    set(view, "grid", {num(1)});
    const juce::Colour line = juce::Colours::white.contrasting(0.1f);
    struct Case {
        double zoom;
        std::vector<int> onLine, between;
    };
    // At zoom 1.25 the lines fall at multiples of 18.75, rounded to whole pixels: 18.75 gives 19,
    // 37.5 gives 38, 56.25 gives 56 and 75 stays. Row 7 is read because it lies between horizontal
    // lines at both zooms.
    for (const Case& k : {Case{1, {0, 15, 150, 300}, {7, 16, 149}}, Case{1.25, {0, 19, 38, 56, 75}, {10, 28, 66}}}) {
        SCOPED_TRACE(k.zoom);
        c->ZoomTo(k.zoom, false, {0, 0});
        c->getViewport()->setViewPosition(0, 0);
        const juce::Image image = render();
        for (int x : k.onLine)
            EXPECT_EQ(image.getPixelAt(x, 7), line) << x;
        for (int x : k.between)
            EXPECT_EQ(image.getPixelAt(x, 7), juce::Colours::white) << x;
    }
}

TEST_F(Canvas, ALockedViewPaintsThePlainBackgroundOnly)
{
    gridSize(15, 15);
    set(view, "grid", {num(1)});
    set(p, "locked_bgcolor", numbers({1, 0, 0, 1}));
    set(view, "locked", {num(1)});
    const juce::Image image = render();
    // With a grid of 15 at zoom 1 each of these points lies on a grid line, the last through y =
    // 150, so a grid drawn in spite of the lock would show.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{15, 7}, std::pair{7, 15}, std::pair{200, 150}})
        EXPECT_EQ(image.getPixelAt(x, y), juce::Colours::red) << x << "," << y;
}

TEST_F(Canvas, TheDropFrameIsSixPixelsOfTranslucentMediumBlue)
{
    // No grid, so the frame is the only thing that can tint the white.
    gridSize(0, 0);
    kiv::patcherview::view_dragactive(view, 1);
    juce::Image image = render();
    // Medium blue at a quarter over white, to within the rounding of the blend.
    auto blended = [](juce::Colour c) {
        // Medium blue is 0, 0, 205. Red and green become 0.75 * 255 = 191.25, and blue 191.25 +
        // 205 / 4 = 242.5.
        return std::abs(c.getRed() - 191) <= 1 && std::abs(c.getGreen() - 191) <= 1 && std::abs(c.getBlue() - 242) <= 1 &&
               c.getAlpha() == 255;
    };
    for (int d : {0, 2, 5})
        EXPECT_TRUE(blended(image.getPixelAt(d, 100))) << d << " " << image.getPixelAt(d, 100).toString();
    EXPECT_EQ(image.getPixelAt(6, 100), juce::Colours::white);
    EXPECT_EQ(image.getPixelAt(100, 100), juce::Colours::white);

    kiv::patcherview::view_dragactive(view, 0);
    image = render();
    EXPECT_EQ(image.getPixelAt(2, 100), juce::Colours::white);
}

TEST_F(Canvas, ASnapshotOfTheSelectionLeavesEveryHiddenFlagAndTheSelectionAsTheyWere)
{
    tbox* hidden = boxAt(10, 10);
    tbox* chosen = boxAt(100, 10);
    tbox* other = boxAt(200, 10);
    jbox_set_hidden(reinterpret_cast<object*>(hidden), 1);
    auto b = [](tbox* t) { return reinterpret_cast<t_jbox*>(t); };
    ASSERT_EQ(jpatcher_connectobj(p, b(chosen), 0, b(other), 0, 0, 0, 1), 0);
    ASSERT_EQ(jpatcher_connectobj(p, b(other), 0, b(chosen), 0, 0, 0, 0), 0);
    c->setSelectedBoxes({reinterpret_cast<object*>(chosen)});

    // Lists boxes first and then cords, in patcher order, so two results can be compared entry by
    // entry.
    auto flags = [this] {
        std::vector<int> out;
        auto po = reinterpret_cast<object*>(p);
        for (object* x = jpatcher_get_firstobject(po); x; x = jbox_get_nextobject(x))
            out.push_back(jbox_get_hidden(x));
        for (object* l = jpatcher_get_firstline(po); l; l = jpatchline_get_nextline(l))
            out.push_back(jpatchline_get_hidden(l));
        return out;
    };
    const auto before = flags();
    ASSERT_EQ(before.size(), 5u);
    // The hidden box and the one hidden cord. Without this mix, a snapshot that simply cleared the
    // flags afterwards would pass too.
    ASSERT_EQ(std::count(before.begin(), before.end(), 1), 2);
    const juce::Image image = c->createPatcherSnapshot({10, 10, 50, 40}, true, true);
    EXPECT_EQ(flags(), before);
    EXPECT_EQ(c->getSelectedBoxes(), std::vector<object*>{reinterpret_cast<object*>(chosen)});
    EXPECT_EQ(image.getWidth(), 50);
    EXPECT_EQ(image.getHeight(), 40);
    // The fade time is static and shared by all editors, so a value left changed would reach later
    // cases.
    EXPECT_EQ(PatcherComponent::s_currentboxfadetime, PatcherComponent::s_boxfadetime);
    // An empty area stands for the whole canvas.
    EXPECT_EQ(c->createPatcherSnapshot({}, false, false).getBounds(), c->getCanvas().getLocalBounds());
}

TEST_F(Canvas, FocusOutsideTheBoxesFallsBackToTheCanvasForwardAndTheEditorBackward)
{
    PatcherKeyboardFocusTraverser traverser(*c);
    for (t_atom_long locked : {0, 1}) {
        set(view, "locked", {num(locked)});
        // The casts give the list a single element type, which the loop needs to deduce it.
        for (juce::Component* current : {static_cast<juce::Component*>(&c->getCanvas()), &c->getBoxesLayer(),
                                         static_cast<juce::Component*>(nullptr)}) {
            EXPECT_EQ(traverser.getNextComponent(current), &c->getCanvas());
            EXPECT_EQ(traverser.getPreviousComponent(current), c);
        }
    }
    EXPECT_EQ(traverser.getDefaultComponent(c), nullptr);
    // Ties the cases above to real use: the canvas itself hands out this kind of traverser.
    EXPECT_NE(dynamic_cast<PatcherKeyboardFocusTraverser*>(c->getCanvas().createKeyboardFocusTraverser().get()), nullptr);
}

}  // namespace
}  // namespace kiv::test
