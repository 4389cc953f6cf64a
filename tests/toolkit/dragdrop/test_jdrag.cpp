// The drag object: payload text, item names and roles, drop actions and the running of a drop,
// boxes made at the drop, colour and URL drags, and the colour conversions.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dragdrop/drag_fixture.h"
#include "dragdrop/jdrag_internal.h"
#include "kiv/dragrecipient.h"
#include "kiv/dropmenu.h"
#include "kiv/jrgba.h"
#include "kiv/string.h"
#include "kiv/sysprocess.h"

namespace kiv::test {
namespace {

using kiv::toolkit::DropMenuItem;

// Scripts the drop menu and the Option key for one case.
class ScriptedDrop {
public:
    // The hooks are global to the program, so only one ScriptedDrop may be alive at a time. The
    // menu runner captures this, which means the object must stay in place until its destructor
    // has removed the hooks.
    explicit ScriptedDrop(bool option, int answer = 0)
    {
        kiv::toolkit::set_option_key_test([option] { return option; });
        kiv::toolkit::set_drop_menu_runner([this, answer](const std::vector<DropMenuItem>& items, juce::Point<int> at) {
            // Recorded at each call, so the size of shown is the number of menus and an empty
            // shown proves that none was opened.
            shown.push_back(items);
            where = at;
            return answer;
        });
        // The hook is a plain function pointer and cannot capture the object, so the process id
        // goes into a static instead.
        sysprocess_set_window_hooks([](t_atom_long pid) -> long {
            activated_pid() = pid;
            return 0;
        }, nullptr);
    }
    ~ScriptedDrop()
    {
        kiv::toolkit::set_option_key_test({});
        kiv::toolkit::set_drop_menu_runner({});
        sysprocess_set_window_hooks(nullptr, nullptr);
    }
    // Survives from one ScriptedDrop to the next and is not reset by the constructor; a test that
    // reads it sets it to 0 beforehand.
    static t_atom_long& activated_pid()
    {
        static t_atom_long pid = 0;
        return pid;
    }

