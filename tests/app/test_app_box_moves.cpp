// Moving and sizing boxes with the real pointer in a patcher opened by the program: the drag
// moves and snaps the box, Shift on an object box's right edge scales its font, and undo puts
// both back.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "gestures/size_handle.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jviews.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"
#include "view/patcherview_internal.h"
#include "view_support.h"
#include "input_support.h"

namespace {

namespace tt = kiv::toolkit::test;

class BoxDragInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        kiv::test::open_text_unlocked(folder.path() + "/moves.kivpat", kiv::test::kTwoObjectBoxes, patcher, view);
        if (HasFatalFailure())
            return;
        c = view->component;
        view->snaptoobjects = 1;
        view->gridsnap = 0;
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        // The "trigger b b" box, at (40, 150).
        for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b)) {
            t_rect r{};
            jbox_get_rect_for_sym(b, gensym("patching_rect"), &r);
            if (r.x == 40)
                box = b;
        }
        ASSERT_NE(box, nullptr);
        controller = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(patcher)));
        ASSERT_NE(controller, nullptr);
        sched_dequeue();
        kiv::test::run_pending_messages();
        ASSERT_TRUE(tt::settle_window(*c));
    }
    void TearDown() override
    {
        if (display)
            kiv::test::release_input(display.get());
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    t_rect rect()
    {
        t_rect r{};
        jbox_get_rect_for_sym(box, gensym("patching_rect"), &r);
        return r;
    }
    void pointerTo(juce::Point<int> screen) { ASSERT_TRUE(kiv::test::pointer_to(display.get(), screen)); }
    // A modifier key pressed or released, handled.
    void key(KeySym k, bool down)
    {
        tt::set_key(display.get(), k, down);
        ASSERT_TRUE(kiv::test::handle_sent_events(display.get()));
    }
    void button(bool down)
    {
        tt::set_button(display.get(), 1, down);
        tt::run_until_button(down);
    }
    // Drags the pointer from the screen point by the distance, in steps.
    void dragFrom(juce::Point<int> from, juce::Point<int> by)
    {
        pointerTo(from);
        button(true);
        for (int i = 1; i <= 4; ++i)
            pointerTo(from + by * i / 4);
        button(false);
    }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    kiv::patcherview::PatcherComponent* c = nullptr;
    object* box = nullptr;
    t_jpatchercontroller* controller = nullptr;
    tt::TestDisplay display;
};

// The box's left edge lands 2 units from the other box's left edge: it snaps onto it, the move
// is one undoable step named after it, and undo puts the box back.
TEST_F(BoxDragInProgram, DraggingMovesSnapsAndUndoes)
{
    const juce::Point<int> on = c->canvasToScreen(60, 160);
    dragFrom(on, {158, 30});
    ASSERT_TRUE(tt::run_until([&] { return !c->movingBoxesActive; }));
    EXPECT_DOUBLE_EQ(rect().x, 200);  // 40 + 158 snapped onto 200
    EXPECT_DOUBLE_EQ(rect().y, 180);
    ASSERT_NE(jpatchercontroller_topundoname(controller), nullptr);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller), "Move box");
    jpatchercontroller_undo_or_redo(controller, 1);
    sched_dequeue();
    EXPECT_DOUBLE_EQ(rect().x, 40);
    EXPECT_DOUBLE_EQ(rect().y, 150);
}

