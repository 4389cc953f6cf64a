// Box groups in a patcher opened by the program: groups read from the file, deleting grouped
// boxes through the controller, copying and pasting groups, and the group frames of the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

#include "component/patcher_component.h"
#include "groups/box_groups_internal.h"
#include "groups/group_frame.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/jboxgroup.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jparamedits.h"
#include "kiv/jpatchercontroller_edits.h"
#include "kiv/jtree.h"
#include "kiv/jundo.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "view/patcherview_internal.h"
#include "view_support.h"
#include "input_support.h"

namespace {

namespace tt = kiv::toolkit::test;
using kiv::patcherview::BoxGroupComponent;

// Groups {1, 2, 3} and {4, 5} (a plain array), and a damaged entry naming one box that exists.
constexpr const char* kGroups = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 600.0, 400.0 ],
  "boxes" : [
    { "box" : { "id" : "obj-1", "kivclass" : "newobj", "patching_rect" : [ 40.0, 40.0, 50.0, 22.0 ], "text" : "t b" } },
    { "box" : { "id" : "obj-2", "kivclass" : "newobj", "patching_rect" : [ 120.0, 40.0, 50.0, 22.0 ], "text" : "t b" } },
    { "box" : { "id" : "obj-3", "kivclass" : "newobj", "patching_rect" : [ 200.0, 40.0, 50.0, 22.0 ], "text" : "t b" } },
    { "box" : { "id" : "obj-4", "kivclass" : "newobj", "patching_rect" : [ 40.0, 200.0, 50.0, 22.0 ], "text" : "t b" } },
    { "box" : { "id" : "obj-5", "kivclass" : "newobj", "patching_rect" : [ 120.0, 200.0, 50.0, 22.0 ], "text" : "t b" } },
    { "box" : { "id" : "obj-6", "kivclass" : "newobj", "patching_rect" : [ 300.0, 200.0, 50.0, 22.0 ], "text" : "t b" } } ],
  "lines" : [ ],
  "boxgroups" : [ { "boxes" : [ "obj-1", "obj-2", "obj-3" ] }, [ "obj-4", "obj-5" ], [ "obj-6", "obj-gone" ] ] } })";

// Opens patcher files with box groups in a view and checks how the groups are read, shrunk,
// copied, pasted, undone and drawn. The fixture writes kGroups to a file, opens it, unlocks the
// view and fetches the patcher's controller; tests make their edits through that controller, so
// they can be undone. Results are read with group_of for a box's group, done for what the newest
// command recorded, and frames for the frame components. The last test stands apart from the
// fixture: it opens a new file for each damaged form of the "boxgroups" entry and counts the
// groups made.
atom obj(object* o)
{
    atom a;
    atom_setobj(&a, o);
    return a;
}

class BoxGroups : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        const std::string file = folder.path() + "/groups.kivpat";
        std::ofstream(file) << kGroups;
        kiv::test::open_in_view(file, patcher, view);
        // A fatal failure inside open_in_view ends only that function, so SetUp has to look for it
        // here before it uses the view.
        if (HasFatalFailure())
            return;
        // Frames fade out in a locked view, so the tests start unlocked, with the frames shown.
        object_attr_setlong(view, gensym("locked"), 0);
        ctl = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(patcher)));
        ASSERT_NE(ctl, nullptr);
        // Work queued by opening and unlocking is run now, so each test begins with a settled
        // view.
        sched_dequeue();
        kiv::test::run_pending_messages();
    }
    void TearDown() override
    {
        // A test that frees the patcher itself sets the pointer to null, which prevents a second
        // free here. The patcher goes while the layers still run.
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    object* box(const char* id) { return reinterpret_cast<object*>(jpatcher_getboxfromid(patcher, gensym(id))); }
    // The ids of the box's group, sorted; empty when it is in none.
    std::set<std::string> group_of(const char* id)
    {
        // A set, so checks do not depend on the order in which a group holds its boxes.
        std::set<std::string> out;
        t_atom_long n = 0;
        atom* av = nullptr;
        // A non-zero result is read as "in no group". Otherwise the array belongs to this
        // function, which frees it once the ids are copied out.
        if (jboxgroup_boxes_forbox(box(id), &n, &av) != 0)
            return out;
        for (t_atom_long i = 0; i < n; ++i)
            out.insert(jbox_get_id(static_cast<object*>(atom_getobj(av + i)))->name);
        sysmem_freeptr(av);
        return out;
    }
    void remove(std::initializer_list<const char*> ids)
    {
        std::vector<atom> av;
        for (const char* id : ids)
            av.push_back(obj(box(id)));
        // All boxes go in one call, so the removal is one command and a single undo brings them
        // all back.
        jpatchercontroller_removeobjects(ctl, static_cast<t_atom_long>(av.size()), av.data());
    }
    // How many invocations of the selector the last command would do.
    size_t done(const char* selector)
    {
        // Index 0 is the newest command on the undo stack. If there is none, the loop below does
        // not run and the count is 0.
        auto* c = static_cast<t_undoable_command*>(linklist_getindex(ctl->undomanager->undostack, 0));
        size_t n = 0;
        // Selectors are compared as pointers, which works because gensym gives the same symbol for
        // the same name. Each match adds one.
        for (t_atom_long i = 0; c && i < linklist_getsize(c->dolist); ++i)
            n += static_cast<t_invocation*>(linklist_getindex(c->dolist, i))->selector == gensym(selector);
        return n;
    }
    std::vector<BoxGroupComponent*> frames()
    {
        std::vector<BoxGroupComponent*> out;
        // A frame may lie in either of these two layers, so both are searched; the cast skips
        // children of other kinds.
        for (juce::Component* layer : {view->component->getToolsLayer(), view->component->getHideWhenDraggingLayer()})
            for (juce::Component* child : layer->getChildren())
                if (auto* f = dynamic_cast<BoxGroupComponent*>(child))
                    out.push_back(f);
        return out;
    }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    t_jpatchercontroller* ctl = nullptr;
};

