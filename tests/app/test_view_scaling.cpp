// The scaling frame, the snap rules of drops and box moves, and hint tooltips, in a patcher
// opened by the program; the gestures use the real pointer and keys.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <filesystem>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "dragdrop/jdrag_internal.h"
#include "gestures/scale_frame.h"
#include "juceinit/toolkit_setup.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/external.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jdrag.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/jstacking.h"
#include "kiv/jviews.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "overlays/alignment_guide.h"
#include "overlays/box_hints.h"
#include "overlays/snap_rules.h"
#include "class_methods.h"
#include "input_support.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"
#include "view/patcherview_internal.h"
#include "view_support.h"

namespace {

namespace tt = kiv::toolkit::test;
namespace pv = kiv::patcherview;

// Two boxes spanning 100 units: (100, 100) to (200, 122).
constexpr const char* kSpan = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 500.0, 360.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 100.0, 100.0, 40.0, 22.0 ], "text" : "t b" } },
              { "box" : { "id" : "obj-2", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 160.0, 100.0, 40.0, 22.0 ], "text" : "t b" } } ],
  "lines" : [ ] } })";

class ScalingInProgram : public kiv::test::TwoBoxView {
protected:
    void SetUp() override
    {
        openTwoBoxes("scaling.kivpat", kSpan, 100);
        if (HasFatalFailure())
            return;
        view->gridsnap = 0;
        view->snaptoobjects = 0;
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        // Held keys reach the program through its focused window.
        ASSERT_TRUE(tt::focus_window(display.get(), *c));
        tt::warp_pointer(display.get(), 5, 5);
        ASSERT_TRUE(kiv::test::handle_sent_events(display.get()));
    }
    void TearDown() override
    {
        if (display)
            kiv::test::release_input(display.get());
        TwoBoxView::TearDown();
    }
    pv::BoxScalingComponent* frameFor(int mode)
    {
        c->setSelectedBoxes(std::vector<object*>{left, right});
        pv::handle_scale_menu(*c, mode);
        return pv::scaling_component(*c);
    }
    // Presses the frame's handle and drags by the canvas distance through the frame's own step.
    static void pressAndDrag(pv::BoxScalingComponent& f, int handle, double dx, double dy, bool command = false)
    {
        f.handle = handle;
        f.startFrame = f.frame;
        f.dragBy(dx, dy, command, false);
    }
    void pointerTo(juce::Point<int> screen) { ASSERT_TRUE(kiv::test::pointer_to(display.get(), screen)); }
    void dragFrom(juce::Point<int> from, juce::Point<int> by)
    {
        pointerTo(from);
        ASSERT_TRUE(kiv::test::button_to(display.get(), 1, true));
        for (int i = 1; i <= 4; ++i)
            pointerTo(from + by * i / 4);
        ASSERT_TRUE(kiv::test::button_to(display.get(), 1, false));
    }

    tt::TestDisplay display;
};

// The top-left handle dragged 10 units right: the box at the left edge follows, the right
// edge stays; the scale is one undoable step.
TEST_F(ScalingInProgram, TopLeftHandleMovesTheLeftEdgeOnly)
{
    pv::BoxScalingComponent* f = frameFor(pv::BoxScalingComponent::ScaleModeObjects);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->frame, juce::Rectangle<double>(100, 100, 100, 22));
    EXPECT_EQ(f->sizingModeForPosition(f->getWidth() / 2, f->getHeight() / 2), pv::BoxScalingComponent::kInside);
    dragFrom(c->canvasToScreen(100, 100), {10, 0});
    ASSERT_TRUE(tt::run_until([&] { return !f->dragging; }));
    EXPECT_DOUBLE_EQ(rectOf(left).x, 110);
    EXPECT_NEAR(rectOf(right).x + rectOf(right).width, 200, 1e-9);
    EXPECT_FALSE(c->movingBoxesActive);
    // Choosing the same scale command again removes the frame.
    pv::handle_scale_menu(*c, pv::BoxScalingComponent::ScaleModeObjects);
    EXPECT_EQ(pv::scaling_component(*c), nullptr);
}

