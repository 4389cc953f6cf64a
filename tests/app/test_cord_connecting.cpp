// Drawing and re-connecting cords in a patcher opened by the program, with the real pointer:
// the cords made, the selection, and the undo steps the controller keeps.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "component/patcher_component.h"
#include "cords/patchline_component.h"
#include "gestures/connect_target.h"
#include "gestures/editing_gestures.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jediting.h"
#include "kiv/jelementtexts.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchline.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/jviews.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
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
using kiv::patcherview::EditingGestures;
using kiv::patcherview::PatchlineComponent;

// Five boxes: A at the top; B and C side by side below it; D up to the right, alone; E at the
// bottom. The cords given join them.
constexpr const char* kBoxes = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 500.0, 400.0 ],
  "boxes" : [ { "box" : { "id" : "A", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 40.0, 20.0, 60.0, 22.0 ], "text" : "t b" } },
              { "box" : { "id" : "B", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 40.0, 200.0, 60.0, 22.0 ], "text" : "t b" } },
              { "box" : { "id" : "C", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 160.0, 200.0, 60.0, 22.0 ], "text" : "t b" } },
              { "box" : { "id" : "D", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 300.0, 60.0, 60.0, 22.0 ], "text" : "t b" } },
              { "box" : { "id" : "E", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 40.0, 300.0, 60.0, 22.0 ], "text" : "t b" } } ],
  "lines" : [ %LINES% ] } })";

constexpr const char* kAtoB = R"({ "patchline" : { "source" : [ "A", 0 ], "destination" : [ "B", 0 ] } })";
constexpr const char* kBentAtoE = R"({ "patchline" : { "source" : [ "A", 0 ], "destination" : [ "E", 0 ],
                                       "midpoints" : [ 240.0, 100.0, 240.0, 250.0 ] } })";

struct Cord {
    std::string from, to;
    auto operator<=>(const Cord&) const = default;
};