    std::vector<std::vector<DropMenuItem>> shown;
    juce::Point<int> where;
};

std::vector<std::string> texts(const std::vector<DropMenuItem>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.text);
    return out;
}

using Drag = DragTest;

TEST_F(Drag, PayloadTextNamesOnlyTheDragObject)
{
    // Holds only while this test has not called jdrag_new(), so the line has to stay first; SetUp
    // does not create the drag.
    EXPECT_EQ(jdrag_fromstring("0x1"), nullptr);  // before the drag object exists
    t_jdrag* d = jdrag_new();
    tdragged* other = dragged("x");
    // A genuine address of a live object, printed like a payload, but not the drag's: a
    // well-formed pointer alone must not be accepted.
    char other_text[64];
    std::snprintf(other_text, sizeof other_text, "%p", static_cast<void*>(other));
    for (const char* text : std::vector<const char*>{"0x1", "", other_text, "(nil)", "0", "not a pointer", "0x"})
        EXPECT_EQ(jdrag_fromstring(text), nullptr) << text;
    EXPECT_EQ(jdrag_fromstring(nullptr), nullptr);
    // The round trip gives back d itself although jdrag_new() was called again in between, since
    // that call returns the same object.
    EXPECT_EQ(jdrag_fromstring(jdrag_tostring(jdrag_new())), d);
    EXPECT_EQ(jdrag_new(), d);  // one instance
}

TEST_F(Drag, ItemNamesAndObjects)
{
    tdragged* a = dragged("my file.kivpat");
    tdragged* b = dragged("/home/u/patches/synth.kivpat");
    tdragged* c = dragged("say \"hi\"");
    t_jdrag* d = drag_of({a, b, c});
    EXPECT_EQ(jdrag_itemcount(d), 3);
    EXPECT_EQ(jdrag_getobject(d, 1), &b->ob);
    // Both ends are checked: index 3 is one past the last of three items and -1 lies before the
    // first. Each gives null.
    EXPECT_EQ(jdrag_getobject(d, 3), nullptr);
    EXPECT_EQ(jdrag_getobject(d, -1), nullptr);

    // With both flags 0 the name comes back as it is; with both 1 it is put in double quotes and
    // inner quotes get a backslash. An index outside the items yields an empty string, not null.
    EXPECT_STREQ(jdrag_getitemstring(d, 0, 0, 0), "my file.kivpat");
    EXPECT_STREQ(jdrag_getitemstring(d, 0, 1, 1), "\"my file.kivpat\"");
    EXPECT_STREQ(jdrag_getitemstring(d, 2, 1, 1), "\"say \\\"hi\\\"\"");
    EXPECT_STREQ(jdrag_getitemstring(d, 7, 1, 1), "");

    // Without folder and patcher suffix.
    EXPECT_STREQ(jdrag_getitemsymbol(d, 1)->name, "synth");
    EXPECT_STREQ(jdrag_getitemsymbol(d, 0)->name, "my file");
    EXPECT_STREQ(jdrag_getitemsymbol(d, 5)->name, "");

    // The call allocates the atom array and hands it to the caller, who releases it with
    // sysmem_freeptr. The count is asserted before the third atom is read.
    t_atom_long n = 0;
    atom* names = nullptr;
    jdrag_attribute_getnames(d, &n, &names);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(atom_getsym(names + 2)->name, "say \"hi\"");
    sysmem_freeptr(names);

    // A name longer than the name buffer is cut to it.
    tdragged* longer = dragged(std::string(5000, 'n').c_str());
    d = drag_of({longer});
    // 2047 characters and the terminating NUL make 2048 bytes.
    EXPECT_EQ(std::string(jdrag_getitemstring(d, 0, 0, 0)).size(), 2047u);
}

TEST_F(Drag, RoleMatching)
{
    struct Case {
        const char* name;
        // Each entry becomes one drag item, in this order, since the position of the item without
        // a role matters to the cases.
        std::vector<const char*> roles;  // "-": an object without "dragrole"
        t_atom_long all;
        t_atom_long any;
    };
    // The mode argument 0 asks whether every item has the role and 1 whether at least one has. An
    // item lacking the role neither ends the search for another match nor is ignored in mode 0. An
    // empty drag answers 0 in both modes, although "every item" would be trivially true of it.
    const std::vector<Case> cases = {
        {"every item a colour", {"color", "color"}, 1, 1},
        {"the second item has no role", {"color", "-"}, 0, 1},
        {"the first item has no role", {"-", "color"}, 0, 1},
        {"another role first", {"url", "color"}, 0, 1},
        {"no item matches", {"url", "object"}, 0, 0},
        {"empty drag", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t_jdrag* d = jdrag_new();
        // "-" adds a treceiver, whose class has no "dragrole" attribute at all; this differs from
        // a tdragged whose role is null.
        for (const char* role : c.roles)
            jdrag_addsource(d, std::string(role) == "-" ? &receiver()->ob : &dragged("i", role)->ob, nullptr);
        EXPECT_EQ(jdrag_matchdragrole(d, gensym("color"), 0), c.all);
        EXPECT_EQ(jdrag_matchdragrole(d, gensym("color"), 1), c.any);
        // The direct-call method answers the same.
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(d, gensym("matchdragrole"), gensym("color"),
                                                              reinterpret_cast<void*>(1))),
                  c.any);
    }
    // Items without an object are skipped.
    t_jdrag* d = jdrag_new();
    // This item is still added to the drag, but the role test passes over it: the one remaining
    // item matches, so mode 0 answers 1.
    jdrag_addsource(d, nullptr, nullptr);
    jdrag_addsource(d, &dragged("i", "color")->ob, nullptr);
    EXPECT_EQ(jdrag_matchdragrole(d, gensym("color"), 0), 1);
}

struct DropCase {
    const char* name;
    // Registers "act_a" with jdrag_add_iterated, which sends it once for each item with the item's
    // index, instead of once with index 0.
    bool per_item;
    bool option;
    char forcemenu;
    int menu_answer;  // 1-based id, 0 dismissed
    bool menu_shown;
    std::vector<std::string> heard;
};