// Option-drag copies the box and moves the copy: copy and move are one undoable step, so one
// undo takes the copy away and leaves the original where it was.
TEST_F(BoxDragInProgram, OptionDragCopiesAndMovesInOneUndoableStep)
{
    auto count = [&] {
        int n = 0;
        for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b))
            ++n;
        return n;
    };
    ASSERT_EQ(count(), 2);
    const t_rect before = rect();
    key(XK_Alt_L, true);
    dragFrom(c->canvasToScreen(60, 160), {30, 120});
    key(XK_Alt_L, false);
    ASSERT_TRUE(tt::run_until([&] { return !c->movingBoxesActive; }));
    EXPECT_EQ(count(), 3) << "the drag copies the box";
    EXPECT_DOUBLE_EQ(rect().x, before.x) << "the copy moves, not the original";
    EXPECT_DOUBLE_EQ(rect().y, before.y);
    EXPECT_EQ(controller->nesting, 0) << "the gesture closes what it opened";
    jpatchercontroller_undo_or_redo(controller, 1);
    sched_dequeue();
    EXPECT_TRUE(tt::run_until([&] { return count() == 2; }));
    EXPECT_EQ(count(), 2) << "one undo takes back copy and move";
    EXPECT_DOUBLE_EQ(rect().x, before.x);
    EXPECT_DOUBLE_EQ(rect().y, before.y);
}

// The window closing while the open rectangle is being sized ends the gesture's transaction:
// the patcher's controller is not left inside it, and the sizing is one undoable step.
TEST_F(BoxDragInProgram, ClosingTheWindowMidSizingClosesTheTransaction)
{
    auto openWidth = [&] {
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(patcher, gensym("openrect"), 4, r);
        return r[2];
    };
    const double start[4] = {0, 0, 300, 200};
    object_attr_setdouble_array(patcher, gensym("openrect"), 4, start);
    // A second view keeps the patcher when the first one closes.
    object* other = jpatcher_makeview(patcher, nullptr);
    ASSERT_NE(other, nullptr);
    pointerTo(c->canvasToScreen(300, 100));
    button(true);
    pointerTo(c->canvasToScreen(330, 100));
    pointerTo(c->canvasToScreen(360, 100));
    ASSERT_TRUE(tt::run_until([&] { return openWidth() > 300.0; })) << openWidth();
    ASSERT_EQ(controller->nesting, 1) << "the sizing opened its transaction";
    object_method(view, gensym("close"));
    view = nullptr;
    c = nullptr;
    sched_dequeue();
    kiv::test::run_pending_messages();
    tt::set_button(display.get(), 1, false);  // the window is gone: the release reaches nobody
    EXPECT_EQ(controller->nesting, 0);
    EXPECT_EQ(controller->current, nullptr);
    jpatchercontroller_undo_or_redo(controller, 1);
    sched_dequeue();
    EXPECT_DOUBLE_EQ(openWidth(), 300.0) << "one undo takes the sizing back";
}

// Shift on the right-edge handle of an object box scales its height (and font) with the width;
// undo restores the rectangle and the font size.
TEST_F(BoxDragInProgram, ShiftSizingScalesTheFontAndUndoRestoresIt)
{
    c->setSelectedBoxes(std::vector<object*>{box});
    kiv::patcherview::BoxSizingComponent* handle = nullptr;
    tt::run_until([&] {
        for (auto& h : c->boxSizingComponents)
            if (auto* s = dynamic_cast<kiv::patcherview::BoxSizingComponent*>(h.get()); s && s->getPlacement() == 4)
                handle = s;
        return handle != nullptr && handle->isShowing();
    });
    ASSERT_NE(handle, nullptr);
    // An object box grows sideways: its bottom-right handle moves the right edge only.
    EXPECT_EQ(handle->getCursorMode(), 3);
    const double font = jbox_get_fontsize(box);
    const t_rect before = rect();
    key(XK_Shift_L, true);
    dragFrom(handle->getScreenBounds().getCentre(), {80, 0});
    key(XK_Shift_L, false);
    ASSERT_TRUE(tt::run_until([&] { return !c->sizingBoxesActive; }));
    EXPECT_GT(rect().width, before.width + 60) << rect().width;
    EXPECT_GT(rect().height, before.height);
    EXPECT_GT(jbox_get_fontsize(box), font * 1.5);
    jpatchercontroller_undo_or_redo(controller, 1);
    sched_dequeue();
    EXPECT_DOUBLE_EQ(jbox_get_fontsize(box), font);
    EXPECT_DOUBLE_EQ(rect().width, before.width);
}

}  // namespace