using Ids = std::set<std::string>;

TEST_F(BoxGroups, FileGroupsAreReadAsDictionariesOrArraysAndNeedTwoBoxes)
{
    // obj-2 and obj-5 are not the first ids in their entries, so the lookup cannot be working for
    // first members alone.
    EXPECT_EQ(group_of("obj-2"), (Ids{"obj-1", "obj-2", "obj-3"}));
    EXPECT_EQ(group_of("obj-5"), (Ids{"obj-4", "obj-5"})) << "a plain array of ids";
    EXPECT_TRUE(group_of("obj-6").empty()) << "an entry naming one existing box makes no group";
    ASSERT_NE(kiv::patcherview::neighbours().boxgroup_boxes_forbox, nullptr) << "the program's views find groups";
}

// The groups go with their patcher: none stays listed under its address, where a patcher made
// later would find them.
TEST_F(BoxGroups, AFreedPatchersGroupsGoWithIt)
{
    // Shows that the list exists while the patcher lives; otherwise the null after the free would
    // prove nothing.
    ASSERT_NE(kiv::patcherview::patcher_groups(patcher), nullptr);
    // After the free this pointer serves only as a key for the lookup; the patcher behind it is
    // gone.
    t_jpatcher* gone = patcher;
    object_free(patcher);
    patcher = nullptr;
    EXPECT_EQ(kiv::patcherview::patcher_groups(gone), nullptr);
}

TEST_F(BoxGroups, DeletingGroupedBoxesShrinksOrDeletesTheirGroupsUndoably)
{
    // Three boxes less one leaves two, which is still a group. The command therefore records one
    // boxgroup_remove and no boxgroup_delete.
    remove({"obj-1"});
    EXPECT_EQ(group_of("obj-2"), (Ids{"obj-2", "obj-3"}));
    EXPECT_EQ(done("boxgroup_remove"), 1u);
    EXPECT_EQ(done("boxgroup_delete"), 0u);
    // The second argument picks the direction: 1 undoes, 0 redoes.
    jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(group_of("obj-2"), (Ids{"obj-1", "obj-2", "obj-3"})) << "undo puts the box back in its group";

    // Two of three boxes go, and the one left over cannot be a group. obj-1 is not removed itself,
    // but it loses its group and has to be in it again after the undo.
    remove({"obj-2", "obj-3"});
    EXPECT_TRUE(group_of("obj-1").empty()) << "a group left with one box is deleted";
    EXPECT_EQ(done("boxgroup_delete"), 1u);
    jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(group_of("obj-1"), (Ids{"obj-1", "obj-2", "obj-3"})) << "undo makes the whole group again";

    // Both groups become too small in one removal: both deletes are one undoable step.
    remove({"obj-2", "obj-3", "obj-4"});
    // obj-1 and obj-5 are the boxes left alone in {1, 2, 3} and {4, 5}.
    EXPECT_TRUE(group_of("obj-1").empty());
    EXPECT_TRUE(group_of("obj-5").empty());
    EXPECT_EQ(done("boxgroup_delete"), 2u);
    jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(group_of("obj-1"), (Ids{"obj-1", "obj-2", "obj-3"}));
    EXPECT_EQ(group_of("obj-5"), (Ids{"obj-4", "obj-5"}));
}