// Command during the drag scales the spacing: sizes and font go back to the start; without
// it the boxes scale again.
TEST_F(ScalingInProgram, CommandMidDragTogglesSpacingAndRestoresTheFont)
{
    pv::BoxScalingComponent* f = frameFor(pv::BoxScalingComponent::ScaleModeObjects);
    ASSERT_NE(f, nullptr);
    const double font = jbox_get_fontsize(left);
    pressAndDrag(*f, 3, 100, 0);
    EXPECT_DOUBLE_EQ(rectOf(left).width, 80);
    EXPECT_GT(jbox_get_fontsize(left), font * 1.5);
    f->dragBy(100, 0, true, false);
    EXPECT_DOUBLE_EQ(rectOf(left).width, 40);
    EXPECT_DOUBLE_EQ(rectOf(right).x, 220);
    EXPECT_DOUBLE_EQ(jbox_get_fontsize(left), font);
    f->dragBy(100, 0, false, false);
    EXPECT_DOUBLE_EQ(rectOf(left).width, 80);
    const juce::MouseEvent up(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, f, f, juce::Time(), {}, juce::Time(), 1, false);
    f->mouseUp(up);
    EXPECT_FALSE(f->dragging);
    EXPECT_FALSE(c->movingBoxesActive);
}

TEST_F(ScalingInProgram, GrowyBoxStaysSquareAndReadoutGivesPercentages)
{
    reinterpret_cast<t_jbox*>(left)->b_growy = 1;
    reinterpret_cast<t_jbox*>(right)->b_growboth = 1;
    pv::BoxScalingComponent* f = frameFor(pv::BoxScalingComponent::ScaleModeObjects);
    ASSERT_NE(f, nullptr);
    pressAndDrag(*f, 3, 100, 0);
    EXPECT_DOUBLE_EQ(rectOf(left).width, 80);
    // The growy step asks for an 80 by 80 square; the size rules then give a text box the
    // height its text takes at that width in the scaled font.
    double width = 80, height = 80, least_width = 0, least_height = 0;
    t_atom_long lines = 0;
    ASSERT_EQ(jbox_textlayout()->getlayoutinfo(jbox_get_textfield(left), 1, &width, &height, &lines, &least_width,
                                               &least_height),
              0);
    EXPECT_LT(height, 80);
    EXPECT_DOUBLE_EQ(rectOf(left).height, height);
    EXPECT_DOUBLE_EQ(rectOf(right).height, 22);  // growboth: the height follows the frame's
    reinterpret_cast<t_jbox*>(left)->b_growy = 0;
    reinterpret_cast<t_jbox*>(left)->b_growboth = 1;
    f->dragBy(100, 0, false, false);
    EXPECT_EQ(f->frame, juce::Rectangle<double>(100, 100, 200, 22));
    EXPECT_EQ(f->readoutText(), "width=200.0% height=100.0%");
}

// A frame over boxes of no width reads 100% and writes no infinite rectangle.
TEST_F(ScalingInProgram, ZeroWidthSpanScalesNothingToInfinity)
{
    t_rect thin{100, 100, 0, 22};
    jbox_set_rect_for_sym(left, gensym("patching_rect"), &thin);
    c->setSelectedBoxes(std::vector<object*>{left});
    pv::handle_scale_menu(*c, pv::BoxScalingComponent::ScaleModeSpacing);
    pv::BoxScalingComponent* f = pv::scaling_component(*c);
    ASSERT_NE(f, nullptr);
    pressAndDrag(*f, 3, 30, 0);
    EXPECT_TRUE(std::isfinite(rectOf(left).x));
    EXPECT_TRUE(std::isfinite(rectOf(left).width));
    f->startFrame.setWidth(0);
    EXPECT_TRUE(f->readoutText().startsWith("width=100.0%"));
}