class CordConnecting : public ::testing::Test {
protected:
    void open(const std::string& lines)
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        started = true;
        std::string text = kBoxes;
        text.replace(text.find("%LINES%"), 7, lines);
        kiv::test::open_text_unlocked(folder.path() + "/cords.kivpat", text, patcher, view);
        if (HasFatalFailure())
            return;
        c = view->component;
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        sched_dequeue();
        kiv::test::run_pending_messages();
        ASSERT_TRUE(tt::settle_window(*c));
        controller = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(patcher)));
        ASSERT_NE(controller, nullptr);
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

    object* box(const char* id)
    {
        for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b))
            if (jbox_get_id(b) == gensym(id))
                return b;
        return nullptr;
    }
    std::string idOf(object* b) { return b ? jbox_get_id(b)->name : "-"; }
    std::set<Cord> cords()
    {
        std::set<Cord> out;
        for (object* l = jpatcher_get_firstline(reinterpret_cast<object*>(patcher)); l; l = jpatchline_get_nextline(l))
            if (reinterpret_cast<t_jpatchline*>(l)->connected)
                out.insert({idOf(jpatchline_get_box1(l)), idOf(jpatchline_get_box2(l))});
        return out;
    }
    object* cordBetween(const char* from, const char* to)
    {
        for (object* l = jpatcher_get_firstline(reinterpret_cast<object*>(patcher)); l; l = jpatchline_get_nextline(l))
            if (jpatchline_get_box1(l) == box(from) && jpatchline_get_box2(l) == box(to))
                return l;
        return nullptr;
    }
    // The canvas point part of the way along a cord's first stretch.
    juce::Point<double> along(object* line, double share)
    {
        auto* l = reinterpret_cast<t_jpatchline*>(line);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        jpatchline_getstartpoint(l, &x0, &y0);
        t_atom_long n = 0;
        atom* mid = nullptr;
        if (object_attr_getvalueof(line, gensym("midpoints"), &n, &mid) == 0 && n >= 2) {
            x1 = atom_getfloat(mid), y1 = atom_getfloat(mid + 1);
        } else {
            jpatchline_getendpoint(l, &x1, &y1);
        }
        if (mid)
            sysmem_freeptr(mid);
        return {x0 + (x1 - x0) * share, y0 + (y1 - y0) * share};
    }
    // The canvas point at the middle of a box's port.
    juce::Point<double> port(const char* id, bool outlet)
    {
        object* b = box(id);
        t_rect r{}, p{};
        jbox_get_rect_for_view(b, reinterpret_cast<object*>(view), &r);
        jbox_ioplacement(reinterpret_cast<t_jbox*>(b), reinterpret_cast<object*>(view), 0, &p, nullptr, outlet);
        return {r.x + p.x + p.width / 2, r.y + p.y + p.height / 2};
    }
    void pointerTo(juce::Point<double> at)
    {
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), c->canvasToScreen(at.x, at.y)));
    }
    void button(bool down)
    {
        ASSERT_TRUE(kiv::test::button_to(display.get(), 1, down));
    }
    void key(KeySym k, bool down)
    {
        tt::set_key(display.get(), k, down);
        ASSERT_TRUE(kiv::test::handle_sent_events(display.get()));
    }
    // Drags the pointer in steps; the modifier is held from the first step when given.
    void dragTo(juce::Point<double> from, juce::Point<double> to, KeySym heldFromStart = 0)
    {
        if (heldFromStart)
            key(heldFromStart, true);
        for (int i = 1; i <= 8; ++i)
            pointerTo(from + (to - from) * (i / 8.0));
    }
    void drawCord(juce::Point<double> from, juce::Point<double> to, KeySym heldAtRelease = 0)
    {
        pointerTo(from);
        button(true);
        dragTo(from, to);
        if (heldAtRelease)
            key(heldAtRelease, true);
        button(false);
        if (heldAtRelease)
            key(heldAtRelease, false);
    }
    EditingGestures& gestures() { return dynamic_cast<EditingGestures&>(c->gestures()); }
    std::string undoName() { return jpatchercontroller_canundo(controller) ? jpatchercontroller_topundoname(controller) : ""; }
    static std::string localized(const char* key)
    {
        const char* text = key;
        localize_lookupstring(gensym("transactions"), gensym(key), &text);
        return text;
    }
    // Selects the cord by clicking it, then answers the handle at its inlet end.
    kiv::patcherview::PatchlineHandleComponent* inletHandleOf(object* line, juce::Point<double> onCord)
    {
        pointerTo(onCord);
        button(true);
        button(false);
        auto* view = dynamic_cast<PatchlineComponent*>(c->getLineComponent(line));
        if (!view)
            return nullptr;
        for (const auto& h : view->getHandles())
            if (h->pointIndex != 0)
                return h.get();
        return nullptr;
    }

    // Presses the handle at the inlet end of A->B and drags it to the canvas point.
    void dragInletEndOfAtoB(juce::Point<double> to, KeySym heldFromStart = 0)
    {
        auto* handle = inletHandleOf(cordBetween("A", "B"), along(cordBetween("A", "B"), 0.4));
        ASSERT_NE(handle, nullptr);
        const auto at = c->screenToCanvas(handle->getScreenBounds().getCentreX(), handle->getScreenBounds().getCentreY());
        pointerTo(at);
        button(true);
        dragTo(at, to, heldFromStart);
    }

    kiv::test::TempFolder folder;
    bool started = false;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    kiv::patcherview::PatcherComponent* c = nullptr;
    t_jpatchercontroller* controller = nullptr;
    tt::TestDisplay display;
};

TEST_F(CordConnecting, ACordDrawnWithTheMouseConnectsTheBoxesAndIsUndoable)
{
    ASSERT_NO_FATAL_FAILURE(open(""));
    ASSERT_TRUE(cords().empty());
    drawCord(port("A", true), port("B", false));
    ASSERT_EQ(cords(), (std::set<Cord>{{"A", "B"}}));
    EXPECT_FALSE(gestures().hasPendingLines(*c));
    EXPECT_EQ(c->getSelectedLines(), std::vector<object*>{cordBetween("A", "B")});
    EXPECT_EQ(undoName(), localized("connect"));

    jpatchercontroller_undo_or_redo(controller, 1);
    EXPECT_TRUE(cords().empty());
    jpatchercontroller_undo_or_redo(controller, 0);
    EXPECT_EQ(cords(), (std::set<Cord>{{"A", "B"}}));
}

// Released over empty canvas, the cord retracts (for 125 ms, or 2000 ms with Shift) and is
// gone, leaving nothing to undo.
TEST_F(CordConnecting, ACordReleasedOverNothingRetractsAndIsGone)
{
    struct Case {
        const char* name;
        KeySym held;
        int stillThereAfterMs;
    };
    ASSERT_NO_FATAL_FAILURE(open(""));
    for (const Case& k : {Case{"plain", 0, 0}, Case{"with Shift", XK_Shift_L, 700}}) {
        SCOPED_TRACE(k.name);
        auto anyLine = [&] { return jpatcher_get_firstline(reinterpret_cast<object*>(patcher)) != nullptr; };
        drawCord(port("A", true), {250, 300}, k.held);
        EXPECT_FALSE(gestures().hasPendingLines(*c));
        if (k.stillThereAfterMs) {
            kiv::test::run_timers_due_within(k.stillThereAfterMs);
            EXPECT_TRUE(anyLine());
        }
        EXPECT_TRUE(tt::run_until([&] { return !anyLine(); }));
        EXPECT_TRUE(cords().empty());
        EXPECT_FALSE(jpatchercontroller_canundo(controller));
    }
}