// Two groups that each lose a box and stay big enough: one undo puts both boxes back in their
// own groups, and redo takes them out again.
TEST_F(BoxGroups, GroupsShrinkingTogetherComeBackWholeOnUndo)
{
    // {4, 5} first grows to {4, 5, 6}, because a group of two would be deleted and not shrunk when
    // it loses a box. The call names obj-4, which is in the group already, together with the
    // newcomer obj-6.
    atom grow[2] = {obj(box("obj-4")), obj(box("obj-6"))};
    ASSERT_EQ(jpatchercontroller_jboxgroup_append(ctl, 2, grow), 0);
    ASSERT_EQ(group_of("obj-6"), (Ids{"obj-4", "obj-5", "obj-6"}));

    // One box leaves each group, so {1, 2, 3} becomes {2, 3} and {4, 5, 6} becomes {5, 6}.
    remove({"obj-1", "obj-4"});
    EXPECT_EQ(group_of("obj-2"), (Ids{"obj-2", "obj-3"}));
    EXPECT_EQ(group_of("obj-5"), (Ids{"obj-5", "obj-6"}));
    jpatchercontroller_undo_or_redo(ctl, 1);
    EXPECT_EQ(group_of("obj-1"), (Ids{"obj-1", "obj-2", "obj-3"}));
    EXPECT_EQ(group_of("obj-4"), (Ids{"obj-4", "obj-5", "obj-6"}));
    jpatchercontroller_undo_or_redo(ctl, 0);
    EXPECT_EQ(group_of("obj-2"), (Ids{"obj-2", "obj-3"}));
    EXPECT_EQ(group_of("obj-5"), (Ids{"obj-5", "obj-6"}));
}

// Frames still fading when their view closes or their patcher goes: nothing is left to fire
// on freed frames, views or groups.
TEST_F(BoxGroups, FadingFramesEndWithTheirViewAndPatcher)
{
    // The second view shows the same patcher, so one view can be closed in the middle of a fade
    // while the patcher and the first view live on.
    object* second = jpatcher_makeview(patcher, nullptr);
    ASSERT_NE(second, nullptr);
    jpatcher_vis(patcher);
    sched_dequeue();
    kiv::test::run_pending_messages();
    // Unlocking and then locking starts a fade in the second view, and the close follows at once,
    // before any timer has been run.
    object_attr_setlong(second, gensym("locked"), 0);
    object_attr_setlong(second, gensym("locked"), 1);
    object_method(second, gensym("wclose"));
    // The fade (under 300 ms) would have fired on the closed view's frames by now.
    kiv::test::run_timers_due_within(300);
    // Groups belong to the patcher and not to a view, so closing one view leaves them whole.
    EXPECT_EQ(group_of("obj-1"), (Ids{"obj-1", "obj-2", "obj-3"}));

    object_attr_setlong(view, gensym("locked"), 1);
    // front() needs at least one frame. The fade must also be under way, or freeing the patcher
    // next would not test anything.
    ASSERT_FALSE(frames().empty());
    EXPECT_TRUE(frames().front()->isFading());
    object_free(patcher);
    patcher = nullptr;
    // No check follows this line: the test passes if the timers run out without touching anything
    // that was freed.
    kiv::test::run_timers_due_within(300);
}