// Mode 2 at zoom 2: the marker at the press selects what lies below and right of it; a drag of
// 40 pixels moves it and those boxes by 20 units.
TEST_F(ScalingInProgram, FromPointModeMovesByCanvasUnitsAtZoom)
{
    c->ZoomTo(2.0, false, {});
    kiv::test::run_pending_messages();
    const juce::Point<int> press = c->canvasToScreen(150, 90);
    c->mouseDownPosition = c->getCanvas().getLocalPoint(nullptr, press);
    c->boxScalingComponent = std::make_unique<pv::BoxScalingComponent>(*c, pv::BoxScalingComponent::ScaleModeFromPoint,
                                                                       nullptr, true);
    auto* f = pv::scaling_component(*c);
    ASSERT_EQ(f->getBoxes(), std::vector<object*>{right});
    EXPECT_NEAR(f->frame.getX(), 150, 0.5);
    const double markerX = f->frame.getX();
    dragFrom(c->canvasToScreen(f->frame.getCentreX(), f->frame.getCentreY()), {40, 0});
    EXPECT_DOUBLE_EQ(rectOf(right).x, 180);
    EXPECT_DOUBLE_EQ(rectOf(left).x, 100);
    EXPECT_DOUBLE_EQ(f->frame.getX(), markerX + 20);
}

// A box deleted under the frame, also mid-drag, leaves it: the frame's place and the next step
// read no freed box, and closing the view mid-drag leaves nothing behind.
TEST_F(ScalingInProgram, BoxDeletedUnderTheFrameLeavesIt)
{
    pv::BoxScalingComponent* f = frameFor(pv::BoxScalingComponent::ScaleModeObjects);
    ASSERT_NE(f, nullptr);
    pressAndDrag(*f, 3, 20, 0);
    ASSERT_EQ(jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox*>(right)), 0);
    right = nullptr;
    EXPECT_TRUE(tt::run_until([&] { return f->getBoxes() == std::vector<object*>{left}; }));
    f->dragBy(30, 0, false, false);
    f->updateComponentBounds();
    const juce::MouseEvent up(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, f, f, juce::Time(), {}, juce::Time(), 1, false);
    f->mouseUp(up);
    EXPECT_FALSE(c->movingBoxesActive);
    // Left mid-drag: the patcher is freed with the gesture open.
    pressAndDrag(*f, 3, 10, 0);
    EXPECT_TRUE(f->dragging);
}

TEST(SnapRules, ModifierMatrix)
{
    struct Case {
        const char* what;
        bool gridsnap, objects;
        pv::SnapKeys keys;
        bool toggle, single;
        bool toGrid, toObjects;
    };
    const Case cases[] = {
        {"both off, no keys", false, false, {}, false, false, false, false},
        {"both off, Option: grid", false, false, {true, false, false}, true, false, true, false},
        {"both off, Command: boxes", false, false, {false, true, false}, false, false, false, true},
        {"grid on: as set", true, false, {}, false, false, true, false},
        {"grid on, Command: none", true, false, {false, true, false}, false, false, false, false},
        {"grid on, Option: boxes", true, false, {true, false, false}, true, false, false, true},
        {"both on, Option: none", true, true, {true, false, false}, true, false, false, false},
        {"Option after a duplicate drag: no toggle", true, false, {true, false, false}, false, false, true, false},
        {"Shift, one box moving: none", true, true, {false, false, true}, false, true, false, false},
        {"Shift, several boxes: as set", true, true, {false, false, true}, false, false, true, true},
    };
    for (const Case& k : cases) {
        const pv::SnapSettings s = pv::effective_snap_settings(k.gridsnap, k.objects, k.keys, k.toggle, k.single);
        EXPECT_EQ(s.toGrid, k.toGrid) << k.what;
        EXPECT_EQ(s.toObjects, k.toObjects) << k.what;
    }
}