// A Shift-release completes the cord and starts another from the same outlet, with the first
// one's colour; the completed cord is not selected.
TEST_F(CordConnecting, ShiftReleaseCompletesAndStartsAnotherCordFromTheSamePort)
{
    ASSERT_NO_FATAL_FAILURE(open(""));
    t_jrgba red{1, 0, 0, 1};
    c->setSelectedLines({});
    pointerTo(port("A", true));
    button(true);
    dragTo(port("A", true), port("B", false));
    ASSERT_TRUE(gestures().hasPendingLines(*c));
    object* first = gestures().connectState().pendingLines.front();
    jpatchline_set_color(first, &red);
    key(XK_Shift_L, true);
    button(false);
    key(XK_Shift_L, false);

    EXPECT_EQ(cords(), (std::set<Cord>{{"A", "B"}}));
    EXPECT_TRUE(c->getSelectedLines().empty());
    ASSERT_EQ(gestures().connectState().pendingLines.size(), 1u);
    object* next = gestures().connectState().pendingLines.front();
    EXPECT_NE(next, first);
    EXPECT_EQ(jpatchline_get_box1(next), box("A"));
    EXPECT_EQ(jpatchline_get_outletnum(next), 0);
    EXPECT_EQ(jpatchline_get_box2(next), nullptr);
    t_jrgba colour{};
    jpatchline_get_color(next, &colour);
    EXPECT_EQ(colour.red, 1.0);
    EXPECT_EQ(colour.green, 0.0);

    // The next click on an inlet completes the restarted cord; the release keeps nothing pending.
    pointerTo(port("C", false));
    button(true);
    button(false);
    EXPECT_EQ(cords(), (std::set<Cord>{{"A", "B"}, {"A", "C"}}));
    EXPECT_FALSE(gestures().hasPendingLines(*c));
}

// Dragging the inlet end of A->B: where it is dropped, with or without Option, decides the
// cords left and the one undo step; undoing brings A->B back alone.
TEST_F(CordConnecting, DraggingACordEndMovesDuplicatesOrDeletesIt)
{
    struct Case {
        const char* name;
        KeySym held;
        const char* dropOn;  // a box's inlet, or null for empty canvas
        std::set<Cord> after;
        const char* undoKey;  // null: no undo step
    };
    const Case cases[] = {
        {"back on its inlet", 0, "B", {{"A", "B"}}, nullptr},
        {"empty canvas", 0, nullptr, {}, "removeline"},
        {"another inlet", 0, "C", {{"A", "C"}}, "movelines"},
        {"another inlet with Option", XK_Alt_L, "C", {{"A", "B"}, {"A", "C"}}, "dupconnection"},
    };
    ASSERT_NO_FATAL_FAILURE(open(kAtoB));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(cords(), (std::set<Cord>{{"A", "B"}}));
        const auto serial = jpatchercontroller_topserialnumber(controller);
        const std::string before = undoName();
        auto* handle = inletHandleOf(cordBetween("A", "B"), along(cordBetween("A", "B"), 0.4));
        ASSERT_NE(handle, nullptr);
        const auto at = c->screenToCanvas(handle->getScreenBounds().getCentreX(), handle->getScreenBounds().getCentreY());
        pointerTo(at);
        button(true);
        const juce::Point<double> to = k.dropOn ? port(k.dropOn, false) : juce::Point<double>(420, 250);
        dragTo(at, k.dropOn && std::string(k.dropOn) == "B" ? juce::Point<double>(at.x + 60, at.y - 40) : to, k.held);
        if (k.dropOn && std::string(k.dropOn) == "B")
            dragTo({at.x + 60, at.y - 40}, to);
        button(false);
        if (k.held)
            key(k.held, false);
        EXPECT_TRUE(tt::run_until([&] { return cords() == k.after; }));
        EXPECT_EQ(cords(), k.after);
        EXPECT_FALSE(gestures().hasPendingLines(*c));
        if (k.undoKey) {
            EXPECT_EQ(undoName(), localized(k.undoKey));
            jpatchercontroller_undo_or_redo(controller, 1);
        } else {
            EXPECT_EQ(jpatchercontroller_topserialnumber(controller), serial);
            EXPECT_EQ(undoName(), before);
        }
        EXPECT_TRUE(tt::run_until([&] { return cords() == std::set<Cord>{{"A", "B"}}; }));
    }
}

