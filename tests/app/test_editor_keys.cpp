// Keys typed into a patcher window of the program: deletion and extraction with undo, nudges,
// selection along boxes and cords, pending cords, single-key commands and the
// reporting of held keys.
#include "editor_keys_support.h"

#include <algorithm>

#include "classes/method_call.h"
#include "gestures/editing_gestures.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jconvert.h"
#include "kiv/keycommand.h"
#include "kiv/keyevents.h"
#include "kiv/obex.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"

namespace kiv::test {
namespace {

using kiv::patcherview::EditingGestures;
using kiv::patcherview::PatcherComponent;

// The editor's own gestures, with moves and pending cords recorded.
class RecordingGestures : public EditingGestures {
public:
    // The overrides do not call the base class, so no box really moves; a test sees only the order
    // and the amounts of the calls.
    void beginMoveSelectedBoxes(PatcherComponent&) override { log.push_back("begin"); }
    void moveBoxes(PatcherComponent&, double dx, double dy) override
    {
        // Amounts are cut to whole numbers, so a fractional move would not show in the log.
        log.push_back("move " + std::to_string(int(dx)) + " " + std::to_string(int(dy)));
    }
    void endMoveBoxes(PatcherComponent&, bool) override { log.push_back("end"); }
    // The flag stands in for real pending cords, so a test can switch them on without starting a
    // drag.
    bool hasPendingLines(PatcherComponent&) override { return pending; }
    void abandonPendingLine(PatcherComponent&, bool) override
    {
        // Clearing the flag matters as much as the log entry: the next key must find nothing
        // pending.
        pending = false;
        log.push_back("abandon");
    }
    std::vector<std::string> log;
    bool pending = false;
};

// The s boxes are sources, m is the middle box that gets removed, and the d boxes are
// destinations. No cords are included, so each test adds its own wiring. s1 comes first in the
// list.
std::vector<std::string> chain_boxes()
{
    return {patch_box("s1", "+ 1", 20, 20),   patch_box("s2", "+ 2", 120, 20),  patch_box("m", "+ 3", 200, 100),
            patch_box("d1", "print a", 20, 180), patch_box("d2", "print b", 120, 180), patch_box("d3", "print c", 220, 180)};
}

// Gives the bend points as one flat list of x and y in turn, so two points make four numbers. A
// null cord, a failed read or a cord without points gives an empty list. The array handed out by
// the attribute call belongs to the caller and is freed here.
std::vector<double> midpoints(object* line)
{
    std::vector<double> out;
    t_atom_long n = 0;
    atom* points = nullptr;
    if (line && object_attr_getvalueof(line, gensym("midpoints"), &n, &points) == 0 && points) {
        for (t_atom_long i = 0; i < n; ++i)
            out.push_back(atom_getfloat(points + i));
        sysmem_freeptr(points);
    }
    return out;
}

using EditorKeys = EditorWindow;

TEST_F(EditorKeys, ShiftDeleteJoinsTheCordsOfOneBoxAsOneExtractStep)
{
    // Only the first cord gets the colour, so the check on the joined cord shows that it takes its
    // look from the incoming one.
    const std::string red = R"(, "color": [1.0, 0.0, 0.0, 1.0], "midpoints": [30.0, 60.0, 40.0, 60.0])";
    open(patch_file(chain_boxes(), {patch_cord("s1", 0, "m", 0, red),
                                    patch_cord("m", 0, "d1", 0, R"(, "midpoints": [30.0, 150.0, 40.0, 150.0])")}));
    // Loading lines the end points up with the boxes' inlets and outlets: the joined cord takes
    // the points as the two cords hold them.
    std::vector<double> expected = midpoints(cord("s1", 0, "m", 0));
    // Both lists are read before the key press, because the two cords are gone afterwards.
    const std::vector<double> second = midpoints(cord("m", 0, "d1", 0));
    ASSERT_EQ(expected.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    // The points of the incoming cord come first, then those of the outgoing one, following the
    // path from s1 to d1: 4 + 4 = 8 numbers.
    expected.insert(expected.end(), second.begin(), second.end());
    select({"m"});
    press(XK_Delete, {XK_Shift_L});
    EXPECT_EQ(cords(), std::vector<std::string>{"s1:0>d1:0"});
    EXPECT_EQ(box("m"), nullptr);
    object* joined = cord("s1", 0, "d1", 0);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(midpoints(joined), expected);
    t_jrgba colour{};
    ASSERT_EQ(object_attr_getcolor(joined, gensym("patchlinecolor"), &colour), 0);
    EXPECT_EQ(colour.red, 1.0);
    EXPECT_EQ(colour.green, 0.0);
    EXPECT_EQ(topUndo(), "extract");

    // One undo has to bring back the box and both cords and take the joined cord away, which shows
    // that the extraction is a single step.
    undo();
    EXPECT_NE(box("m"), nullptr);
    // Sorted because undo may put the cords back in another order.
    auto restored = cords();
    std::sort(restored.begin(), restored.end());
    EXPECT_EQ(restored, (std::vector<std::string>{"m:0>d1:0", "s1:0>m:0"}));
}

TEST_F(EditorKeys, ShiftDeleteExtractsOnlyAChainAtInletAndOutletZero)
{
    struct Case {
        const char* what;
        std::vector<std::string> cords;
        bool withCord;  // the cord s2 > d3 is selected too
        std::vector<std::string> left;
        // A null name means only that the step must not be called "extract"; the actual name is
        // then left open.
        const char* undoName;
    };
    // Extraction joins each source to each destination: two in and three out give 2 x 3 = 6 cords,
    // listed by source and then by destination. In the other cases one condition is broken each
    // time, so Shift+Delete falls back to plain deletion and no cord is left.
    const Case cases[] = {
        {"two in, three out",
         {patch_cord("s1", 0, "m", 0), patch_cord("s2", 0, "m", 0), patch_cord("m", 0, "d1", 0), patch_cord("m", 0, "d2", 0),
          patch_cord("m", 0, "d3", 0)},
         false,
         {"s1:0>d1:0", "s1:0>d2:0", "s1:0>d3:0", "s2:0>d1:0", "s2:0>d2:0", "s2:0>d3:0"},
         "extract"},
        {"fed at inlet 1", {patch_cord("s1", 0, "m", 1), patch_cord("m", 0, "d1", 0)}, false, {}, nullptr},
        {"self loop", {patch_cord("s1", 0, "m", 0), patch_cord("m", 0, "m", 0), patch_cord("m", 0, "d1", 0)}, false, {},
         nullptr},
        {"no outgoing cord", {patch_cord("s1", 0, "m", 0)}, false, {}, nullptr},
        {"a box and a cord", {patch_cord("s1", 0, "m", 0), patch_cord("m", 0, "d1", 0), patch_cord("s2", 0, "d3", 0)}, true,
         {}, "delete"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        open(patch_file(chain_boxes(), k.cords));
        select({"m"});
        if (k.withCord)
            c->setSelectedLines(std::vector<object*>{cord("s2", 0, "d3", 0)});
        press(XK_Delete, {XK_Shift_L});
        EXPECT_EQ(box("m"), nullptr);
        // Compared without sorting, so the order in which the joined cords are made is checked
        // too.
        EXPECT_EQ(cords(), k.left);
        if (k.undoName)
            EXPECT_EQ(topUndo(), k.undoName);
        else
            EXPECT_NE(topUndo(), "extract");
        // Whether the key extracted or deleted, one undo must restore m and the original number of
        // cords; for the first case that means 5 again, not 6 or 11.
        undo();
        EXPECT_NE(box("m"), nullptr);
        EXPECT_EQ(cords().size(), k.cords.size());
    }
}

TEST_F(EditorKeys, DeleteRemovesTheSelectionAndUndoBringsItBack)
{
    open(patch_file(chain_boxes(), {patch_cord("s1", 0, "m", 0), patch_cord("m", 0, "d1", 0)}));
    // Selecting d2 as well shows that several boxes go in one step. Both cords end at or leave m,
    // so they disappear although neither was selected.
    select({"m", "d2"});
    press(XK_Delete);
    auto left = boxIds();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"d1", "d3", "s1", "s2"}));
    EXPECT_TRUE(cords().empty());
    undo();
    EXPECT_NE(box("m"), nullptr);
    EXPECT_NE(box("d2"), nullptr);
    EXPECT_EQ(cords().size(), 2u);
    // A cord alone goes with Backspace.
    c->setSelectedLines(std::vector<object*>{cord("s1", 0, "m", 0)});
    press(XK_BackSpace);
    EXPECT_EQ(cords(), std::vector<std::string>{"m:0>d1:0"});
}

TEST_F(EditorKeys, ArrowsNudgeByOneUnitOrByTheGridWhenExactlyOneOfSnapAndShiftHolds)
{
    open(patch_file(chain_boxes(), {}));
    // The two grid sizes differ so that a mix-up of the axes shows: a horizontal grid step is 10
    // and a vertical one is 8.
    atom grid[2];
    atom_setfloat(grid, 10);
    atom_setfloat(grid + 1, 8);
    object_attr_setvalueof(patcher, gensym("gridsize"), 2, grid);
    struct Case {
        bool gridsnap, shift;
        KeySym key;
        const char* move;
    };
    // Shift reverses the snap setting. Snap off with Shift moves down by 8, snap on without it
    // moves left by 10; when both or neither hold, the step is 1.
    const Case cases[] = {
        {false, false, XK_Right, "move 1 0"}, {false, true, XK_Down, "move 0 8"},
        {true, false, XK_Left, "move -10 0"}, {true, true, XK_Up, "move 0 -1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.move);
        // The editor takes over the recorder, so a pointer to its log is kept before the move. A
        // fresh recorder per case starts with an empty log.
        auto recorder = std::make_unique<RecordingGestures>();
        auto* log = &recorder->log;
        c->setGestures(std::move(recorder));
        view->gridsnap = k.gridsnap ? 1 : 0;
        select({"m"});
        if (k.shift)
            press(k.key, {XK_Shift_L});
        else
            press(k.key);
        // Each press must be one complete move: begun, moved once and ended.
        EXPECT_EQ(*log, (std::vector<std::string>{"begin", k.move, "end"}));
    }
}

TEST_F(EditorKeys, CommandAndOptionArrowsWalkBoxesAndCords)
{
    open(patch_file(chain_boxes(), {patch_cord("s1", 0, "m", 0), patch_cord("s2", 0, "m", 0), patch_cord("m", 0, "d1", 0),
                                    patch_cord("m", 0, "d2", 0)}));
    // With nothing selected there is no box to walk from, so Control+Down starts at the patcher's
    // first box.
    c->setSelectedBoxes(std::vector<object*>{});
    press(XK_Down, {XK_Control_L});
    EXPECT_EQ(c->getSelectedBoxes(), std::vector<object*>{jpatcher_get_firstobject(reinterpret_cast<object*>(patcher))});

    // Alt+Up goes from the box to a cord entering it and drops the box from the selection. Of the
    // two cords entering m, the first one, from s1, is taken.
    select({"m"});
    press(XK_Up, {XK_Alt_L});
    EXPECT_TRUE(c->getSelectedBoxes().empty());
    EXPECT_EQ(c->getSelectedLines(), std::vector<object*>{cord("s1", 0, "m", 0)});

    // Siblings of s1 > m: the cords leaving s1 and entering m, in cord order; Right stops at
    // the last.
    for (int i = 0; i < 3; ++i)
        press(XK_Right, {XK_Alt_L});
    // The first press moves from s1's cord to s2's; the other two find no further sibling and must
    // neither wrap round nor clear the selection.
    EXPECT_EQ(c->getSelectedLines(), std::vector<object*>{cord("s2", 0, "m", 0)});
    // Down follows the selected cord to the box it enters, and the cord is deselected in turn.
    press(XK_Down, {XK_Alt_L});
    EXPECT_EQ(c->getSelectedBoxes(), std::vector<object*>{box("m")});
    EXPECT_TRUE(c->getSelectedLines().empty());
}

// ---- pending cords ----

// A key delegate journaling the keys it gets.
struct tdelegate {
    // The object header has to come first, so that a pointer to the struct can be used as an
    // object pointer.
    object ob;
};
std::vector<t_atom_long>& delegate_keys()
{
    static std::vector<t_atom_long> keys;
    return keys;
}
t_atom_long tdelegate_key(tdelegate*, object*, t_atom_long, t_atom_long, t_atom_long character)
{
    // Just the character is kept, since the tests tell the keys apart by it.
    delegate_keys().push_back(character);
    return 0;
}
object* make_delegate()
{
    using kiv::objects::as_method;
    // The class stays registered for the life of the process, so a later call finds it by name and
    // only allocates another instance.
    kivclass* k = class_findbyname(gensym("nobox"), gensym("tkeydelegate"));
    if (!k) {
        k = class_new("tkeydelegate", nullptr, nullptr, sizeof(tdelegate), nullptr, 0);
        class_addmethod(k, as_method(&tdelegate_key), "key", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
    }
    return static_cast<object*>(object_alloc(k));
}

int& find_done_count()
{
    static int n = 0;
    return n;
}
void find_done(object*)
{
    // The count lets a test tell one call from several, and a missing call from a late one.
    ++find_done_count();
}

// Escape drops the pending cords; only an Escape nothing uses tells the view its find is done.
TEST_F(EditorKeys, PendingCordsDropOnEscapeAndSwallowLettersButHAndZ)
{
    open(patch_file(chain_boxes(), {}));
    // The method is added to this one view object, not to its class, so other views are
    // unaffected.
    object_addmethod(view, kiv::objects::as_method(&find_done), "finddoneclicked", atomtype_cant, 0);
    find_done_count() = 0;
    object* delegate = make_delegate();
    view->keydelegate = delegate;
    delegate_keys().clear();
    auto recorder = std::make_unique<RecordingGestures>();
    RecordingGestures* g = recorder.get();
    c->setGestures(std::move(recorder));
    g->pending = true;
    // While cords are pending, q is swallowed but h still reaches the delegate, so the journal
    // holds h alone.
    press(XK_q);
    press(XK_h);
    EXPECT_EQ(delegate_keys(), std::vector<t_atom_long>{'h'});
    // The first Escape is used up by dropping the cords, which clears the pending flag. The second
    // finds nothing pending and is the one that reports the end of the find.
    press(XK_Escape);
    EXPECT_EQ(g->log, std::vector<std::string>{"abandon"});
    EXPECT_FALSE(g->pending);
    EXPECT_EQ(find_done_count(), 0) << "an Escape that dropped cords was used";
    press(XK_Escape);
    EXPECT_EQ(find_done_count(), 1);
    // The view must let go of the delegate before it is freed, or it would keep a dangling
    // pointer.
    view->keydelegate = nullptr;
    object_free(delegate);
}

// ---- single-key commands ----

struct tapp {
    object ob;
};
std::vector<std::string>& lookups()
{
    static std::vector<std::string> log;
    return log;
}
// The two commands are told apart by address in the lookup. Their names are still null here; the
// test fills them in before it presses a key.
t_keycommand s_dup{0, nullptr, nullptr, 0, nullptr};
t_keycommand s_nothing{0, nullptr, nullptr, 0, nullptr};

t_kiv_err tapp_lookupcommand(tapp*, symbol*, t_atom_long argc, atom* argv, atom* rv)
{
    // The key's name is the second argument; with fewer arguments the key counts as empty and no
    // command is found.
    const std::string key = argc > 1 ? atom_getsym(argv + 1)->name : "";
    lookups().push_back(key);
    // The comparison is case-sensitive: "D" finds nothing and gives a null object, which makes the
    // editor ask again with "d".
    t_keycommand* found = key == "d" ? &s_dup : key == "n" ? &s_nothing : nullptr;
    atom_setobj(rv, found);
    return 0;
}

TEST_F(EditorKeys, KeyCommandsRetryTheOtherCaseAndNothingPassesTheKeyOn)
{
    using kiv::objects::as_method;
    open(patch_file(chain_boxes(), {}));
    s_dup.name = gensym("dup");
    s_nothing.name = gensym("nothing");
    kivclass* k = class_findbyname(gensym("nobox"), gensym("tkeyapp"));
    if (!k) {
        k = class_new("tkeyapp", nullptr, nullptr, sizeof(tapp), nullptr, 0);
        class_addmethod(k, as_method(&tapp_lookupcommand), "lookupcommand", atomtype_gimmeback, 0);
        class_register(gensym("nobox"), k);
    }
    object* stand_in = static_cast<object*>(object_alloc(k));
    // The editor finds the application through the binding of this symbol, so replacing the
    // binding sends the lookups to the test's object. The real application has to be put back at
    // the end.
    symbol* kiv = gensym("kiv");
    void* app = kiv->binding;
    kiv->binding = stand_in;
    object* delegate = make_delegate();
    view->keydelegate = delegate;
    delegate_keys().clear();
    lookups().clear();

    c->setSelectedBoxes(std::vector<object*>{});
    select({"d3"});
    // Shift+D is looked up as "D" first and then as "d", which finds dup. The patch's 6 boxes
    // become 7, and the delegate hears nothing because the key was used.
    press(XK_d, {XK_Shift_L});
    EXPECT_EQ(lookups(), (std::vector<std::string>{"D", "d"}));
    EXPECT_EQ(boxIds().size(), 7u);  // the dup command ran on the view
    EXPECT_TRUE(delegate_keys().empty());

    lookups().clear();
    // The lookup succeeds at once, so no other case is tried. A command named "nothing" does not
    // use up the key, which therefore goes on to the delegate.
    press(XK_n);
    EXPECT_EQ(lookups(), std::vector<std::string>{"n"});
    EXPECT_EQ(delegate_keys(), std::vector<t_atom_long>{'n'});

    // The binding is restored before the replacement object is freed, so the symbol never points
    // at freed memory.
    kiv->binding = app;
    view->keydelegate = nullptr;
    object_free(delegate);
    object_free(stand_in);
}

// ---- reporting to the kernel ----

struct tlistener {
    object ob;
};
std::vector<std::string>& reported()
{
    static std::vector<std::string> log;
    return log;
}
t_kiv_err tlistener_notify(tlistener*, symbol*, symbol* msg, void*, void* data)
{
    // The notification's data is read as a key event; a notification without data is ignored. An
    // entry is the message name and the character code, such as "key 97" for a.
    auto* e = static_cast<t_keyevent*>(data);
    if (e)
        reported().push_back(std::string(msg->name) + " " + std::to_string(e->character));
    return 0;
}

// A client of the kernel's key notifier, attached while it lives.
struct KeyListener {
    KeyListener()
    {
        using kiv::objects::as_method;
        // The notifier is found through a symbol's binding. If there is none, attached stays false
        // and the test stops at its ASSERT_TRUE.
        notifier = static_cast<object*>(gensym("##eventnotifier##")->binding);
        kivclass* k = class_findbyname(gensym("nobox"), gensym("tkeylistener"));
        if (!k) {
            k = class_new("tkeylistener", nullptr, nullptr, sizeof(tlistener), nullptr, 0);
            class_addmethod(k, as_method(&tlistener_notify), "notify", atomtype_cant, 0);
            class_register(gensym("nobox"), k);
        }
        listener = static_cast<object*>(object_alloc(k));
        // Registering the notifier lets listeners attach to it, as the kernel's clients do.
        attached = notifier && object_attach_byptr_register(listener, notifier, gensym("nobox")) == 0;
        // Cleared last, so anything reported before or while attaching does not count.
        reported().clear();
    }
    ~KeyListener()
    {
        // Detaching comes before freeing the listener, so the notifier does not keep a client that
        // no longer exists. It is skipped if attaching failed.
        if (attached)
            object_detach_byptr(listener, notifier);
        object_free(listener);
    }
    object* notifier = nullptr;
    object* listener = nullptr;
    bool attached = false;
};

TEST_F(EditorKeys, AHeldKeyReportsOneKeyDownAndItsRelease)
{
    open(patch_file(chain_boxes(), {}));
    const KeyListener keys;
    ASSERT_TRUE(keys.attached);
    // The set of held keys is shared by all editors, so anything left from an earlier test is
    // dropped first.
    PatcherComponent::s_current_keys_down.clear();

    // Two presses without a release in between: the second is the key held down.
    tt::set_key(display.get(), XK_a, true);
    // Waits until the first press has arrived; otherwise the second could not count as a repeat.
    ASSERT_TRUE(tt::run_until([] { return PatcherComponent::s_current_keys_down.size() == 1; }));
    tt::set_key(display.get(), XK_a, true);
    ASSERT_TRUE(handle_sent_events(display.get()));  // a second key down, which must not come, would have by now
    EXPECT_EQ(PatcherComponent::s_current_keys_down.size(), 1u);
    tt::set_key(display.get(), XK_a, false);
    EXPECT_TRUE(tt::run_until([] { return PatcherComponent::s_current_keys_down.empty(); }));
    // The held-key set can be empty before the listener has been told, so the reports are waited
    // for separately.
    EXPECT_TRUE(tt::run_until([] { return reported().size() >= 2; }));
    // Three key events went in, two presses and a release of a (character 97), but only two
    // reports come out.
    EXPECT_EQ(reported(), (std::vector<std::string>{"key 97", "keyup 97"}));
}

// A view shown inside another view's editor leaves the reporting to the outermost editor.
TEST_F(EditorKeys, OnlyTheOutermostEditorReportsKeys)
{
    open(patch_file(chain_boxes(), {}));
    // A second patcher with its own view is built directly, without a window, so that its editor
    // can be placed inside the first one.
    object* other = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(other, nullptr);
    atom args[2];
    atom_setobj(args, other);
    atom_setsym(args + 1, gensym(""));
    auto* innerView = static_cast<t_patcherview*>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, args));
    ASSERT_NE(innerView, nullptr);
    PatcherComponent* inner = innerView->component;
    ASSERT_NE(inner, nullptr);
    // Being a child of the outer canvas is what makes the inner editor find c as its outermost
    // editor.
    c->getCanvas().addAndMakeVisible(inner);
    ASSERT_EQ(inner->outermostEditor(), c);
    // Locked, so no key is an editing command in either editor.
    object_attr_setlong(view, gensym("locked"), 1);
    object_attr_setlong(innerView, gensym("locked"), 1);
    const KeyListener keys;
    ASSERT_TRUE(keys.attached);
    PatcherComponent::s_current_keys_down.clear();

    // The key handler is called directly, so the test decides which editor gets the key. The inner
    // one must neither report it nor add it to the held keys.
    inner->keyPressedFromContentComponent(juce::KeyPress('q', juce::ModifierKeys(), 'q'));
    EXPECT_TRUE(reported().empty());
    EXPECT_TRUE(PatcherComponent::s_current_keys_down.empty());
    // The same key given to the outer editor is reported once, as 113 for q, and is held from then
    // on.
    c->keyPressedFromContentComponent(juce::KeyPress('q', juce::ModifierKeys(), 'q'));
    EXPECT_EQ(reported(), std::vector<std::string>{"key 113"});
    EXPECT_EQ(PatcherComponent::s_current_keys_down.size(), 1u);

    // No release follows a key given by a direct call, so the held key is removed by hand to keep
    // it out of later tests.
    PatcherComponent::s_current_keys_down.clear();
    // The view goes before the patcher it shows.
    object_free(innerView);
    object_free(other);
}

}  // namespace
}  // namespace kiv::test