// The editor reads the keys held now; Option with "gridsnap" on snaps to boxes instead. The
// key press comes alone: nothing else arrives on the connection after it.
TEST_F(ScalingInProgram, HeldOptionSwitchesGridSnapToBoxSnap)
{
    view->gridsnap = 1;
    bool grid = false, objects = false;
    c->getEffectiveSnapSettings(grid, objects);
    EXPECT_TRUE(grid);
    EXPECT_FALSE(objects);
    tt::set_key(display.get(), XK_Alt_L, true);
    tt::run_until([&] {
        c->getEffectiveSnapSettings(grid, objects);
        return objects;
    });
    tt::set_key(display.get(), XK_Alt_L, false);
    EXPECT_FALSE(grid);
    EXPECT_TRUE(objects);
    // Released, the key counts as up again.
    EXPECT_TRUE(tt::run_until([&] {
        c->getEffectiveSnapSettings(grid, objects);
        return grid;
    }));
}

// A drag near a box's left and top edges snaps onto both with a guide each; a colour drag
// keeps its place and shows none; the drop sends the screen point and removes the guides.
TEST_F(ScalingInProgram, DropSnapsToBoxesWithGuidesExceptColours)
{
    view->snaptoobjects = 1;
    t_jdrag* drag = jdrag_new();
    ASSERT_NE(drag, nullptr);
    const juce::var url(juce::String::fromUTF8(jdrag_url_tostring("object:print")));
    const juce::Point<int> near = c->getLocalPoint(nullptr, c->canvasToScreen(102, 101));
    const juce::Point<int> exact = c->getLocalPoint(nullptr, c->canvasToScreen(100, 100));
    juce::DragAndDropTarget::SourceDetails details(url, nullptr, near);
    juce::Point<int> p = near;
    c->itemSnapDragPosition(details, p);
    EXPECT_EQ(p, exact);
    ASSERT_NE(c->verticalGuide, nullptr);
    ASSERT_NE(c->horizontalGuide, nullptr);
    EXPECT_EQ(c->verticalGuide->getParentComponent(), c->getToolsLayer());

    const juce::var colour(juce::String::fromUTF8(jdrag_color_tostring(gensym(""), 0, gensym(""), 0, 1, 0, 0, 1)));
    juce::DragAndDropTarget::SourceDetails colourDetails(colour, nullptr, near);
    p = near;
    c->itemSnapDragPosition(colourDetails, p);
    EXPECT_EQ(p, near);

    // The one drag object describes the object drag again.
    ASSERT_EQ(juce::String::fromUTF8(jdrag_url_tostring("object:print")), url.toString());
    drag = jdrag_fromstring(url.toString().toRawUTF8());
    ASSERT_NE(drag, nullptr);
    c->itemDropped(details);
    const juce::Point<int> screen = c->localPointToGlobal(exact);
    EXPECT_EQ(drag->screen_x, screen.x);
    EXPECT_EQ(drag->screen_y, screen.y);
    EXPECT_EQ(c->verticalGuide, nullptr);
    EXPECT_EQ(c->horizontalGuide, nullptr);
}