TEST_F(Drag, DropRunsTheFirstOrTheChosenAction)
{
    // Each row has three items and two actions, "act_a" before "act_b". Without a menu the first
    // action runs: once as "act_a 0", or per item with indices 0, 1 and 2. With a menu the answer
    // counts from 1, so 2 picks "act_b" and 0 runs nothing. The last row opens the menu through
    // "forcemenu" alone, and Option is not needed.
    const std::vector<DropCase> cases = {
        {"first action, once", false, false, 0, 0, false, {"act_a 0"}},
        {"first action per item", true, false, 0, 0, false, {"act_a 0", "act_a 1", "act_a 2"}},
        {"Option: second item chosen", false, true, 0, 2, true, {"act_b 0"}},
        {"Option: menu dismissed", false, true, 0, 0, true, {}},
        {"forcemenu without Option", false, false, 1, 1, true, {"act_a 0"}},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDrop script(c.option, c.menu_answer);
        ScriptedDrop::activated_pid() = 0;
        t_jdrag* d = drag_of({dragged("one"), dragged("two"), dragged("three")});
        treceiver* r = receiver();
        // In the per-item case this action is registered only to be cleared again, so a
        // jdrag_clearactions that left it behind would change the outcome. The %s in the text
        // becomes the first item's name, giving "A one".
        jdrag_add(d, &r->ob, gensym(c.per_item ? "unused" : "act_a"), "A %s", nullptr);
        if (c.per_item) {
            jdrag_clearactions(d);
            jdrag_add_iterated(d, &r->ob, gensym("act_a"), "A %s", nullptr);
        }
        jdrag_add(d, &r->ob, gensym("act_b"), "B", nullptr);
        object_attr_setchar(d, gensym("forcemenu"), c.forcemenu);
        // The menu opens at these global coordinates, which are separate from the drop position
        // given to jdrag_process_drop in the view's terms.
        object_method(d, gensym("setglobalcoords"), reinterpret_cast<void*>(300), reinterpret_cast<void*>(200));
        drag_journal().clear();
        jdrag_process_drop(d, &r->ob, &view->ob, gensym("dropaction"), nullptr, 10.5, 20.4);
        EXPECT_EQ(drag_journal(), c.heard);
        // An assertion, because shown[0] is read next and must exist.
        ASSERT_EQ(script.shown.size(), c.menu_shown ? 1u : 0u);
        if (c.menu_shown) {
            EXPECT_EQ(texts(script.shown[0]), (std::vector<std::string>{"A one", "B"}));
            EXPECT_EQ(script.where, juce::Point<int>(300, 200));
        }
        // Option brings the program to the front first.
        EXPECT_EQ(ScriptedDrop::activated_pid(), c.option ? sysprocess_getcurrentid() : 0);
        // The drop position is stored rounded to whole numbers: 10.5 becomes 11 and 20.4 becomes
        // 20.
        double x = 0, y = 0;
        jdrag_getlocation(d, nullptr, &x, &y);
        EXPECT_EQ(x, 11);
        EXPECT_EQ(y, 20);
    }
}