TEST_F(BoxGroups, CopiesHoldWholeGroupsOnlyAndPastedGroupsFollowRenamedIds)
{
    struct Case {
        std::vector<const char*> copied;
        long groups;
    };
    // Two boxes out of a group of three copy no group, while all three copy one.
    for (const Case& c : {Case{{"obj-1", "obj-2"}, 0}, Case{{"obj-1", "obj-2", "obj-3"}, 1}}) {
        SCOPED_TRACE(c.copied.size());
        std::vector<atom> av;
        for (const char* id : c.copied)
            av.push_back(obj(box(id)));
        t_dictionary* d = nullptr;
        ASSERT_EQ(jpatchercontroller_copytodictionary(ctl, static_cast<t_atom_long>(av.size()), av.data(), &d), 0);
        long n = 0;
        atom* entries = nullptr;
        // The result is not checked: if the dictionary has no "boxgroups" entry, n is 0, which is
        // what the first case expects.
        dictionary_getatoms(d, gensym("boxgroups"), &n, &entries);
        EXPECT_EQ(n, c.groups);
        if (c.groups == 1) {
            long k = 0;
            atom* ids = nullptr;
            dictionary_getatoms(static_cast<t_dictionary*>(atom_getobj(entries)), gensym("boxes"), &k, &ids);
            EXPECT_EQ(k, 3);
            // Pasted into the same patcher, the boxes get new ids, and so does their group.
            std::set<object*> before;
            // The boxes present before the paste are remembered by pointer, because the ids of the
            // pasted ones are not known in advance. Whatever is not in this set afterwards was
            // pasted.
            for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b))
                before.insert(b);
            ASSERT_EQ(jpatchercontroller_pastefromdictionary(ctl, d, 0), 0);
            std::vector<object*> pasted;
            for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b))
                if (!before.count(b))
                    pasted.push_back(b);
            ASSERT_EQ(pasted.size(), 3u);
            // Asked through one pasted box, the group must hold exactly the three new ids. An old
            // id in it would mean that the group was not renamed along with its boxes.
            const Ids group = group_of(jbox_get_id(pasted[0])->name);
            Ids want;
            for (object* b : pasted)
                want.insert(jbox_get_id(b)->name);
            EXPECT_EQ(group, want);
            EXPECT_EQ(group_of("obj-1"), (Ids{"obj-1", "obj-2", "obj-3"})) << "the original group keeps its boxes";
            EXPECT_EQ(done("boxgroup_create"), 1u) << "the pasted group is part of the paste's undo";
            jpatchercontroller_undo_or_redo(ctl, 1);
            EXPECT_EQ(group_of("obj-1"), (Ids{"obj-1", "obj-2", "obj-3"}));
            // Two is the number read from the file: {1, 2, 3} and {4, 5}, as the damaged entry
            // made none. The redo below brings it to three.
            EXPECT_EQ(kiv::patcherview::patcher_groups(patcher)->size(), 2u) << "the pasted group went with the paste";
            // Redo pastes the boxes again with one group, not one per replayed record.
            jpatchercontroller_undo_or_redo(ctl, 0);
            EXPECT_EQ(kiv::patcherview::patcher_groups(patcher)->size(), 3u);
            // Undoing once more shows that a group made by redo is taken away just like the one
            // from the first paste.
            jpatchercontroller_undo_or_redo(ctl, 1);
            EXPECT_EQ(kiv::patcherview::patcher_groups(patcher)->size(), 2u);
        }
        // entries and ids were read from d and are not freed separately; they must not be used
        // after this.
        object_free(d);
    }
}

TEST_F(BoxGroups, FramesAreDrawnInTheContrastingColourAndFadeWhileLocked)
{
    std::vector<BoxGroupComponent*> shown = frames();
    // One frame for each of the two groups in the file. The ASSERT also protects shown[0] below.
    ASSERT_EQ(shown.size(), 2u);
    t_jrgba bg{};
    jpatcher_get_editing_bgcolor(reinterpret_cast<object*>(patcher), &bg);
    // The expected colour is worked out from the patcher's own editing background, so the test
    // still holds if that background changes.
    const juce::Colour contrast =
        juce::Colour::fromFloatRGBA(float(bg.red), float(bg.green), float(bg.blue), float(bg.alpha)).contrasting(0.75f);
    BoxGroupComponent* f = shown[0];
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        f->setSelected(selected);
        const juce::Colour c = f->frameColour();
        // Alpha is set to 1 on both sides, so this compares only red, green and blue. The opacity
        // is checked on the next line: 0.75 for a selected frame and 0.25 for one that is not.
        EXPECT_EQ(c.withAlpha(1.0f).getARGB(), contrast.withAlpha(1.0f).getARGB());
        EXPECT_NEAR(c.getFloatAlpha(), selected ? 0.75f : 0.25f, 0.01f);
        // The image starts out cleared to transparent, so any alpha read from it later was painted
        // by the frame.
        juce::Image image(juce::Image::ARGB, f->getWidth(), f->getHeight(), true);
        juce::Graphics g(image);
        f->paintEntireComponent(g, false);
        // The pixel half way down the left edge lies on the frame line, while the one in the
        // middle of the component must stay empty.
        EXPECT_NEAR(image.getPixelAt(0, f->getHeight() / 2).getFloatAlpha(), selected ? 0.75f : 0.25f, 0.02f);
        EXPECT_EQ(image.getPixelAt(f->getWidth() / 2, f->getHeight() / 2).getAlpha(), 0) << "only a frame is drawn";
    }

    object_attr_setlong(view, gensym("locked"), 1);
    // The frames are still used through shown after the fade has taken them out of their layers,
    // so the end of a fade must not delete them.
    for (BoxGroupComponent* frame : shown) {
        EXPECT_TRUE(frame->isFading());
        // The fade is moved on by hand, without waiting for a timer: 100 ms of 200 bring alpha to
        // 0.5, and the next 100 end it.
        frame->advanceFade(100);
        EXPECT_NEAR(frame->getAlpha(), 0.5f, 0.01f) << "half way through the 200 ms fade";
        EXPECT_NE(frame->getParentComponent(), nullptr);
        frame->advanceFade(100);
        EXPECT_EQ(frame->getParentComponent(), nullptr) << "faded out and taken out of its layer";
    }
    object_attr_setlong(view, gensym("locked"), 0);
    // The frames are looked up afresh and not taken from shown, so the check holds whether the
    // view uses the old ones again or makes new ones.
    EXPECT_EQ(frames().size(), 2u);
    for (BoxGroupComponent* frame : frames()) {
        EXPECT_TRUE(frame->isVisible());
        EXPECT_FALSE(frame->isFading());
        EXPECT_EQ(frame->getAlpha(), 1.0f) << "shown again at once";
    }
}