// Cancelling a re-connect in the middle of the drag puts the moved cord back at once.
TEST_F(CordConnecting, CancellingAReconnectRestoresTheMovedCord)
{
    ASSERT_NO_FATAL_FAILURE(open(kAtoB));
    ASSERT_NO_FATAL_FAILURE(dragInletEndOfAtoB({300, 250}));
    ASSERT_TRUE(gestures().hasPendingLines(*c));
    EXPECT_TRUE(cords().empty());
    gestures().abandonPendingLine(*c, true);
    EXPECT_EQ(cords(), (std::set<Cord>{{"A", "B"}}));
    button(false);
    EXPECT_EQ(cords(), (std::set<Cord>{{"A", "B"}}));
    EXPECT_FALSE(gestures().hasPendingLines(*c));
}

// Command-click on a cord's later segment takes out the corner before it; on the first segment
// it selects the cord like a plain click.
TEST_F(CordConnecting, CommandClickOnASegmentRemovesTheCornerBeforeIt)
{
    ASSERT_NO_FATAL_FAILURE(open(kBentAtoE));
    object* bent = cordBetween("A", "E");
    ASSERT_NE(bent, nullptr);
    ASSERT_EQ(jpatchline_get_nummidpoints(bent), 2);
    c->setSelectedLines({});
    key(XK_Control_L, true);
    pointerTo(along(bent, 0.5));  // segment 0, towards the first corner
    button(true);
    button(false);
    key(XK_Control_L, false);
    EXPECT_EQ(jpatchline_get_nummidpoints(bent), 2);
    EXPECT_EQ(c->getSelectedLines(), std::vector<object*>{bent});

    key(XK_Control_L, true);
    pointerTo({240, 180});  // segment 1, between the corners
    button(true);
    button(false);
    key(XK_Control_L, false);
    EXPECT_EQ(jpatchline_get_nummidpoints(bent), 1);
    EXPECT_EQ(undoName(), localized("removesegment"));
}

// A pending cord from an outlet: a five-argument cord with one open end, its straight
// threshold by the connecting mode, and one connect-begin event.
TEST_F(CordConnecting, StartingACordMakesOnePendingCordAndAnnouncesIt)
{
    struct Counter : kiv::patcherview::PatcherComponentListener {
        int* begins;
        explicit Counter(int* b) : begins(b) {}
        void mouseConnectBegin(juce::Component*) override { ++*begins; }
    };
    ASSERT_NO_FATAL_FAILURE(open(""));
    int begins = 0;
    c->addListener(std::make_unique<Counter>(&begins));
    for (const auto& [segmented, threshold] : {std::pair{false, 0.0}, std::pair{true, 5.0}}) {
        begins = 0;
        c->segmentedConnecting = segmented;
        gestures().startConnecting(*c, box("A"), 0, true);
        ASSERT_EQ(gestures().connectState().pendingLines.size(), 1u);
        object* line = gestures().connectState().pendingLines.front();
        EXPECT_EQ(object_classname(line), gensym("jpatchline"));
        EXPECT_EQ(jpatchline_get_box1(line), box("A"));
        EXPECT_EQ(jpatchline_get_box2(line), nullptr);
        EXPECT_EQ(jpatchline_get_straightthresh(line), threshold);
        EXPECT_EQ(begins, 1);
        gestures().abandonPendingLine(*c, true);
        EXPECT_FALSE(gestures().hasPendingLines(*c));
    }
    c->segmentedConnecting = false;
}

