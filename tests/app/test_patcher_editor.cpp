// The editor of a patcher opened by the program: its canvas and zoom, from a patcher file.
#include <gtest/gtest.h>

#include <fstream>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jviews.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "program_support.h"
#include "shell/startup.h"
#include "view/patcherview_internal.h"

namespace {

// A 400 by 300 patcher with one box that lies 50 units left of the origin.
constexpr const char* kLeftOfOrigin = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 0.0, 0.0, 400.0, 300.0 ],
  "enablehscroll" : 1, "enablevscroll" : 1, "boxanimatetime" : 200,
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ -50.0, 20.0, 60.0, 22.0 ], "text" : "t b" } } ],
  "lines" : [ ] } })";

// Two boxes further apart than a pixel coordinate reaches.
constexpr const char* kFarApart = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 0.0, 0.0, 400.0, 300.0 ],
  "enablehscroll" : 1, "enablevscroll" : 1,
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ -1200000000.0, 20.0, 60.0, 22.0 ], "text" : "t b" } },
              { "box" : { "id" : "obj-2", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 1200000000.0, 20.0, 60.0, 22.0 ], "text" : "t b" } } ],
  "lines" : [ ] } })";

// Fixture that writes the patcher text to a file, loads it through the file loader and keeps the
// patcher and its first view. SetUp asserts that the view has a component, so a test body can use
// view->component without checking it.
class PatcherEditor : public ::testing::Test {
protected:
    // Keeps the pointer and makes no copy, so the text must outlive the fixture; the string
    // literals used here do.
    explicit PatcherEditor(const char* text = kLeftOfOrigin) : text_(text) {}

    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        const std::string file = folder.path() + "/left.kivpat";
        // The unnamed stream is destroyed at the end of this statement, which closes and flushes
        // the file before fileload reads it.
        std::ofstream(file) << text_;
        short path = 0;
        char name[MAX_FILENAME_CHARS] = "";
        ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
        patcher = static_cast<t_jpatcher*>(fileload(name, path));
        ASSERT_NE(patcher, nullptr);
        if (!jpatcher_getfirstview(patcher))
            jpatcher_vis(patcher);
        sched_dequeue();
        sysqelem_dequeue();
        view = reinterpret_cast<t_patcherview*>(jpatcher_getfirstview(patcher));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->component, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, so patcher can still be null. It
        // is freed while the layers are still running.
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    double zoom() { return object_attr_getfloat(view, gensym("zoomfactor")); }
    t_kiv_err setZoom(double z) { return object_attr_setfloat(view, gensym("zoomfactor"), z); }

    const char* text_;
    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
};

// The box begins at x -50 and the patcher is 400 wide, so the canvas spans -50 to 400, or 450
// units, and an offset of 50 brings its left edge to pixel 0. The box's top is at 20, so y needs
// no offset.
TEST_F(PatcherEditor, TheCanvasReachesTheBoxLeftOfTheOriginWithoutMovingTheView)
{
    auto* c = view->component;
    EXPECT_EQ(c->getWidth(), 400);
    EXPECT_EQ(c->getHeight(), 300);
    EXPECT_EQ(c->getZoomController()->worldOffset, juce::Point<int>(50, 0));
    EXPECT_EQ(c->getCanvas().getWidth(), 450);
    // The canvas origin is where the view starts.
    const auto at = c->getViewport()->getViewPosition();
    EXPECT_EQ(c->worldToCanvas(at.x, at.y), juce::Point<double>(0, 0));
}

// The box has a box view around it that paints its selection outline and keeps its drawing
// layers.
TEST_F(PatcherEditor, TheBoxHasABoxViewThatPaintsItsSelection)
{
    object* box = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher));
    auto* bc = kiv::patcherview::as_box_component(view->component->getBoxComponent(box));
    ASSERT_NE(bc, nullptr);
    double x = 0, y = 0, w = 0, h = 0;
    bc->getBoundsCanvasRelative(x, y, w, h);
    // The box view reaches 7 units beyond the box on each side: -50 - 7 = -57, 20 - 7 = 13, 60 +
    // 14 = 74, 22 + 14 = 36.
    EXPECT_EQ((std::vector<double>{x, y, w, h}), (std::vector<double>{-57, 13, 74, 36}));
    EXPECT_NE(bc->getLayer(gensym("#bglayer"), true), nullptr);

    bc->getProperties().set(kiv::patcherview::PatcherComponent::PROP_SELECTED, true);
    // The image starts fully transparent, so the alpha values read below come from the painting
    // alone.
    juce::Image img(juce::Image::ARGB, bc->getWidth(), bc->getHeight(), true);
    {
        juce::Graphics g(img);
        bc->paintEntireComponent(g, true);
    }
    // 1.5 units above the box's top edge, half-way along.
    const juce::Colour outline = img.getPixelAt(7 + 30, 7 - 2);
    EXPECT_NEAR(outline.getFloatAlpha(), 0.8, 0.02);
    EXPECT_EQ(img.getPixelAt(7 + 30, 7 - 4).getAlpha(), 0);
}

TEST_F(PatcherEditor, TheZoomFactorSnapsToOneAndMovesTheCanvas)
{
    struct Case {
        double request, result;
        int offset;
    };
    // The rows run in order on one view. The offset is 50 times the zoom, so 2.0 gives 100 and 0.5
    // gives 25. The request 0.0 is refused with -1, so the 0.5 expected there is what the row
    // before it left.
    const Case cases[] = {{2.0, 2.0, 100}, {0.996, 1.0, 50}, {1.0005, 1.0, 50}, {0.5, 0.5, 25}, {0.0, 0.5, 25}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.request);
        const t_kiv_err err = setZoom(k.request);
        EXPECT_EQ(err, k.request > 0 ? 0 : -1);
        EXPECT_EQ(zoom(), k.result);
        EXPECT_EQ(view->component->getZoomController()->worldOffset.x, k.offset);
    }
}

class FarApartEditor : public PatcherEditor {
protected:
    FarApartEditor() : PatcherEditor(kFarApart) {}
};

// The left edges lie 2.4e9 units apart, more than the 2147483647 a 32-bit int holds, and zoom 2
// doubles that. Wrapped coordinates would show as a negative width or offset, or as boxes in the
// wrong order.
TEST_F(FarApartEditor, TheCanvasStaysWithinThePixelRange)
{
    auto* c = view->component;
    for (auto* z = c->getZoomController(); double zoom : {2.0, 1.0}) {
        SCOPED_TRACE(zoom);
        ASSERT_EQ(setZoom(zoom), 0);
        EXPECT_GT(c->getCanvas().getWidth(), 0);
        EXPECT_GE(z->worldOffset.x, 0);
        EXPECT_LT(z->canvasToPixel(-1.2e9, 20).x, z->canvasToPixel(1.2e9, 20).x);
    }
}

}  // namespace