// Hint tooltips show only in locked views, also for background boxes; "hint_disabled" and
// "hidden" suppress them (a hidden box's also through the canvas); the box's "gethintdelay" is not there: the default delay.
TEST_F(ScalingInProgram, HintTooltipsOnlyInLockedViews)
{
    object_attr_setsym(left, gensym("hint"), gensym("splits"));
    pv::BoxComponent* bc = c->boxComponentFromBox(left);
    ASSERT_NE(bc, nullptr);
    pointerTo(bc->getScreenBounds().getCentre());
    EXPECT_EQ(bc->getTooltip(), "");
    object_attr_setlong(view, gensym("locked"), 1);
    EXPECT_TRUE(tt::run_until([&] { return bc->getTooltip() == "splits"; }));
    EXPECT_EQ(bc->getDelayBeforeTipAppears(), 0);
    // "hint_disabled" needs a class that declares it: HintDisabledInProgram.
    // From the background layer, through the canvas.
    object_attr_setlong(left, gensym("background"), 1);
    EXPECT_TRUE(tt::run_until([&] {
        auto* b = c->boxComponentFromBox(left);
        return b && b->getParentComponent() == &c->getBackgroundBoxesLayer();
    }));
    bc = c->boxComponentFromBox(left);
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->getParentComponent(), &c->getBackgroundBoxesLayer());
    EXPECT_EQ(c->getTooltip(), "splits");
    EXPECT_EQ(pv::tooltip_client_for_hint_object_under_mouse(*c), bc);
    // The program's tooltip window asks over the canvas only while no mouse button is down.
    auto* window = dynamic_cast<pv::HintTooltipWindow*>(pv::tooltip_window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getTipFor(c->getCanvas()), "splits");
    tt::set_button(display.get(), 1, true);
    ASSERT_TRUE(tt::run_until([] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); },
                              std::chrono::seconds(10)));
    EXPECT_EQ(window->getTipFor(c->getCanvas()), "");
    tt::set_button(display.get(), 1, false);
    ASSERT_TRUE(tt::run_until([] { return !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); },
                              std::chrono::seconds(10)));
    // A hidden box gives no hint, neither its own nor through the canvas,
    object_attr_setlong(left, gensym("hidden"), 1);
    ASSERT_TRUE(tt::run_until([&] { return !bc->isVisible(); }));
    EXPECT_EQ(bc->getTooltip(), "");
    EXPECT_EQ(pv::tooltip_client_for_hint_object_under_mouse(*c), nullptr);
    EXPECT_EQ(c->getTooltip(), "");
    EXPECT_EQ(window->getTipFor(c->getCanvas()), "");
    // ... and leaves a background box with a hint beneath it to give its own.
    object_attr_setsym(right, gensym("hint"), gensym("joins"));
    object_attr_setlong(right, gensym("background"), 1);
    t_rect r{};
    jbox_get_patching_rect(left, &r);
    jbox_set_patching_rect(right, &r);
    ASSERT_EQ(jbox_bringtofront(reinterpret_cast<t_jbox*>(left)), 0);
    juce::Component& backgroundLayer = c->getBackgroundBoxesLayer();
    ASSERT_TRUE(tt::run_until([&] {
        auto* beneath = c->boxComponentFromBox(right);
        return beneath && beneath->getParentComponent() == &backgroundLayer &&
               backgroundLayer.getIndexOfChildComponent(beneath) < backgroundLayer.getIndexOfChildComponent(bc) &&
               beneath->getBounds() == bc->getBounds();
    }));
    EXPECT_EQ(pv::tooltip_client_for_hint_object_under_mouse(*c), c->boxComponentFromBox(right));
    EXPECT_EQ(c->getTooltip(), "joins");
    EXPECT_EQ(window->getTipFor(c->getCanvas()), "joins");
    // The tip is placed centred under the box.
    juce::Rectangle<int> bounds(0, 0, 40, 10);
    object_attr_setlong(left, gensym("hidden"), 0);
    bc->updateTooltipBounds("splits", {}, {0, 0, 4000, 4000}, bounds);
    const auto s = bc->getScreenBounds();
    EXPECT_EQ(bounds, juce::Rectangle<int>(s.getCentreX() - 20, s.getBottom() + 5, 40, 10));
}

void hint_delay_of_900(object*, object*, t_int32* delay)
{
    *delay = 900;
}

// A box whose object answers "gethintdelay" chooses the delay of its tip; other tips keep the
// program's default.
TEST_F(ScalingInProgram, HintDelayComesFromTheBoxObject)
{
    object_attr_setsym(left, gensym("hint"), gensym("splits"));
    object_attr_setsym(right, gensym("hint"), gensym("joins"));
    object_attr_setlong(view, gensym("locked"), 1);
    sched_dequeue();
    kiv::test::run_pending_messages();
    pv::BoxComponent* bc = c->boxComponentFromBox(left);
    ASSERT_NE(bc, nullptr);
    auto* window = dynamic_cast<pv::HintTooltipWindow*>(pv::tooltip_window());
    ASSERT_NE(window, nullptr);
    pointerTo(bc->getScreenBounds().getCentre());
    window->getTipFor(*bc);
    EXPECT_EQ(window->getDelayOfLastTip(), 700);
    // Both boxes are of one class: the method answers for both until the case ends.
    kiv::test::ClassMethods methods;
    ASSERT_EQ(methods.replace(object_class(jbox_get_object(left)), "gethintdelay", &hint_delay_of_900, atomtype_cant), 0);
    EXPECT_EQ(bc->getDelayBeforeTipAppears(), 900);
    window->getTipFor(*bc);
    EXPECT_EQ(window->getDelayOfLastTip(), 900);
    // Over the canvas, away from every box: no client, the default.
    pointerTo(c->canvasToScreen(400, 300));
    window->getTipFor(c->getCanvas());
    EXPECT_EQ(window->getDelayOfLastTip(), 700);
}

