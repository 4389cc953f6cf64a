// Mouse on a box: what the object hears, and which presses the editor keeps for editing.
#include <gtest/gtest.h>

#include <cstddef>

#include "mouse_fixture.h"

namespace kiv::test {
namespace {

using kiv::patcherview::PatcherComponent;

// The record multitouch objects get keeps its layout: other programs' objects read it.
TEST(PointerEvent, FieldsSitAtTheirOffsets)
{
    const std::pair<size_t, size_t> fields[] = {
        {offsetof(t_pointerevent, kind), 0},         {offsetof(t_pointerevent, index), 8},
        {offsetof(t_pointerevent, x), 16},           {offsetof(t_pointerevent, y), 24},
        {offsetof(t_pointerevent, modifiers), 32},   {offsetof(t_pointerevent, pressure), 40},
        {offsetof(t_pointerevent, orientation), 48}, {offsetof(t_pointerevent, rotation), 56},
        {offsetof(t_pointerevent, tiltx), 64},       {offsetof(t_pointerevent, tilty), 72},
    };
    for (const auto& [actual, expected] : fields)
        EXPECT_EQ(actual, expected);
    EXPECT_EQ(sizeof(t_pointerevent), 80u);
}

class BoxMouse : public MouseTest {};

// While another source presses a box, a plain object hears nothing of this one; a multitouch
// object hears every source, as pointer events at the box point.
TEST_F(BoxMouse, OtherSourcesReachOnlyMultitouchObjects)
{
    tbox* plain = mouseBox(40, 40);
    tbox* mt = mouseBox(40, 100, "tmouse_mt");
    setLocked(true);
    for (BoxComponent* bc : {viewOf(plain), viewOf(mt)}) {
        ASSERT_NE(bc, nullptr);
        bc->activeSources.push_back({1, 3});  // a finger already presses it
        const juce::MouseEvent e = eventOn(bc, {22, 17}, juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
        bc->sendMouseMessage(e, sym("mousedown"));
        bc->sendMouseMessage(e, sym("mouseup"));
    }
    EXPECT_TRUE(mouse_calls().empty());
    ASSERT_EQ(pointer_events().size(), 2u);
    const t_pointerevent& down = pointer_events()[0];
    EXPECT_EQ(down.kind, POINTERKIND_MOUSE);
    EXPECT_EQ(down.index, 0);
    EXPECT_DOUBLE_EQ(down.x, 15);  // 22 - the margin of 7
    EXPECT_DOUBLE_EQ(down.y, 10);
    EXPECT_EQ(down.modifiers, 2);  // Shift
    EXPECT_DOUBLE_EQ(down.pressure, juce::MouseInputSource::defaultPressure);
    // Only the finger is left pressing the multitouch box.
    EXPECT_EQ(viewOf(mt)->activeSources, (std::vector<std::pair<int, int>>{{1, 3}}));
}

// A release or drag from a source that never pressed the box is not sent.
TEST_F(BoxMouse, ReleaseWithoutPressIsNotSent)
{
    tbox* b = mouseBox(40, 40);
    setLocked(true);
    BoxComponent* bc = viewOf(b);
    bc->sendMouseMessage(eventOn(bc, {20, 20}), sym("mousedrag"));
    bc->sendMouseMessage(eventOn(bc, {20, 20}), sym("mouseup"));
    EXPECT_TRUE(mouse_calls().empty());
}

// Who takes a press on a box in an unlocked view: the box itself (true) or the editor.
TEST_F(BoxMouse, PressDecision)
{
    using M = juce::ModifierKeys;
    struct Case {
        const char* name;
        long part;
        int mods;
        bool autolock, selected, operateSelected, locked;
        bool boxTakes;
    };
    const Case cases[] = {
        {"locked view", HitTestFrame, 0, false, false, false, true, true},
        {"Command on the frame", HitTestFrame, M::ctrlModifier, false, false, false, false, true},
        {"plain content", HitTestContent, 0, false, false, false, false, false},
        {"autolock, unselected", HitTestContent, 0, true, false, false, false, true},
        {"autolock, selected", HitTestContent, 0, true, true, false, false, false},
        {"autolock, selected, operateselected", HitTestContent, 0, true, true, true, false, true},
        {"autolock with Shift", HitTestContent, M::shiftModifier, true, false, false, false, false},
        {"autolock with Option", HitTestContent, M::altModifier, true, false, false, false, false},
        {"autolock on an inlet", HitTestInlet, 0, true, false, false, false, false},
        {"sizing with Command", HitTestSizing, M::ctrlModifier, false, false, false, false, false},
    };
    tbox* b = mouseBox(40, 40);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setLocked(k.locked);
        object_attr_setlong(view, sym("autolockunselected"), k.autolock);
        object_attr_setlong(view, sym("operateselected"), k.operateSelected);
        BoxComponent* bc = viewOf(b);
        c->setSelectedBoxes(k.selected ? std::vector<object*>{reinterpret_cast<object*>(b)} : std::vector<object*>{});
        const juce::MouseEvent e = eventOn(bc, {20, 15}, M(k.mods | M::leftButtonModifier));
        EXPECT_EQ(c->mouseDown(e, bc, k.part, 0, true, false), k.boxTakes);
        EXPECT_EQ(object_attr_getchar(view, sym("unlockedinteraction")) != 0, k.boxTakes);
        EXPECT_TRUE(c->mouseIsDown);
        c->mouseUp(e, bc);
        EXPECT_FALSE(c->mouseIsDown);
        EXPECT_EQ(object_attr_getchar(view, sym("unlockedinteraction")), 0);
    }
}

// Pressing an outlet starts a cord at once; Shift inverts the segmented preference.
TEST_F(BoxMouse, OutletPressStartsConnectingAtOnce)
{
    struct Recorder : kiv::patcherview::MouseGestures {
        std::vector<std::pair<long, bool>>* starts;
        void startConnecting(PatcherComponent& pc, object*, long index, bool fromOutlet) override
        {
            starts->push_back({index, pc.segmentedConnecting});
            EXPECT_TRUE(fromOutlet);
        }
    };
    std::vector<std::pair<long, bool>> starts;
    auto recorder = std::make_unique<Recorder>();
    recorder->starts = &starts;
    c->setGestures(std::move(recorder));
    tbox* b = mouseBox(40, 40);
    BoxComponent* bc = viewOf(b);
    preferences()["segpatchcords"] = 1;
    for (int mods : {0, int(juce::ModifierKeys::shiftModifier)}) {
        const juce::MouseEvent e = eventOn(bc, {20, 30}, juce::ModifierKeys(mods | juce::ModifierKeys::leftButtonModifier));
        EXPECT_FALSE(c->mouseDown(e, bc, HitTestOutlet, 0, true, false));
        c->mouseUp(e, bc);
    }
    EXPECT_EQ(starts, (std::vector<std::pair<long, bool>>{{0, true}, {0, false}}));
}

// A press on a selected box keeps the selection, so it can be dragged; the third click of a
// multi-click selects the box alone.
TEST_F(BoxMouse, ThirdClickOnASelectedBoxSelectsItAlone)
{
    tbox* a = mouseBox(40, 40);
    tbox* b = mouseBox(40, 100);
    const std::vector<object*> both{reinterpret_cast<object*>(a), reinterpret_cast<object*>(b)};
    BoxComponent* bc = viewOf(a);
    for (int clicks : {1, 2, 3}) {
        SCOPED_TRACE(clicks);
        c->setSelectedBoxes(both);
        const juce::MouseEvent e = eventOn(bc, {20, 15}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), clicks);
        c->mouseDown(e, bc, HitTestFrame, 0, true, false);
        c->mouseUp(e, bc);
        EXPECT_EQ(selected().size(), clicks == 3 ? 1u : 2u);
    }
}

// An Option-drag duplicates the selection once and moves the copies; released within 5 pixels
// of the press, the move ends as a click.
TEST_F(BoxMouse, OptionDragDuplicatesOnceAndShortDragsEndAsClicks)
{
    struct Recorder : kiv::patcherview::MouseGestures {
        std::vector<std::string>* log;
        void duplicateSelection(PatcherComponent&) override { log->push_back("dup"); }
        void beginMoveSelectedBoxes(PatcherComponent& pc) override
        {
            pc.movingBoxesActive = true;
            log->push_back("begin move");
        }
        void endMoveBoxes(PatcherComponent& pc, bool noDrag) override
        {
            pc.movingBoxesActive = false;
            log->push_back(noDrag ? "end as click" : "end move");
        }
    };
    std::vector<std::string> log;
    auto recorder = std::make_unique<Recorder>();
    recorder->log = &log;
    c->setGestures(std::move(recorder));
    tbox* b = mouseBox(40, 40);
    BoxComponent* bc = viewOf(b);
    const juce::ModifierKeys option(juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    const juce::Point<int> press{20, 15};
    for (int distance : {4, 20}) {
        SCOPED_TRACE(distance);
        log.clear();
        c->mouseDown(eventOn(bc, press, option), bc, HitTestFrame, 0, true, false);
        for (int x = 1; x <= distance; x += distance / 2)
            c->mouseDrag(eventOn(bc, press + juce::Point<int>{x + 1, 0}, option, 1, press), bc);
        c->mouseUp(eventOn(bc, press + juce::Point<int>{distance, 0}, option, 1, press), bc);
        EXPECT_EQ(log, (std::vector<std::string>{"dup", "begin move", distance < 5 ? "end as click" : "end move"}));
    }
}

// Leaving the box with the button held ends the gesture as a release.
TEST_F(BoxMouse, LeavingWithTheButtonHeldReleases)
{
    std::vector<std::string> log;
    struct UpListener : kiv::patcherview::PatcherComponentListener {
        std::vector<std::string>* log;
        void mouseUpOverBox(juce::Component*) override { log->push_back("up"); }
    };
    auto listener = std::make_unique<UpListener>();
    listener->log = &log;
    c->addListener(std::move(listener));
    tbox* b = mouseBox(40, 40);
    BoxComponent* bc = viewOf(b);
    const juce::MouseEvent e = eventOn(bc, {20, 15}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    c->mouseDown(e, bc, HitTestFrame, 0, true, false);
    EXPECT_FALSE(c->mouseExit(e, bc));
    EXPECT_EQ(log, (std::vector<std::string>{"up"}));
    EXPECT_FALSE(c->mouseIsDown);
}

// Real pointer input in a locked view: the object hears the press and the release at the
// box-relative canvas point, with the kernel's modifier bits.
TEST_F(BoxMouse, LockedClickReachesTheObjectAtTheBoxPoint)
{
    tbox* b = mouseBox(40, 40);
    setLocked(true);
    if (!showOnScreen())
        GTEST_SKIP() << "needs an X display";
    ASSERT_NE(viewOf(b), nullptr);
    pointerTo(55, 50);
    key(XK_Shift_L, true);
    button(true);
    button(false);
    key(XK_Shift_L, false);
    ASSERT_TRUE(toolkit::test::run_until([] { return mouse_calls().size() >= 2; }));
    ASSERT_EQ(selectors(), (std::vector<std::string>{"mousedown", "mouseup"}));
    const MouseCall& down = mouse_calls()[0];
    EXPECT_NEAR(down.x, 15, 1);
    EXPECT_NEAR(down.y, 10, 1);
    EXPECT_EQ(down.modifiers, 2 | 16);  // Shift, left button
}

// "mousedragdelta": the object hears deltas, the pointer goes back where it was pressed and the
// release is reported there.
TEST_F(BoxMouse, DragDeltaReturnsThePointerToThePress)
{
    tbox* b = mouseBox(40, 40);
    jbox_set_mousedragdelta(reinterpret_cast<object*>(b), 1);
    setLocked(true);
    if (!showOnScreen())
        GTEST_SKIP() << "needs an X display";
    pointerTo(55, 50);
    const juce::Point<int> pressedAt = pointerOnScreen();
    button(true);
    for (int step = 1; step <= 3; ++step)
        pointerTo(55 + 10 * step, 50);
    button(false);
    ASSERT_TRUE(toolkit::test::run_until([] { return !mouse_calls().empty() && mouse_calls().back().selector == "mouseup"; }));
    double dx = 0, dy = 0;
    for (const auto& call : mouse_calls())
        if (call.selector == "mousedragdelta")
            dx += call.x, dy += call.y;
    EXPECT_GT(dx, 0);
    EXPECT_EQ(dy, 0);
    const std::vector<std::string> heard = selectors();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "mousedrag"), 0);
    const MouseCall& up = mouse_calls().back();
    EXPECT_NEAR(up.x, 15, 1);
    EXPECT_NEAR(up.y, 10, 1);
    // The editor sends the pointer back on the toolkit's connection.
    EXPECT_TRUE(toolkit::test::run_until([&] { return pointerOnScreen() == pressedAt; }));
    EXPECT_EQ(pointerOnScreen(), pressedAt);
}

// A locked right click: a box that shows its own context menu gets no "mousedown"; with
// "helpinlockedpatchers" and Option it is not asked for a menu at all.
TEST_F(BoxMouse, LockedRightClickAsksForTheContextMenu)
{
    struct Case {
        const char* name;
        t_atom_long help;
        bool option;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"menu shown", 0, false, {"boxcontextmenu"}},
        {"help with Option", 1, true, {"mousedown", "mouseup"}},
    };
    tbox* b = mouseBox(40, 40);
    setLocked(true);
    context_menu_answer() = 1;
    if (!showOnScreen())
        GTEST_SKIP() << "needs an X display";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        mouse_calls().clear();
        preferences()["helpinlockedpatchers"] = k.help;
        pointerTo(55, 50);
        if (k.option)
            key(XK_Alt_L, true);
        button(true, 3);
        button(false, 3);
        if (k.option)
            key(XK_Alt_L, false);
        // What the release posted is handled too.
        ASSERT_TRUE(toolkit::test::run_posted());
        EXPECT_EQ(selectors(), k.heard);
    }
    (void)b;
}

// Freeing the pressed box ends the press with a release where the press began, though the
// pointer has moved on.
TEST_F(BoxMouse, FreeingThePressedBoxReleasesAtThePressPosition)
{
    std::vector<juce::Point<int>> ups;
    struct UpListener : kiv::patcherview::PatcherComponentListener {
        std::vector<juce::Point<int>>* ups;
        void mouseUpOverBox(juce::Component* pc) override
        {
            ups->push_back(static_cast<PatcherComponent*>(pc)->mouseUpPosition);
        }
    };
    auto listener = std::make_unique<UpListener>();
    listener->ups = &ups;
    c->addListener(std::move(listener));
    tbox* b = mouseBox(40, 40);
    if (!showOnScreen())
        GTEST_SKIP() << "needs an X display";
    pointerTo(55, 50);
    button(true);
    ASSERT_TRUE(toolkit::test::run_until([&] { return c->mouseIsDown; }));
    const juce::Point<int> pressedAt = c->mouseDownPosition;
    pointerTo(75, 80);
    object_free(b);
    pump();
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0], pressedAt);
    EXPECT_FALSE(c->mouseIsDown);
    button(false);
    EXPECT_EQ(ups.size(), 1u);
}

}  // namespace
}  // namespace kiv::test
