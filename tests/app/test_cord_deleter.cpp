// The delete button over a cord in a locked view whose patcher allows cord editing there, driven
// with the real pointer in a patcher opened by the program.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "component/patcher_component.h"
#include "cords/patchline_component.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jelementtexts.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchline.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "overlays/cord_deleter.h"
#include "input_support.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"
#include "view/patcherview_internal.h"
#include "view_support.h"

// The file's own names stay apart from those of the sources it is compiled with.
namespace cord_deleter {

namespace {

namespace tt = kiv::toolkit::test;
namespace pv = kiv::patcherview;

// Two straight cords down: A->B on the left, D->C on the right.
constexpr const char* kBoxes = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 500.0, 400.0 ],
  "boxes" : [ { "box" : { "id" : "A", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 40.0, 20.0, 60.0, 22.0 ], "text" : "t b" } },
              { "box" : { "id" : "B", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 40.0, 240.0, 60.0, 22.0 ], "text" : "t b" } },
              { "box" : { "id" : "C", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 300.0, 240.0, 60.0, 22.0 ], "text" : "t b" } },
              { "box" : { "id" : "D", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 300.0, 20.0, 60.0, 22.0 ], "text" : "t b" } } ],
  "lines" : [ { "patchline" : { "source" : [ "A", 0 ], "destination" : [ "B", 0 ] } },
              { "patchline" : { "source" : [ "D", 0 ], "destination" : [ "C", 0 ] } } ] } })";

class CordDeleterInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        started = true;
        kiv::test::open_text_unlocked(folder.path() + "/deleter.kivpat", kBoxes, patcher, view);
        if (HasFatalFailure())
            return;
        c = view->component;
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        setMode(true, true);
    }
    void TearDown() override
    {
        if (display)
            kiv::test::release_input(display.get());
        if (patcher)
            object_free(patcher);
        if (started)
            kiv::app::stop_layers();
    }

    void setMode(bool locked, bool lockedEdit)
    {
        object_attr_setlong(patcher, gensym("lockededit"), lockedEdit);
        object_attr_setlong(view, gensym("locked"), locked);
        settle();
    }
    // Runs the kernel's queues, then the loop until what was posted meanwhile and the window's
    // events so far have been handled.
    void settle()
    {
        sched_dequeue();
        sysqelem_dequeue();
        kiv::test::run_pending_messages();
        ASSERT_TRUE(tt::settle_window(*c));
    }
    object* box(const char* id)
    {
        for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b))
            if (jbox_get_id(b) == gensym(id))
                return b;
        return nullptr;
    }
    object* cordTo(const char* id)
    {
        for (object* l = jpatcher_get_firstline(reinterpret_cast<object*>(patcher)); l; l = jpatchline_get_nextline(l))
            if (jpatchline_get_box2(l) == box(id))
                return l;
        return nullptr;
    }
    std::set<std::string> cords()
    {
        std::set<std::string> out;
        for (object* l = jpatcher_get_firstline(reinterpret_cast<object*>(patcher)); l; l = jpatchline_get_nextline(l))
            out.insert(jbox_get_id(jpatchline_get_box2(l))->name);
        return out;
    }
    // The canvas point part of the way along the cord to the box.
    juce::Point<double> along(const char* to, double share)
    {
        auto* l = reinterpret_cast<t_jpatchline*>(cordTo(to));
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        jpatchline_getstartpoint(l, &x0, &y0);
        jpatchline_getendpoint(l, &x1, &y1);
        return {x0 + (x1 - x0) * share, y0 + (y1 - y0) * share};
    }
    void pointerTo(juce::Point<double> at)
    {
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), c->canvasToScreen(at.x, at.y)));
    }
    void button(bool down) { ASSERT_TRUE(kiv::test::button_to(display.get(), 1, down)); }
    pv::PatchlineDeleterComponent* deleter() { return pv::cord_deleter(*c); }
    pv::PatchlineComponent* cordView(const char* to) { return dynamic_cast<pv::PatchlineComponent*>(c->getLineComponent(cordTo(to))); }
    // Deleters among the editor's overlay components.
    int deleterCount()
    {
        int n = 0;
        for (auto* child : c->getPatchingToolsLayer()->getChildren())
            n += dynamic_cast<pv::PatchlineDeleterComponent*>(child) != nullptr;
        return n;
    }
    bool showsFor(const char* to)
    {
        return tt::run_until([&] { return deleter() && deleter()->getLine() == cordView(to); }, std::chrono::seconds(3));
    }
    bool gone() { return tt::run_until([&] { return !deleter() && deleterCount() == 0; }, std::chrono::seconds(3)); }
    std::string undoName()
    {
        auto* ctl = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(patcher)));
        return jpatchercontroller_canundo(ctl) ? jpatchercontroller_topundoname(ctl) : "";
    }
    void undo()
    {
        jpatchercontroller_undo_or_redo(
            reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(patcher))), 1);
    }

    kiv::test::TempFolder folder;
    bool started = false;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    pv::PatcherComponent* c = nullptr;
    tt::TestDisplay display;
};