// A background box with the hint "under" at (100, 100, 40, 22), and another far from it.
constexpr const char* kHintUnder = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 500.0, 360.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 100.0, 100.0, 40.0, 22.0 ], "text" : "t b",
                          "background" : 1, "hint" : "under" } },
              { "box" : { "id" : "obj-2", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 300.0, 200.0, 40.0, 22.0 ], "text" : "t b" } } ],
  "lines" : [ ] } })";

// The patcher above, and over its hint box a box of the test external "hintprobe" (its class
// declares "hint_disabled") at (90, 90, 80, 40).
class HintDisabledInProgram : public kiv::test::TwoBoxView {
protected:
    void SetUp() override
    {
        openTwoBoxes("hints.kivpat", kHintUnder, 100);
        if (HasFatalFailure())
            return;
        std::filesystem::copy(KIV_APP_TEST_BUNDLES "/hintprobe.qvo", folder.path() + "/hintprobe.qvo",
                              std::filesystem::copy_options::recursive);
        short path = 0;
        char name[MAX_FILENAME_CHARS] = "";
        ASSERT_EQ(path_frompathname((folder.path() + "/hintprobe.qvo").c_str(), &path, name), 0);
        ASSERT_EQ(external_bundleload(name, "hintprobe", path), 0);
        probe = static_cast<object*>(
            newobject_sprintf(patcher, "@kivclass hintprobe @patching_rect 90.0 90.0 80.0 40.0"));
        ASSERT_NE(probe, nullptr);
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        // The toolkit's tooltip window asks its clients only while the process is the active one.
        ASSERT_TRUE(tt::focus_window(display.get(), *c));
    }

    object* probe = nullptr;
    tt::TestDisplay display;
};

// A box whose class has "hint_disabled" on shows no tip, neither its own hint nor that of the
// hint box it covers; off, it shows either. The program's tooltip window gets the same answer.
TEST_F(HintDisabledInProgram, HintDisabledSuppressesOwnAndCoveredHints)
{
    ASSERT_EQ(object_classname(probe), gensym("hintprobe"));
    object_attr_setlong(view, gensym("locked"), 1);
    pv::BoxComponent* bc = nullptr;
    ASSERT_TRUE(tt::run_until([&] {
        bc = c->boxComponentFromBox(probe);
        return bc && bc->isShowing();
    }));
    tt::warp_pointer(display.get(), c->canvasToScreen(120, 111).x, c->canvasToScreen(120, 111).y);
    ASSERT_TRUE(tt::run_until([&] {
        return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() ==
               c->canvasToScreen(120, 111);
    }));
    auto* window = dynamic_cast<pv::HintTooltipWindow*>(pv::tooltip_window());
    ASSERT_NE(window, nullptr);
    const struct {
        long disabled;
        const char* own;
        const char* tip;
    } cases[] = {{0, "", "under"}, {0, "mine", "mine"}, {1, "", ""}, {1, "mine", ""}};
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << "hint_disabled " << k.disabled << ", hint \"" << k.own << "\"");
        ASSERT_EQ(object_attr_setlong(probe, gensym("hint_disabled"), k.disabled), 0);
        ASSERT_EQ(object_attr_getlong(probe, gensym("hint_disabled")), k.disabled);
        object_attr_setsym(probe, gensym("hint"), gensym(k.own));
        EXPECT_EQ(bc->getTooltip(), k.tip);
        EXPECT_EQ(window->getTipFor(*bc), k.tip);
    }
}

}  // namespace