// "boxgroups" as a damaged or hostile file may hold it: groups come only from entries naming at
// least two boxes by symbol, and huge entries end.
TEST(BoxGroupsFromFiles, DamagedEntriesMakeNoGroup)
{
    // Names obj-1 100001 times. The "huge entry" row adds obj-2 at the very end, so it makes its
    // one group only if reading gets past all the repeats.
    std::string many = "\"obj-1\"";
    for (int i = 0; i < 100000; ++i)
        many += ", \"obj-1\"";
    // 301 entries that all name the same two boxes.
    std::string entries = "[\"obj-1\", \"obj-2\"]";
    for (int i = 0; i < 300; ++i)
        entries += ", [\"obj-1\", \"obj-2\"]";
    struct Case {
        const char* what;
        std::string groups;
        size_t made;
    };
    // The largest size_t, which no real count reaches, marks the row whose number of groups is
    // left open.
    constexpr size_t kAny = ~size_t(0);  // only that reading ends
    // In the row with ids of other types, 1 and 2.5 are passed over and obj-1 is left alone, one
    // short of a group. A box named twice also counts once. A single dictionary that is not inside
    // an array is still read as one entry.
    const Case cases[] = {
        {"a number", "5", 0},
        {"a symbol", "\"obj-1\"", 0},
        {"one entry, not in an array", "{ \"boxes\" : [ \"obj-1\", \"obj-2\" ] }", 1},
        {"ids of other types", "[ [ 1, 2.5, \"obj-1\" ], { \"boxes\" : [ 1, 2 ] } ]", 0},
        {"boxes not an array", "[ { \"boxes\" : 7 }, { \"other\" : [ \"obj-1\", \"obj-2\" ] } ]", 0},
        {"one box named twice", "[ [ \"obj-1\", \"obj-1\" ] ]", 0},
        {"an empty symbol", "[ [ \"\", \"obj-1\" ] ]", 0},
        {"a huge entry", "[ [ " + many + ", \"obj-2\" ] ]", 1},
        {"many entries", "[ " + entries + " ]", kAny},
    };
    // The layers start once for all rows, so each row has to free its patcher before the next one
    // opens.
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::test::TempFolder folder;
        const std::string file = folder.path() + "/damaged.kivpat";
        // The text stops just before the value of "boxgroups"; the row's own text goes in there,
        // and the last piece closes the braces.
        std::ofstream(file) << R"({ "patcher" : { "fileversion" : 1, "rect" : [ 40.0, 40.0, 400.0, 300.0 ], "boxes" : [
    { "box" : { "id" : "obj-1", "kivclass" : "newobj", "patching_rect" : [ 40.0, 40.0, 50.0, 22.0 ], "text" : "t b" } },
    { "box" : { "id" : "obj-2", "kivclass" : "newobj", "patching_rect" : [ 120.0, 40.0, 50.0, 22.0 ], "text" : "t b" } } ],
  "lines" : [ ], "boxgroups" : )" << c.groups
                                   << " } }";
        t_jpatcher* patcher = nullptr;
        t_patcherview* view = nullptr;
        kiv::test::open_in_view(file, patcher, view);
        // If a file did not open, patcher is still null; the row is skipped and the remaining ones
        // still run.
        if (patcher) {
            const std::vector<t_jboxgroup*>* groups = kiv::patcherview::patcher_groups(patcher);
            // patcher_groups may give null for a patcher without groups, which counts as 0. The
            // list is read before the patcher is freed, since it goes with it.
            if (c.made != kAny) {
                EXPECT_EQ(groups ? groups->size() : 0u, c.made);
            }
            object_free(patcher);
        }
    }
    // This test has no fixture and so no TearDown, and stops the layers itself.
    kiv::app::stop_layers();
}

}  // namespace
