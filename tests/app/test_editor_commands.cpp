// The view's edit commands and their enablers in a patcher window of the program, repeated
// duplication, the parents and reference items, box groups and the background lock.
#include "editor_keys_support.h"

#include <algorithm>

#include "gestures/editing_gestures.h"
#include "gestures/scale_frame.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/nametab.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/sysmem.h"

namespace kiv::test {
namespace {

using EditorCommands = EditorWindow;

// Asks the view's "updatecommand" method about one command, as a menu would before showing it. The
// answer comes back in the pointer-sized return value, so it is cast to a number: 0 means
// disabled. The out argument check has to be passed but its value is not used.
t_atom_long enabled(t_patcherview* view, const char* command)
{
    t_atom_long check = 0;
    return reinterpret_cast<t_atom_long>(object_method(view, gensym("updatecommand"), gensym(command), &check));
}

// Sends the command itself without asking its enabler first, so a test can also see that a
// disabled command does nothing. The result atom is dropped; tests judge by the state of the view.
void run(t_patcherview* view, const char* command)
{
    atom rv;
    object_method_typed(view, gensym(command), 0, nullptr, &rv);
}

// Positions matter to the tests: both boxes share y 20, and b starts 100 to the right of a. The
// frame checked for the scale commands is measured from these places.
std::vector<std::string> two_boxes()
{
    return {patch_box("a", "+ 1", 20, 20), patch_box("b", "+ 2", 120, 20)};
}

TEST_F(EditorCommands, EnablersFollowTheLockAndTheSelection)
{
    open(patch_file(two_boxes(), {}));
    select({"a", "b"});
    // In these two cases the copy enabler gives the number of selected boxes, 2 and then 1, while
    // copyattributes is on only for the single box.
    EXPECT_EQ(enabled(view, "copy"), 2);
    EXPECT_EQ(enabled(view, "copyattributes"), 0);
    EXPECT_EQ(enabled(view, "clr"), 1);
    select({"a"});
    EXPECT_EQ(enabled(view, "copy"), 1);
    EXPECT_EQ(enabled(view, "copyattributes"), 1);

    // Copied boxes are patcher content on the clipboard.
    run(view, "copy");
    EXPECT_NE(enabled(view, "paste"), 0);

    object_attr_setlong(view, gensym("locked"), 1);
    pump();
    c->getCanvas().grabKeyboardFocus();
    select({"a"});
    // The copied box is still on the clipboard, and paste was enabled before the lock, so its 0
    // here comes from the lock and not from an empty clipboard.
    for (const char* command : {"copy", "cut", "paste", "clr"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(enabled(view, command), 0);
    }
}

// The two scale commands put their frame around the selection; the same command again takes it
// away, the other one replaces it; nothing without a selection or in a locked view. While the
// frame shows, the selected boxes show no sizing handles of their own.
TEST_F(EditorCommands, TheScaleCommandsToggleTheirFrameAroundTheSelection)
{
    namespace pv = kiv::patcherview;
    open(patch_file(two_boxes(), {}));
    // The commands are run although their enablers say 0: the command has to refuse by itself when
    // nothing is selected.
    for (const char* command : {"scaleobjects", "scalespacing"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(enabled(view, command), 0);
        run(view, command);
        EXPECT_EQ(pv::scaling_component(*c), nullptr);
    }
    select({"a", "b"});
    // The handle count for both boxes is the yardstick for the rest of the test: 0 while a frame
    // shows, all of them when it goes, and half for one selected box.
    const size_t handles = c->boxSizingComponents.size();
    EXPECT_GT(handles, 0u);
    struct Step {
        const char* command;
        int mode;  // -1: no frame afterwards
    };
    // The steps depend on each other: on, off by the same command, on in spacing mode, then
    // switched straight to objects mode. The last step finds a frame of the other mode and must
    // leave a frame, not remove it.
    const Step steps[] = {{"scaleobjects", pv::BoxScalingComponent::ScaleModeObjects},
                          {"scaleobjects", -1},
                          {"scalespacing", pv::BoxScalingComponent::ScaleModeSpacing},
                          {"scaleobjects", pv::BoxScalingComponent::ScaleModeObjects}};
    for (const Step& k : steps) {
        SCOPED_TRACE(k.command);
        EXPECT_EQ(enabled(view, k.command), 1);
        run(view, k.command);
        pv::BoxScalingComponent* frame = pv::scaling_component(*c);
        // An ASSERT, because a wrong toggle here would turn the meaning of each later step around.
        ASSERT_EQ(frame != nullptr, k.mode >= 0);
        EXPECT_EQ(c->boxSizingComponents.size(), frame ? 0u : handles);
        if (frame) {
            EXPECT_EQ(frame->getScaleMode(), k.mode);
            // The frame runs from a's left edge at 20 to x 180, which is 60 past b's left edge at
            // 120, hence the width 160.
            EXPECT_EQ(frame->frame, juce::Rectangle<double>(20, 20, 160, 22));
        }
    }
    // A selection change takes the frame away and gives the selected boxes their handles back,
    // a box added to the selection included.
    select({"a"});
    EXPECT_EQ(pv::scaling_component(*c), nullptr);
    EXPECT_EQ(c->boxSizingComponents.size(), handles / 2);
    // The frame now stands around a alone, with its handles gone. Adding b must bring back the
    // handles of both boxes, not just those of the newcomer.
    run(view, "scaleobjects");
    ASSERT_NE(pv::scaling_component(*c), nullptr);
    EXPECT_EQ(c->boxSizingComponents.size(), 0u);
    select({"a", "b"});
    EXPECT_EQ(pv::scaling_component(*c), nullptr);
    EXPECT_EQ(c->boxSizingComponents.size(), handles);
    // No frame was showing at this point, so this checks that neither the lock nor a command run
    // under it creates one.
    object_attr_setlong(view, gensym("locked"), 1);
    pump();
    EXPECT_EQ(pv::scaling_component(*c), nullptr);
    EXPECT_EQ(enabled(view, "scalespacing"), 0);
    run(view, "scalespacing");
    EXPECT_EQ(pv::scaling_component(*c), nullptr);
}

// The clipboard first holds a copied box, which cannot go into a box's text, so paste is off while
// b is edited. Replacing the clipboard with plain text turns it on, with the editor still open.
// Clear and duplicate stay enabled during editing.
TEST_F(EditorCommands, PasteWhileEditingTakesOnlyPlainText)
{
    open(patch_file(two_boxes(), {}));
    select({"a"});
    run(view, "copy");
    c->beginEditBox(box("b"), nullptr);
    ASSERT_NE(c->getCurrentEditBox(), nullptr);
    EXPECT_EQ(enabled(view, "paste"), 0);
    EXPECT_EQ(enabled(view, "clr"), 1);
    EXPECT_EQ(enabled(view, "dup"), 1);
    juce::SystemClipboard::copyTextToClipboard("plain words");
    EXPECT_EQ(enabled(view, "paste"), 1);
    c->endEditBox();
}

TEST_F(EditorCommands, DuplicatingAgainRepeatsHowFarTheCopiesWereMoved)
{
    // Each case duplicates a, moves the copy by hand through its patching rectangle, and
    // duplicates again. The distance from the first copy to the second is then compared with the
    // distance from the original to the first.
    struct Case {
        const char* what;
        double moveX, moveY;  // where the first copies are put, from the originals
        t_atom_long constrain;
        bool repeats;
    };
    const Case cases[] = {
        {"moved in view", 30, 20, 0, true},
        {"moved off screen, constrained", 3000, 2000, 1, false},
        {"moved off screen, not constrained", 3000, 2000, 0, true},
    };
    // Being static, it can be read by the preference hook without a capture, so the one lambda
    // serves all the cases.
    static t_atom_long constrain = 0;
    auto& prefs = kiv::patcherview::neighbours().preference_long;
    const auto saved = prefs;
    // While this hook is in place every other preference reads as 0.
    prefs = [](const char* name) -> t_atom_long { return std::string(name) == "constrainduplicates" ? constrain : 0; };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        constrain = k.constrain;
        open(patch_file({patch_box("a", "+ 1", 20, 20)}, {}));
        select({"a"});
        run(view, "dup");
        auto copies = c->getSelectedBoxes();
        ASSERT_EQ(copies.size(), 1u);
        t_rect r{};
        jbox_get_patching_rect(copies[0], &r);
        // For the first case the copy goes to (50, 40), so the second copy is expected at (80,
        // 60), another 30 and 20 further on.
        r.x = 20 + k.moveX, r.y = 20 + k.moveY;
        jbox_set_patching_rect(copies[0], &r);
        run(view, "dup");
        auto second = c->getSelectedBoxes();
        ASSERT_EQ(second.size(), 1u);
        ASSERT_NE(second[0], copies[0]);
        t_rect s{};
        jbox_get_patching_rect(second[0], &s);
        // The offsets are whole numbers, so exact comparison works. In the constrained case there
        // is only an upper limit: the second copy may land anywhere less than 100 to the right of
        // and below the first, including back towards the original, as long as the jump of 3000 by
        // 2000 is not repeated.
        if (k.repeats) {
            EXPECT_EQ(s.x - r.x, k.moveX);
            EXPECT_EQ(s.y - r.y, k.moveY);
        } else {
            EXPECT_LT(s.x - r.x, 100);
            EXPECT_LT(s.y - r.y, 100);
        }
    }
    // The hook table is shared with the other tests, so the former hook goes back in.
    prefs = saved;
}

// Collects what the menu hooks are given. It is reached through a function so that the lambdas
// need no capture; it outlives a test, so each user clears it first.
std::vector<std::string>& menu_log()
{
    static std::vector<std::string> log;
    return log;
}

TEST_F(EditorCommands, ReferenceItemNamesTheBoxAndATopLevelPatcherHasNoParents)
{
    open(patch_file(two_boxes(), {}));
    auto& n = kiv::patcherview::neighbours();
    n.menu_command_settext = [](symbol* command, const char* text) {
        menu_log().push_back(std::string(command->name) + ": " + text);
    };
    n.menu_add_item = [](void*, void*, const char* text, t_atom_long on) {
        menu_log().push_back(std::string(text) + (on ? " on" : " off"));
    };
    menu_log().clear();
    select({"a"});
    // Asking for the enabler also sets the menu text, which is why one call yields both the 1 and
    // the logged line. The "+" in the expected text is the class of box a, taken from its content
    // "+ 1".
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(view, gensym("reference_enable"), gensym("reference"))), 1);
    // With no parent to list, a single disabled "Parent" item is added instead of an empty menu.
    object_method(view, gensym("listparents"), nullptr, nullptr);
    EXPECT_EQ(menu_log(), (std::vector<std::string>{"reference: Open + Reference", "Parent off"}));
    n.menu_command_settext = nullptr;
    n.menu_add_item = nullptr;
}

TEST_F(EditorCommands, GeneralHelpMenuListsTheHelpTopicsOfTheBoxsClass)
{
    open(patch_file(two_boxes(), {}));
    auto& n = kiv::patcherview::neighbours();
    n.menu_add_item = [](void*, void*, const char* text, t_atom_long on) {
        menu_log().push_back(std::string(text) + (on ? " on" : " off"));
    };
    menu_log().clear();
    object* plus = box("a");
    ASSERT_NE(plus, nullptr);
    // The help tables are the process's for good: what an earlier run listed stays listed, and
    // each run lists its topics under a category of its own.
    static int s_runs = 0;
    // A new category per run keeps repeated runs in one process apart. Run 1 finds 0 topics
    // beforehand and 2 afterwards; run 2 finds 2 and then 4.
    const std::string category = "gtmath" + std::to_string(++s_runs);
    object_method(view, gensym("listboxgeneralhelp"), plus, nullptr, nullptr);
    std::vector<std::string> listed = menu_log();
    EXPECT_EQ(listed.size(), 2u * static_cast<size_t>(s_runs - 1)) << "no topic of this run listed yet";
    menu_log().clear();
    // The application's messages that list help topics for a class.
    auto send = [](std::vector<std::string> words) {
        // The first word is the message name and the rest become symbol arguments, so there is one
        // atom fewer than there are words.
        std::vector<atom> av(words.size() - 1);
        for (std::size_t i = 1; i < words.size(); ++i)
            atom_setsym(&av[i - 1], gensym(words[i].c_str()));
        nametab_message(nullptr, gensym(words[0].c_str()), static_cast<long>(av.size()), av.data());
    };
    // Topics belong to the class of the object inside the box, not to the box, so the name is
    // taken from that object.
    symbol* cls = object_classname(jbox_get_object(plus));
    // This ties the class to the category; the two messages after it put topics into the category.
    // The menu then shows what was listed before, followed by the two new items in the order they
    // were sent.
    send({"classnamehelpcategory", cls->name, category});
    send({"categoryhelp", category, "gtmath-help", "Math Topics"});
    send({"categoryhelp", category, "gtmore-help", "More Math"});
    object_method(view, gensym("listboxgeneralhelp"), plus, nullptr, nullptr);
    listed.insert(listed.end(), {"Math Topics on", "More Math on"});
    EXPECT_EQ(menu_log(), listed);
    n.menu_add_item = nullptr;
}

// Two groups: {g1, g2} and {h1, h2}.
t_kiv_err groups_for(object* box, t_atom_long* count, atom** boxes)
{
    // The first letter of the id stands for the group. Any other letter returns an error, which
    // the gestures take as "not grouped", as box x shows.
    const std::string id = jbox_get_id(box)->name;
    if (id[0] != 'g' && id[0] != 'h')
        return -1;
    // Room for two atoms is enough only because exactly two boxes in the test patch share each
    // group letter. A test that adds a third g or h box must enlarge this.
    auto* out = reinterpret_cast<atom*>(sysmem_newptr(2 * sizeof(atom)));
    object* patcher = jbox_get_patcher(box);
    int i = 0;
    for (object* b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        if (jbox_get_id(b)->name[0] == id[0])
            atom_setobj(out + i++, b);
    *count = i;
    *boxes = out;
    return 0;
}

TEST_F(EditorCommands, APressInTheGroupOfTheSingledOutBoxMovesItAnotherGroupIsSelectedWhole)
{
    open(patch_file({patch_box("g1", "+ 1", 20, 20), patch_box("g2", "+ 2", 120, 20), patch_box("h1", "+ 3", 20, 100),
                     patch_box("h2", "+ 4", 120, 100), patch_box("x", "+ 5", 220, 100)},
                    {}));
    kiv::patcherview::neighbours().boxgroup_boxes_forbox = &groups_for;
    auto& g = c->gestures();
    auto component = [&](const char* id) { return dynamic_cast<kiv::patcherview::SelectableComponent*>(c->getBoxComponent(box(id))); };
    EXPECT_FALSE(g.boxIsGrouped(*c, box("x")));
    EXPECT_FALSE(g.handleBoxGroup(*c, component("x"), nullptr));

    // With no singled-out box, a press on one member selects the whole group. Both lists are
    // sorted by pointer because the order of the selection is not part of the check.
    EXPECT_TRUE(g.handleBoxGroup(*c, component("g1"), nullptr));
    auto whole = c->getSelectedBoxes();
    std::sort(whole.begin(), whole.end());
    auto g12 = std::vector<object*>{box("g1"), box("g2")};
    std::sort(g12.begin(), g12.end());
    EXPECT_EQ(whole, g12);

    // With g1 singled out, a press on g2 stays inside the same group, so it selects g2 alone and
    // makes it the singled-out box.
    c->groupIndividualSelection = c->getBoxComponent(box("g1"));
    EXPECT_TRUE(g.handleBoxGroup(*c, component("g2"), nullptr));
    EXPECT_EQ(c->getSelectedBoxes(), std::vector<object*>{box("g2")});
    EXPECT_EQ(c->groupIndividualSelection.getComponent(), c->getBoxComponent(box("g2")));

    // Given a list, the call puts the components of the group into it. The press falls in the
    // other group, so both h boxes are chosen and the singled-out box is forgotten.
    std::vector<kiv::patcherview::SelectableComponent*> chosen;
    EXPECT_TRUE(g.handleBoxGroup(*c, component("h2"), &chosen));
    auto h12 = std::vector<kiv::patcherview::SelectableComponent*>{component("h1"), component("h2")};
    std::sort(chosen.begin(), chosen.end());
    std::sort(h12.begin(), h12.end());
    EXPECT_EQ(chosen, h12);
    EXPECT_EQ(c->groupIndividualSelection.getComponent(), nullptr);
    kiv::patcherview::neighbours().boxgroup_boxes_forbox = nullptr;
}

TEST_F(EditorCommands, BackgroundBoxesTakeNoClicksWhileUnlockedWithTheBackgroundLocked)
{
    open(patch_file(two_boxes(), {}));
    // The first pair of checks is made with the view unlocked: neither the layer nor its boxes
    // take clicks. Locking the view lets the boxes have clicks again although the background stays
    // locked.
    bool self = true, children = false;
    object_attr_setlong(patcher, gensym("bglocked"), 1);
    pump();
    c->getBackgroundBoxesLayer().getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    object_attr_setlong(view, gensym("locked"), 1);
    pump();
    c->getBackgroundBoxesLayer().getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(children);
}

}  // namespace
}  // namespace kiv::test