const juce::Point<double> kEmpty{200, 120};

// Only a locked view of a patcher with "lockededit" shows it, centred on the pointer; it goes when
// the pointer leaves the cord.
TEST_F(CordDeleterInProgram, ShowsOverACordOnlyInALockedViewWithLockedEditing)
{
    struct Case {
        bool locked, lockedEdit, shows;
    };
    for (const Case& k : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(::testing::Message() << "locked " << k.locked << " lockededit " << k.lockedEdit);
        pointerTo(kEmpty);
        setMode(k.locked, k.lockedEdit);
        const auto at = along("B", 0.5);
        pointerTo(at);
        if (!k.shows) {
            // The move over the cord is handled, and with it what would have shown the deleter.
            kiv::test::run_pending_messages();
            EXPECT_EQ(deleter(), nullptr);
            EXPECT_EQ(deleterCount(), 0);
            continue;
        }
        ASSERT_TRUE(showsFor("B"));
        double x = 0, y = 0, w = 0, h = 0;
        deleter()->getBoundsCanvasRelative(x, y, w, h);
        EXPECT_EQ(w, 13);
        EXPECT_EQ(h, 13);
        EXPECT_LE(std::abs(x + w / 2 - at.x), 1.0);
        EXPECT_LE(std::abs(y + h / 2 - at.y), 1.0);
        EXPECT_EQ(deleter()->getParentComponent(), c->getPatchingToolsLayer());
        EXPECT_TRUE(deleter()->isShowing());
        pointerTo(kEmpty);
        EXPECT_TRUE(gone());
    }
}

// Moving along one cord and onto another keeps a single button, the latest cord's; moving onto a
// box, out of the window or unlocking the view removes it.
TEST_F(CordDeleterInProgram, AtMostOneFollowsThePointerAndGoesWhenItLeavesTheCords)
{
    for (double share : {0.3, 0.5, 0.7}) {
        pointerTo(along("B", share));
        ASSERT_TRUE(showsFor("B")) << share;
        EXPECT_EQ(deleterCount(), 1) << share;
    }
    pointerTo(along("C", 0.6));
    ASSERT_TRUE(showsFor("C"));
    EXPECT_EQ(deleterCount(), 1);

    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"onto a box", [&] { pointerTo({70, 250}); }},
        {"out of the window", [&] { pointerTo({-300, -300}); }},
        {"view unlocked", [&] { setMode(false, true); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setMode(true, true);
        pointerTo(kEmpty);
        pointerTo(along("C", 0.4));
        ASSERT_TRUE(showsFor("C"));
        k.leave();
        EXPECT_TRUE(gone());
    }
}

// A release on the button removes its cord as one undoable step, also after dragging off it.
TEST_F(CordDeleterInProgram, AReleaseRemovesTheCordAsOneUndoStep)
{
    const char* removeName = "removeline";
    localize_lookupstring(gensym("transactions"), gensym("removeline"), &removeName);
    for (bool dragOff : {false, true}) {
        SCOPED_TRACE(dragOff ? "dragged off before the release" : "released on it");
        pointerTo(kEmpty);
        pointerTo(along("B", 0.5));
        ASSERT_TRUE(showsFor("B"));
        button(true);
        ASSERT_TRUE(tt::run_until([&] { return deleter() && deleter()->pressed; }));
        if (dragOff)
            pointerTo(kEmpty);
        button(false);
        EXPECT_TRUE(tt::run_until([&] { return cords() == std::set<std::string>{"C"}; }));
        EXPECT_TRUE(gone());
        EXPECT_EQ(undoName(), removeName);
        undo();
        EXPECT_EQ(cords(), (std::set<std::string>{"B", "C"}));
    }
}