// Which inlet a cord from A's outlet is offered, by pointer place, mode and motion.
TEST_F(CordConnecting, TheOfferedInletFollowsDistanceModeAndMotion)
{
    ASSERT_NO_FATAL_FAILURE(open(""));
    gestures().startConnecting(*c, box("A"), 0, true);
    ASSERT_TRUE(gestures().hasPendingLines(*c));
    const auto& state = gestures().connectState();
    const juce::Point<double> d = port("D", false);
    using History = std::vector<juce::Point<double>>;
    struct Case {
        const char* name;
        juce::Point<double> at;
        bool segmented;
        History history;  // newest first
        long part;
        const char* box;
    };
    const Case cases[] = {
        {"over the source box", {70, 30}, false, {}, 1, "A"},
        {"150 units left of D's inlet", {d.x - 150, d.y}, false, {}, 0, nullptr},
        {"90 units left of D's inlet", {d.x - 90, d.y}, false, {}, 2, "D"},
        {"segmented, 10 units above D's inlet", {d.x, d.y - 10}, true, {}, 0, nullptr},
        {"segmented, on D's inlet", {d.x, d.y + 0.5}, true, {}, 2, "D"},
        {"moving right fast", {d.x - 60, d.y}, false, {{d.x - 60, d.y}, {d.x - 120, d.y}}, 2, "D"},
        {"moving left fast", {d.x - 60, d.y}, false, {{d.x - 60, d.y}, {d.x, d.y}}, 0, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto t = kiv::patcherview::choose_connect_target(patcher, reinterpret_cast<object*>(view), state,
                                                               k.segmented, k.history, k.at.x, k.at.y);
        EXPECT_EQ(t.part == 1 || t.part == 2 ? t.part : 0, k.part);
        EXPECT_EQ(t.box, k.box ? box(k.box) : nullptr);
    }
    gestures().abandonPendingLine(*c, true);
}

// The box a re-connected cord end was taken from is deleted by the model during the drag: the
// drag goes on over empty canvas and the release deletes the cord, without reading the freed box.
TEST_F(CordConnecting, TheBoxACordEndLeftIsDeletedDuringTheDrag)
{
    ASSERT_NO_FATAL_FAILURE(open(kAtoB));
    ASSERT_NO_FATAL_FAILURE(dragInletEndOfAtoB({300, 250}));
    ASSERT_TRUE(gestures().hasPendingLines(*c));
    ASSERT_EQ(jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox*>(box("B"))), 0);
    dragTo({300, 250}, {420, 260});
    button(false);
    EXPECT_FALSE(gestures().hasPendingLines(*c));
    EXPECT_TRUE(tt::run_until([&] { return jpatcher_get_firstline(reinterpret_cast<object*>(patcher)) == nullptr; }));
}

// A cord still retracting when the layers stop: the cord animator's timer stops with the toolkit,
// so once the layers start again a retracting cord goes when its animation ends.
TEST_F(CordConnecting, ACordAnimationRunningAtShutdownLeavesTheAnimatorWorkingAfterARestart)
{
    ASSERT_NO_FATAL_FAILURE(open(kAtoB));
    jpatchline_free_animated(reinterpret_cast<t_jpatchline*>(cordBetween("A", "B")), 60000);
    object_free(patcher);
    patcher = nullptr;
    kiv::app::stop_layers();
    ASSERT_NO_FATAL_FAILURE(open(kAtoB));
    jpatchline_free_animated(reinterpret_cast<t_jpatchline*>(cordBetween("A", "B")), 50);
    EXPECT_TRUE(tt::run_until([&] { return jpatcher_get_firstline(reinterpret_cast<object*>(patcher)) == nullptr; }));
}

struct WiretapCall {
    void* line;
    t_atom_long id, flags;
};
std::vector<WiretapCall> wiretapCalls;

void* record_addwiretap(void* line, void* id, void* flags)
{
    wiretapCalls.push_back({line, reinterpret_cast<t_atom_long>(id), reinterpret_cast<t_atom_long>(flags)});
    return nullptr;
}

// A moved cord keeps its wiretap: the new cord is sent "addwiretap" with the old id and flags.
TEST_F(CordConnecting, AMovedCordKeepsItsWiretap)
{
    ASSERT_NO_FATAL_FAILURE(open(kAtoB));
    kivclass* lines = class_findbyname(gensym("nobox"), gensym("jpatchline"));
    ASSERT_NE(lines, nullptr);
    kiv::test::ClassMethods methods;
    methods.replace(lines, "addwiretap", &record_addwiretap, atomtype_cant);
    auto* old = reinterpret_cast<t_jpatchline*>(cordBetween("A", "B"));
    old->wiretapid = 7;
    old->wiretapflags = 3;
    wiretapCalls.clear();
    ASSERT_NO_FATAL_FAILURE(dragInletEndOfAtoB(port("C", false)));
    button(false);
    ASSERT_EQ(cords(), (std::set<Cord>{{"A", "C"}}));
    object* moved = cordBetween("A", "C");
    EXPECT_TRUE(std::ranges::any_of(wiretapCalls, [&](const WiretapCall& w) {
        return w.line == moved && w.id == 7 && w.flags == 3;
    }));
}

}  // namespace