TEST_F(Drag, OneActionNeverShowsAMenuAndNoActionDoesNothing)
{
    // Option is held and a menu would be dismissed, so "act_b 0" in the journal can only come from
    // running the single action directly.
    ScriptedDrop script(true, 0);
    treceiver* r = receiver();
    t_jdrag* d = drag_of({dragged("one")});
    jdrag_add(d, &r->ob, gensym("act_b"), "B", nullptr);
    jdrag_process_drop(d, &r->ob, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(drag_journal(), std::vector<std::string>{"act_b 0"});
    jdrag_clearactions(d);
    EXPECT_EQ(jdrag_actioncount(d), 0);
    drag_journal().clear();
    jdrag_process_drop(d, &r->ob, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_TRUE(drag_journal().empty());
    EXPECT_TRUE(script.shown.empty());
}

TEST_F(Drag, MenuTextsReplaceTheNameTextually)
{
    ScriptedDrop script(true, 0);
    treceiver* r = receiver();
    // The name itself holds printf conversions. It has to appear unchanged, its own %s must not be
    // replaced again, and the %% and %d of the description must survive as typed.
    t_jdrag* d = drag_of({dragged("%n%s")});
    jdrag_add(d, &r->ob, gensym("act_a"), "Put %s at 100%% %d", nullptr);
    jdrag_add(d, &r->ob, gensym("act_b"), std::string(300, 'w').c_str(), nullptr);
    jdrag_process_drop(d, &r->ob, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_EQ(script.shown.size(), 1u);
    const auto items = texts(script.shown[0]);
    EXPECT_EQ(items[0], "Put %n%s at 100%% %d");
    // Menu texts are limited to 255 characters, so 45 of the 300 are cut off.
    EXPECT_EQ(items[1], std::string(255, 'w'));
    for (const DropMenuItem& item : script.shown[0]) {
        EXPECT_EQ(item.icon.getWidth(), 10);
        // A transparent middle pixel means the entry has no colour to show; the icon keeps its
        // width all the same.
        EXPECT_EQ(item.icon.getPixelAt(5, 5).getAlpha(), 0);
    }
}

TEST_F(Drag, ApplyColourItemsShowTheReceiversColour)
{
    ScriptedDrop script(true, 0);
    t_jdrag* d = jdrag_new();
    // jdrag_color_tostring fills the one drag object with a colour item and returns its payload
    // text; reading that back reaches the item. The four last arguments are red, green, blue and
    // alpha, so the item is opaque red.
    object* colour_item = jdrag_getobject(jdrag_fromstring(jdrag_color_tostring(gensym("c"), 0, gensym(""), 0, 1, 0, 0, 1)), 0);
    ASSERT_NE(colour_item, nullptr);
    // The icon's colour is that of the object named as the action's target, here the red item. The
    // receiver passed to the drop has no colour attribute, so the red pixel cannot come from
    // there.
    jdrag_add(d, colour_item, gensym("drag_applycolor"), "Apply", gensym("color"));
    jdrag_add(d, colour_item, gensym("act_b"), "Other", nullptr);
    jdrag_process_drop(d, &receiver()->ob, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0][0].icon.getPixelAt(5, 5), juce::Colour(255, 0, 0));
    EXPECT_EQ(script.shown[0][1].icon.getPixelAt(5, 5).getAlpha(), 0);
}

TEST_F(Drag, ActionDescriptionsNameTheItemAndTheMessage)
{
    tbox* b = box({});
    // The connecting actions are offered only in an unlocked patcher, so the count of four below
    // depends on this line.
    jpatcher_set_locked(reinterpret_cast<object*>(p), 0);
    t_jdrag* d = drag_of({dragged("loop.wav")});
    jdrag_box_add(d, reinterpret_cast<object*>(b), gensym("read"));
    jdrag_object_add(d, reinterpret_cast<object*>(b), gensym("open"));
    // Each of the two calls registers a pair: acting on the object itself and connecting a message
    // box to it.
    ASSERT_EQ(jdrag_actioncount(d), 4);
    // The menu is opened only to read its texts; the answer 0 dismisses it, so no action touches
    // the box.
    ScriptedDrop script(true, 0);
    jdrag_process_drop(d, &receiver()->ob, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(texts(script.shown[0]),
              (std::vector<std::string>{"Read loop.wav into this object (using message read)",
                                        "Connect a message box containing read loop.wav to this object",
                                        "Read loop.wav into this object",
                                        "Connect a message box containing open loop.wav to this object"}));
    // A locked patcher offers no connection.
    jpatcher_set_locked(reinterpret_cast<object*>(p), 1);
    jdrag_clearactions(d);
    jdrag_box_add(d, reinterpret_cast<object*>(b), gensym("read"));
    EXPECT_EQ(jdrag_actioncount(d), 1);

    // Names of any length fit the description buffer.
    jpatcher_set_locked(reinterpret_cast<object*>(p), 0);
    // Used both as item name and as message, so a description that contains the two would need
    // over 10000 characters.
    const std::string name(5000, 'n');
    d = drag_of({dragged(name.c_str())});
    jdrag_box_add(d, reinterpret_cast<object*>(b), gensym(name.c_str()));
    jdrag_object_add(d, reinterpret_cast<object*>(b), gensym("open"));
    ASSERT_EQ(jdrag_actioncount(d), 4);
    for (t_atom_long i = 0; i < 4; ++i) {
        // Read from the stored action, since the menu would already have shortened the text to 255
        // characters.
        const std::string text = kiv::toolkit::drag::action_at(d, i)->description;
        EXPECT_LE(text.size(), 2047u) << i;
        // Cutting must leave a recognisable part of the name: a text emptied or cut before the
        // name would pass the length check but not this one.
        EXPECT_NE(text.find("nnnnnnnn"), std::string::npos) << i;
    }
}

TEST_F(Drag, BoxesLandAtTheDropPointOrAboveTheStoredBox)
{
    // Static because the receiver keeps only a pointer to it.
    static const std::vector<Action> per_item = {{"act_box", true}};
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "box location stored" : "drop location");
        // SetUp clears these records once per test, while this loop runs two drops in one test.
        made_boxes().clear();
        insert_flags().clear();
        tdragged* first = dragged("a");
        tdragged* second = dragged("b");
        t_jdrag* d = drag_of({first, second});
        treceiver* r = receiver(&per_item);
        // Called directly in place of a hovering drag, only to register the actions. It also notes
        // "acceptsdrag", which is why the journal is cleared before the drop.
        treceiver_accepts(r, d, nullptr);
        tbox* above = box({.x = 200, .y = 300});
        if (stored)
            jdrag_setboxlocation(d, reinterpret_cast<object*>(above));
        drag_journal().clear();
        jdrag_process_drop(d, &r->ob, &view->ob, gensym("dropaction"), nullptr, 50, 60);
        ASSERT_EQ(made_boxes().size(), 2u);
        ASSERT_NE(made_boxes()[0], nullptr);
        ASSERT_NE(made_boxes()[1], nullptr);
        t_rect r0{}, r1{};
        jbox_get_patching_rect(made_boxes()[0], &r0);
        jbox_get_patching_rect(made_boxes()[1], &r1);
        if (stored) {
            // The stored box stands at 200, 300 and the new one gets the same x and a y 40
            // smaller, 260. The drop point 50, 60 plays no part for this box.
            EXPECT_EQ(std::make_pair(r0.x, r0.y), std::make_pair(200.0, 260.0));
            // Only the first box differs, 0x831 against 0x811, just as only the first one uses the
            // stored location.
            EXPECT_EQ(insert_flags(), (std::vector<t_atom_long>{0x831, 0x811}));
        } else {
            EXPECT_EQ(std::make_pair(r0.x, r0.y), std::make_pair(50.0, 60.0));
            EXPECT_EQ(insert_flags(), (std::vector<t_atom_long>{0x811, 0x811}));
        }
        // The second item's box, 25 right and down; the stored location was used once.
        EXPECT_EQ(std::make_pair(r1.x, r1.y), std::make_pair(75.0, 85.0));
        // Each dragged object hears of its box; each box is one transaction.
        EXPECT_EQ(first->created, made_boxes()[0]);
        EXPECT_EQ(second->created, made_boxes()[1]);
        // The whole sequence appears once per box. The view is removed before "endtransaction",
        // and a changed order would fail here even if the boxes were right.
        EXPECT_EQ(drag_journal(), (std::vector<std::string>{"setpatcherview", "begintransaction insertobject",
                                                        "setpatcherview none", "endtransaction", "setpatcherview",
                                                        "begintransaction insertobject", "setpatcherview none",
                                                        "endtransaction"}));
    }
}

TEST_F(Drag, AFirstObjectThatSaysNoLeavesNewBoxesUnselected)
{
    static const std::vector<Action> once = {{"act_box", false}};
    // The first object answers 0 and the second 1. The flags are 0x1 instead of the 0x811 of a
    // plain drop, so the later yes does not outweigh the first object's no.
    t_jdrag* d = drag_of({dragged("a", nullptr, 0), dragged("b", nullptr, 1)});
    treceiver* r = receiver(&once);
    treceiver_accepts(r, d, nullptr);
    jdrag_process_drop(d, &r->ob, &view->ob, nullptr, nullptr, 5, 5);
    ASSERT_EQ(made_boxes().size(), 1u);
    EXPECT_NE(made_boxes()[0], nullptr);
    EXPECT_EQ(insert_flags(), std::vector<t_atom_long>{0x1});
}

TEST_F(Drag, NewObjectAndMessageBoxTexts)
{
    // An earlier drag had its drop dispatched and was given a box to place boxes above: a new
    // drag has neither.
    static const std::vector<Action> per_item = {{"act_box", true}};
    t_jdrag* earlier = drag_of({dragged("a")});
    treceiver* r = receiver(&per_item);
    treceiver_accepts(r, earlier, nullptr);
    jdrag_process_drop(earlier, &r->ob, &view->ob, gensym("dropaction"), nullptr, 50, 60);
    // Shows that the earlier drop really was dispatched, without which the check at the end of the
    // test would prove little.
    ASSERT_EQ(insert_flags(), std::vector<t_atom_long>{0x811});
    // Set after the earlier drop has finished, so no box uses it up and it is still pending when
    // the new drag begins.
    jdrag_setboxlocation(earlier, reinterpret_cast<object*>(box({.x = 200, .y = 300})));
    insert_flags().clear();
    inserted_texts().clear();

    t_jdrag* d = jdrag_new();
    // There are no actions and no receiver, so nothing is sent and no box is made; the call just
    // gives the drag a view and the location 1, 2.
    jdrag_process_drop(d, nullptr, &view->ob, nullptr, nullptr, 1, 2);
    jdrag_createnewobj(d, &view->ob, gensym("metro"), "100 @active 1", 0);
    std::vector<atom> args(3);
    // Numbers are written shortened but recognisable as floats: 1.5 stays "1.5", 2.0 becomes "2."
    // with its point kept, and 1.23456 further down becomes "1.23".
    atom_setfloat(&args[0], 1.5);
    atom_setfloat(&args[1], 2.0);
    atom_setsym(&args[2], gensym("foo"));
    jdrag_createmessage(d, &view->ob, gensym("set"), 3, args.data(), 0);
    // Reuses the first atom and passes a count of 1, so the two atoms behind it must not show up
    // in the text.
    atom_setfloat(&args[0], 1.23456);
    jdrag_createmessage(d, &view->ob, gensym("set"), 1, args.data(), 0);
    EXPECT_EQ(inserted_texts(), (std::vector<std::string>{"newobj: metro 100 @active 1", "message: set 1.5 2. foo",
                                                          "message: set 1.23"}));
    // Without "autofixwidth" the widths stay; outside a drop's dispatch nothing is selected.
    EXPECT_EQ(insert_flags(), (std::vector<t_atom_long>{0x1, 0x1, 0x1}));
}

struct tprefs {
    object ob;
    char autofixwidth;
};

// The test cares that the class has a "defaultvisibility" method; this one does nothing but return
// null.
void* say_visible(void*)
{
    return nullptr;
}

TEST_F(Drag, ObjectBoxWidthsFollowThePreferenceUnlessTheClassDecidesItsVisibility)
{
    kivclass* prefs = class_new("tprefs", nullptr, nullptr, sizeof(tprefs), nullptr, 0);
    class_addattr(prefs, attr_offset_new("autofixwidth", gensym("char"), 0, nullptr, nullptr, offsetof(tprefs, autofixwidth)));
    class_register(gensym("nobox"), prefs);
    kivclass* visible = class_new("tvisible", nullptr, nullptr, sizeof(object), nullptr, 0);
    class_addmethod(visible, as_method(&say_visible), "defaultvisibility", atomtype_cant, 0);
    class_register(gensym("box"), visible);
    auto* app = static_cast<tprefs*>(object_alloc(prefs));
    made.push_back(&app->ob);
    app->autofixwidth = 1;
    // The preference object is found through the binding of the symbol "kiv". That binding is
    // global and must be undone before TearDown frees the object, or it would point to freed
    // memory.
    gensym("kiv")->binding = app;

    t_jdrag* d = jdrag_new();
    jdrag_createnewobj(d, &view->ob, gensym("tbox"), "", 0);
    jdrag_createnewobj(d, &view->ob, gensym("tvisible"), "", 0);
    app->autofixwidth = 0;
    jdrag_createnewobj(d, &view->ob, gensym("tbox"), "", 0);
    // Stands before the check and uses no assertion on the way, so it is always reached.
    gensym("kiv")->binding = nullptr;
    // The first box follows the preference and gets 0x9. The second has the same preference but a
    // class with its own visibility method, and the third has the preference switched off; both
    // get 0x1.
    EXPECT_EQ(insert_flags(), (std::vector<t_atom_long>{0x9, 0x1, 0x1}));
}

TEST_F(Drag, SameColourIsReusedAndOnlyRelabelled)
{
    auto item_of = [](const char* payload) { return jdrag_getobject(jdrag_fromstring(payload), 0); };
    object* first = item_of(jdrag_color_tostring(gensym("one"), 0, gensym(""), 0, 0.2, 0.4, 0.6, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(object_attr_getsym(first, gensym("dragrole")), gensym("color"));
    // The colour call passes 0 for this attribute, so a 1 found later proves that the item was
    // kept and not built anew at the same address.
    object_attr_setchar(first, gensym("dynamic_on"), 1);  // marks this very item
    object* again = item_of(jdrag_color_tostring(gensym("two"), 0, gensym(""), 0, 0.2, 0.4, 0.6, 1));
    EXPECT_EQ(again, first);
    EXPECT_EQ(object_attr_getsym(again, gensym("label")), gensym("two"));
    EXPECT_EQ(object_attr_getchar(again, gensym("dynamic_on")), 1);
    object* dyn1 = item_of(jdrag_color_tostring(gensym("d"), 1, gensym("live_a"), 1, 0.2, 0.4, 0.6, 1));
    // The reverse of the marker above: the next call passes 1, and a 0 that survives it shows that
    // only the label was updated.
    object_attr_setchar(dyn1, gensym("dynamic_on"), 0);
    object* dyn1_again = item_of(jdrag_color_tostring(gensym("e"), 1, gensym("live_a"), 1, 0.2, 0.4, 0.6, 1));
    EXPECT_EQ(dyn1_again, dyn1);
    EXPECT_EQ(object_attr_getchar(dyn1_again, gensym("dynamic_on")), 0);
    EXPECT_EQ(object_attr_getsym(dyn1_again, gensym("label")), gensym("e"));
    // Another dynamic name is another drag.
    object* dyn2 = item_of(jdrag_color_tostring(gensym("f"), 1, gensym("live_b"), 1, 0.2, 0.4, 0.6, 1));
    // Tested by attribute and not by comparing pointers, because a new item may receive the
    // address of one just freed. The 1 comes from this call's own argument, while the previous
    // item had 0.
    EXPECT_EQ(object_attr_getchar(dyn2, gensym("dynamic_on")), 1);
    EXPECT_EQ(object_attr_getsym(dyn2, gensym("dynamic_name")), gensym("live_b"));
    // The components are kept as given.
    object* bright = item_of(jdrag_color_tostring(gensym("g"), 0, gensym(""), 0, 1.5, -0.25, 0, 1));
    t_jrgba c{};
    ASSERT_EQ(object_attr_getjrgba(bright, gensym("color"), &c), 0);
    // Values outside 0 to 1 stay in the item; limiting happens only in the conversion to a
    // juce::Colour.
    EXPECT_EQ(c.red, 1.5);
    EXPECT_EQ(c.green, -0.25);
}

TEST_F(Drag, TextBecomesAColourOrAUrlDrag)
{
    struct Case {
        const char* text;
        const char* role;
        const char* name;
    };
    // Only the prefix "object:" with its colon makes an object drag, named by what follows it.
    // "objects are here" merely starts alike and is treated as a URL, and URL items have an empty
    // name.
    for (const Case& c : {Case{"object:foo", "object", "foo"}, Case{"https://example.com/x?y=1", "url", ""},
                          Case{"objects are here", "url", ""}}) {
        SCOPED_TRACE(c.text);
        // The temporary string from interpretText lives until the end of this full expression, so
        // the raw pointer is valid for the call but must not be kept.
        t_jdrag* d = jdrag_fromstring(kiv::toolkit::DragRecipient::interpretText(c.text).toRawUTF8());
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(jdrag_itemcount(d), 1);
        object* item = jdrag_getobject(d, 0);
        EXPECT_EQ(object_attr_getsym(item, gensym("dragrole")), gensym(c.role));
        EXPECT_STREQ(jdrag_getitemstring(d, 0, 0, 0), c.name);
        t_string* url = reinterpret_cast<t_string*>(object_attr_getobj(item, gensym("url")));
        ASSERT_NE(url, nullptr);
        EXPECT_STREQ(string_getptr(url), c.text);
        // The same text again keeps the item.
        jdrag_url_tostring(c.text);
        // The pointer stays the same because equal text does not replace the item, as with equal
        // colours.
        EXPECT_EQ(jdrag_getobject(d, 0), item);
    }
    // The hex digits run alpha, red, green, blue: FF336699 is opaque with red 33, green 66 and
    // blue 99.
    t_jdrag* d = jdrag_fromstring(kiv::toolkit::DragRecipient::interpretText("color: FF336699").toRawUTF8());
    ASSERT_EQ(jdrag_itemcount(d), 1);
    EXPECT_EQ(jdrag_matchdragrole(d, gensym("color"), 0), 1);
    t_jrgba c{};
    ASSERT_EQ(object_attr_getjrgba(jdrag_getobject(d, 0), gensym("color"), &c), 0);
    EXPECT_EQ(juce_color_from_jrgba(&c), juce::Colour(0xff336699));
}

TEST(DragColours, ComponentsAreClampedAndRounded)
{
    struct Case {
        t_jrgba in;
        juce::uint8 bytes[4];
    };
    // Components are limited to 0 to 1, multiplied by 255 and rounded, halves upward: 0.5 gives
    // 127.5 and so 128, 0.25 gives 63.75 and so 64, and 0.002 gives 0.51 and so 1. The last row
    // sits on the borders: 0.5 becomes 1, 1.5 becomes 2 and 2.49 stays 2. The hex text of a
    // dragged colour truncates instead.
    const std::vector<Case> cases = {
        {{1.2, -0.1, 0.5, 1}, {255, 0, 128, 255}},
        {{0, 1, 0.25, 0.002}, {0, 255, 64, 1}},
        {{0.5 / 255, 1.5 / 255, 2.49 / 255, 0}, {1, 2, 2, 0}},
    };
    for (const Case& c : cases) {
        const juce::Colour got = juce_color_from_jrgba(&c.in);
        EXPECT_EQ(got.getRed(), c.bytes[0]);
        EXPECT_EQ(got.getGreen(), c.bytes[1]);
        EXPECT_EQ(got.getBlue(), c.bytes[2]);
        EXPECT_EQ(got.getAlpha(), c.bytes[3]);
    }
}

TEST_F(Drag, ColourAttributeReadsMissingComponentsAsZeroAndErrorsLeaveTheColour)
{
    tdragged* x = dragged("n", "color");
    t_jrgba c{0.1, 0.2, 0.3, 0.4};
    // An unknown attribute reports an error and must not write to c, whose values are still needed
    // to tell.
    EXPECT_NE(object_attr_getjrgba(x, gensym("nosuchattribute"), &c), 0);
    EXPECT_EQ(c.red, 0.1);
    EXPECT_EQ(c.alpha, 0.4);
    box({.x = 3, .y = 4, .w = 5, .h = 6});
    object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(p));
    // The attribute yields just two numbers, x and y, which land in red and green. c still holds
    // 0.3 and 0.4 in blue and alpha, so the zeros below must have been written by the call.
    ASSERT_EQ(object_attr_getjrgba(b, gensym("patching_position"), &c), 0);
    EXPECT_EQ(c.red, 3);
    EXPECT_EQ(c.green, 4);
    EXPECT_EQ(c.blue, 0);
    EXPECT_EQ(c.alpha, 0);
}

}  // namespace
}  // namespace kiv::test