// A cord freed another way while its button shows takes the button with it; the pointer and a
// click there afterwards touch nothing freed.
TEST_F(CordDeleterInProgram, ACordFreedAnotherWayTakesItsButtonWithIt)
{
    struct Case {
        const char* name;
        const char* to;
        bool freeTheBox;  // else the cord itself
        std::set<std::string> left;
    };
    for (const Case& k : {Case{"cord freed", "C", false, {"B"}}, Case{"its box freed", "B", true, {}}}) {
        SCOPED_TRACE(k.name);
        pointerTo(kEmpty);
        const auto at = along(k.to, 0.5);
        pointerTo(at);
        ASSERT_TRUE(showsFor(k.to));
        if (k.freeTheBox)
            ASSERT_EQ(jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox*>(box(k.to))), 0);
        else
            object_free(cordTo(k.to));
        EXPECT_EQ(deleter(), nullptr);
        EXPECT_EQ(deleterCount(), 0);
        pointerTo(at + juce::Point<double>(2, 0));
        button(true);
        button(false);
        EXPECT_TRUE(tt::run_until([&] { return cords() == k.left; }));
    }
}

// A red disc at alpha 0.85 under a white cross, darker while pressed, scaling with the zoom.
TEST_F(CordDeleterInProgram, PaintsARedDiscWithAWhiteCrossDarkerWhilePressed)
{
    for (double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        pointerTo(kEmpty);
        c->ZoomTo(zoom, false, {});
        settle();
        if (zoom == 1.0) {
            pointerTo(along("B", 0.5));
            ASSERT_TRUE(showsFor("B"));
        } else {
            pv::show_cord_deleter(*c, cordView("B"), along("B", 0.5));
        }
        ASSERT_NE(deleter(), nullptr);
        const int side = static_cast<int>(std::lround(13 * zoom));
        EXPECT_NEAR(deleter()->getWidth(), side, 1);
        EXPECT_NEAR(deleter()->getHeight(), side, 1);
        // The button's own painting, without the drop shadow under it.
        auto pixel = [&](double cx, double cy) {
            juce::Image image(juce::Image::ARGB, deleter()->getWidth(), deleter()->getHeight(), true);
            juce::Graphics g(image);
            deleter()->paint(g);
            return image.getPixelAt(static_cast<int>(cx * zoom), static_cast<int>(cy * zoom));
        };
        const juce::Colour disc = pixel(6.5, 2.5), centre = pixel(6.5, 6.5), corner = pixel(0.2, 0.2);
        EXPECT_NEAR(disc.getRed(), 255, 8);
        EXPECT_LE(disc.getGreen(), 8);
        EXPECT_LE(disc.getBlue(), 8);
        EXPECT_NEAR(disc.getAlpha(), 0.85 * 255, 8);
        EXPECT_GE(centre.getGreen(), 200);
        EXPECT_GE(centre.getBlue(), 200);
        EXPECT_LE(corner.getRed(), 40);

        if (zoom == 1.0) {
            button(true);
            ASSERT_TRUE(tt::run_until([&] { return deleter() && deleter()->pressed; }));
        } else {
            deleter()->pressed = true;
        }
        const juce::Colour pressed = pixel(6.5, 2.5);
        EXPECT_NEAR(pressed.getRed(), 255 / 1.25, 8);
        EXPECT_NEAR(pressed.getAlpha(), 0.85 * 255, 8);
        if (zoom != 1.0) {
            pv::hide_cord_deleter(*c);
            continue;
        }
        // Releasing elsewhere still removes the cord: put it back.
        pointerTo(kEmpty);
        button(false);
        ASSERT_TRUE(tt::run_until([&] { return cords() == std::set<std::string>{"C"}; }));
        undo();
    }
}

}  // namespace

}  // namespace cord_deleter
