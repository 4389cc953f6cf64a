// The patcher's editing messages: moving and sizing box sets, removing, restacking,
// replacing a box, embedding and the editing switches.
#include <gtest/gtest.h>

#include "kiv/jaccess.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jediting.h"
#include "kiv/jpatcher_hooks.h"
#include "patcher/support/box_fixture.h"
#include "patcher/support/replacement.h"
#include "support/atoms.h"

namespace kiv::test {
namespace {

using Editing = BoxTest;

TEST_F(Editing, MovingBoxesCarriesTheMidpointsOfCordsBetweenThem)
{
    // Both cords leave the same box, but only one ends at a box that moves too. That tells a cord
    // carried along whole from one that is merely stretched.
    tbox* a = box({.x = 10, .y = 10, .outlets = 2});
    tbox* b = box({.x = 10, .y = 100, .id = "obj-b"});
    tbox* still = box({.x = 200, .y = 100});
    t_jpatchline* inside = cord(a, 0, b, 0);
    t_jpatchline* outside = cord(a, 1, still, 0);
    ASSERT_EQ(jpatchline_insertsegment(inside, 0, 50, 60), 0);
    ASSERT_EQ(jpatchline_insertsegment(outside, 0, 150, 60), 0);
    const std::vector<double> before = attr_numbers(outside, "midpoints");

    // The second box is named by its id.
    std::vector<atom> av{S("patching_rect"), F(5), F(7), O(a), S("obj-b")};
    EXPECT_EQ(jpatcher_moveboxes(p, nullptr, 5, av.data()), 0);
    // 10 + 5 and 10 + 7 give 15 and 17; the second box goes from 100 to 107 by the same offset.
    EXPECT_EQ(attr_numbers(a, "patching_position"), (std::vector<double>{15, 17}));
    EXPECT_EQ(attr_numbers(b, "patching_position"), (std::vector<double>{15, 107}));
    EXPECT_EQ(attr_numbers(still, "patching_position"), (std::vector<double>{200, 100}));
    const std::vector<double> moved = attr_numbers(inside, "midpoints");
    // Stops the test before the two reads below could run past the end.
    ASSERT_GE(moved.size(), 2u);
    // The bend at 50, 60 takes the same offset of 5 and 7 as the boxes.
    EXPECT_EQ(moved[0], 55);
    EXPECT_EQ(moved[1], 67);
    // One end of this cord stays where it is, so its bend stays as well.
    EXPECT_EQ(attr_numbers(outside, "midpoints"), before);
}

TEST_F(Editing, SizingAndMovingArguments)
{
    // This one box runs through all the rows, so their order matters. The first row grows it from
    // 100 by 22 to 120 by 30, and the refused rows must leave that size alone.
    tbox* a = box({.x = 10, .y = 10, .w = 100, .h = 22});
    struct Case {
        const char* name;
        std::vector<atom> atoms;
        t_kiv_err result;
        std::vector<double> rect;
    } cases[] = {
        {"size", {S("patching_rect"), F(20), F(8), O(a)}, 0, {10, 10, 120, 30}},
        {"three atoms", {S("patching_rect"), F(3), F(4)}, -1, {10, 10, 120, 30}},
        {"unknown kind", {S("elsewhere"), F(3), F(4), O(a)}, -1, {10, 10, 120, 30}},
        {"unknown box", {S("patching_rect"), F(3), F(4), S("obj-none")}, -1, {10, 10, 120, 30}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four atoms are the least that is accepted: the name, two amounts and one box. A refused
        // call returns -1 and changes nothing.
        EXPECT_EQ(jpatcher_sizeboxes(p, nullptr, static_cast<t_atom_long>(c.atoms.size()), c.atoms.data()), c.result);
        EXPECT_EQ(attr_numbers(a, "patching_rect"), c.rect);
    }
    object_attr_setlong(a, sym("presentation"), 1);
    std::vector<atom> moving{S("presentation_rect"), F(3), F(4), O(a)};
    EXPECT_EQ(jpatcher_moveboxes(p, nullptr, 4, moving.data()), 0);
    // The presentation position starts from the patching position of 10, 10, so moving by 3 and 4
    // gives 13, 14. The patching rectangle keeps its own values.
    EXPECT_EQ(attr_numbers(a, "presentation_position"), (std::vector<double>{13, 14}));
    EXPECT_EQ(attr_numbers(a, "patching_rect"), (std::vector<double>{10, 10, 120, 30}));
}

// The hook is a plain function without an argument, so the test steers its answer through this
// global.
char g_tracing = 0;
char tracing()
{
    return g_tracing;
}

TEST_F(Editing, RemoveIsRefusedWhileTheDebuggerHoldsExecution)
{
    // The current hooks are copied and one entry is changed, which keeps the others working.
    // Setting them returns the previous set, kept for the end of the test.
    t_jpatcher_hooks hooks = *jpatcher_hooks();
    hooks.debugger_traceloop = tracing;
    const t_jpatcher_hooks saved = jpatcher_sethooks(&hooks);
    tbox* a = box({});
    tbox* b = box({});
    cord(a, 0, b, 0);
    atom av[3] = {O(a), O(a), O(b)};  // a box named twice goes once
    g_tracing = 1;
    // A refusal is complete: both boxes are still there, even though the list itself was valid.
    EXPECT_EQ(jpatcher_remove(p, nullptr, 3, av), -1);
    EXPECT_EQ(linklist_getsize(p->boxes), 2);
    g_tracing = 0;
    // Tracing is already off here, so this refusal comes from the empty list alone.
    EXPECT_EQ(jpatcher_remove(p, nullptr, 0, av), -1);
    EXPECT_EQ(jpatcher_remove(p, nullptr, 3, av), 0);
    EXPECT_EQ(linklist_getsize(p->boxes), 0);
    // The cord between the two boxes goes with them, although it was not named.
    EXPECT_EQ(linklist_getsize(p->lines), 0);
    // The hooks are shared by the whole process and must be put back. The checks above are all
    // EXPECTs, so a failed one still gets here.
    jpatcher_sethooks(&saved);
}

TEST_F(Editing, RestackingKeepsTheOrderOfTheMovedBoxes)
{
    tbox* a = box({});
    tbox* b = box({});
    tbox* c = box({});
    tbox* d = box({});
    // The list runs from back to front: bringing boxes to the front moves them to its end.
    const std::vector<t_jbox*> start = stacking(p);
    // The boxes are named as 2, 0, 1 but end up as 0, 1, 2. Their existing order among themselves
    // decides, not the order of the arguments.
    atom three[3] = {O(start[2]), O(start[0]), O(start[1])};
    jpatcher_bringtofront(p, nullptr, 3, three);
    EXPECT_EQ(stacking(p), (std::vector<t_jbox*>{start[3], start[0], start[1], start[2]}));
    jpatcher_sendtoback(p, nullptr, 3, three);
    EXPECT_EQ(stacking(p), start);

    // A box moved into the background goes behind every foreground box.
    atom one = O(start[3]);
    jpatcher_includebg(p, nullptr, 1, &one);
    EXPECT_EQ(start[3]->b_background, 1);
    // Bringing a background box to the front moves it only among background boxes. It is the only
    // one, so it stays first in the list, behind the other three.
    jpatcher_bringtofront(p, nullptr, 1, &one);
    EXPECT_EQ(stacking(p).front(), start[3]);
    jpatcher_excludebg(p, nullptr, 1, &one);
    EXPECT_EQ(start[3]->b_background, 0);
    // No mark bit may stay in use once the messages are done.
    EXPECT_EQ(p->markbit, 0u);
    (void)a, (void)b, (void)c, (void)d;
}

class Replace : public BoxTest {
protected:
    // Puts the dictionary in front of the other arguments, as the message expects, and frees it
    // whatever the result, because the call leaves it with its caller.
    t_kiv_err replace(t_dictionary* d, std::vector<atom> rest)
    {
        rest.insert(rest.begin(), O(d));
        const t_kiv_err err = jpatcher_replace(p, sym("replace"), static_cast<t_atom_long>(rest.size()), rest.data());
        object_free(d);
        return err;
    }
};

TEST_F(Replace, TheNewBoxKeepsIdNamePlacePresentationAndCords)
{
    tbox* in = box({.outlets = 1});
    // The proxy gives the box the second inlet that the cord to inlet 1 needs. The replacement has
    // one too, so that cord can be made again.
    tbox* old = box({.x = 30, .y = 40, .proxies = 1, .outlets = 1, .id = "obj-old"});
    tbox* out = box({});
    tbox* front = box({});
    // With another box in front, the old one sits inside the stack, so a new box simply left on
    // top would be noticed.
    jpatcher_bringtofront(p, nullptr, 1, std::vector<atom>{O(front)}.data());
    object_attr_setsym(old, sym("varname"), sym("osc"));
    object_attr_setlong(old, sym("presentation"), 1);
    auto prect = numbers({300, 400, 80, 20});
    object_attr_setvalueof(old, sym("presentation_rect"), 4, prect.data());
    object_attr_setlong(old, sym("hidden"), 1);
    cord(in, 0, old, 1);
    cord(old, 0, out, 0);
    const std::vector<t_jbox*> before = stacking(p);
    // The index is taken before the replacement, while the old box is still in the list.
    const auto place = std::find(before.begin(), before.end(), &old->b) - before.begin();

    ASSERT_EQ(replace(replacement("@kivclass tbox @patching_rect 0 0 50 30 @proxies 1 @outlets 1"), {O(old)}), 0);
    t_jbox* made = jpatcher_getboxfromid(p, sym("obj-old"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(linklist_getsize(p->boxes), 4);
    EXPECT_EQ(made->b_name, sym("osc"));
    // The position 30, 40 comes from the old box and the size 50 by 30 from the replacement, whose
    // own position 0, 0 is dropped.
    EXPECT_EQ(attr_numbers(made, "patching_rect"), (std::vector<double>{30, 40, 50, 30}));
    EXPECT_EQ(made->b_presentation, 1);
    // The same mix applies in presentation: the old place 300, 400 with the new size, not the old
    // 80 by 20.
    EXPECT_EQ(attr_numbers(made, "presentation_rect"), (std::vector<double>{300, 400, 50, 30}));
    EXPECT_EQ(made->b_hidden, 0);  // kept only with the keep flag
    EXPECT_EQ(stacking(p)[static_cast<size_t>(place)], made);
    EXPECT_NE(jpatcher_getpatchline(p, &in->b, 0, made, 1), nullptr);
    EXPECT_NE(jpatcher_getpatchline(p, made, 0, &out->b, 0), nullptr);
    EXPECT_EQ(linklist_getsize(p->lines), 2);
}

TEST_F(Replace, FrontmostStaysFrontmostAndNoSizeGivesTheDefaultSize)
{
    box({});
    tbox* old = box({.x = 70, .y = 80, .w = 300, .h = 90, .id = "obj-old"});
    jpatcher_bringtofront(p, nullptr, 1, std::vector<atom>{O(old)}.data());
    object_attr_setlong(old, sym("hidden"), 1);
    // The leading number 1 is the keep flag; the boxes to replace follow it.
    ASSERT_EQ(replace(replacement("@kivclass tbox"), {L(1), S("obj-old")}), 0);
    t_jbox* made = jpatcher_getboxfromid(p, sym("obj-old"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(stacking(p).back(), made);
    // A fresh box of the same class supplies the default size, so the test needs no fixed numbers.
    // It is made after the frontmost check because it joins the same stack.
    void* fresh = newobject_sprintf(p, "@kivclass tbox");
    const std::vector<double> size = attr_numbers(fresh, "patching_size");
    EXPECT_EQ(attr_numbers(made, "patching_position"), (std::vector<double>{70, 80}));
    EXPECT_EQ(attr_numbers(made, "patching_size"), size);
    EXPECT_EQ(made->b_hidden, 1);  // the keep flag keeps it
}

TEST_F(Replace, EachBoxKeepsOnlyItsOwnName)
{
    tbox* named = box({.id = "obj-named"});
    tbox* plain = box({.id = "obj-plain"});
    object_attr_setsym(named, sym("varname"), sym("osc"));
    // One dictionary replaces two boxes in a single call, so a name taken for the first could leak
    // into the second.
    ASSERT_EQ(replace(replacement("@kivclass tbox"), {O(named), O(plain)}), 0);
    t_jbox* first = jpatcher_getboxfromid(p, sym("obj-named"));
    t_jbox* second = jpatcher_getboxfromid(p, sym("obj-plain"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->b_name, sym("osc"));
    // A box without a name may hold either a null pointer or the empty symbol.
    EXPECT_TRUE(!second->b_name || second->b_name == sym(""));
    EXPECT_EQ(linklist_getsize(p->boxes), 2);
}

TEST_F(Replace, Refusals)
{
    tbox* old = box({.id = "obj-old"});
    t_dictionary* noboxes = dictionary_new();
    // An empty dictionary describes no box, so there is nothing to put in place of the old one.
    EXPECT_NE(replace(noboxes, {O(old)}), 0);
    EXPECT_EQ(replace(replacement("@kivclass tbox"), {}), -1);
    atom a = O(replacement("@kivclass tbox"));
    // Called directly because the helper always passes the fixture's patcher, so the dictionary
    // has to be freed by hand below.
    EXPECT_EQ(jpatcher_replace(nullptr, nullptr, 1, &a), -1);
    object_free(atom_getobj(&a));
    EXPECT_EQ(jpatcher_getboxfromid(p, sym("obj-old")), &old->b);
}

TEST_F(Editing, AllowEditTakesOnlyPlease)
{
    t_jpatcher* sub = new_patcher();
    struct Case {
        const char* word;
        char noedit;
    } cases[] = {{"yes", 1}, {"Please", 1}, {"", 1}, {"please", 0}};
    for (const Case& c : cases) {
        // Locks the patcher again for each row, so that no row inherits the result of the one
        // before. The match is exact: "Please" with a capital leaves it locked.
        jpatcher_noedit(p);
        jpatcher_allowedit(p, sym(c.word));
        EXPECT_EQ(p->noedit, c.noedit) << c.word;
    }
    object_free(sub);
}

TEST_F(Editing, ASecondImbedIsRefusedUnlessTheAbstractionIsEdited)
{
    t_jpatcher* sub = new_patcher();
    tbox* holder = box({});
    tbox* second = box({});
    // Locking the outer patcher first makes it visible that the inner one takes over the flag.
    p->noedit = 1;
    jpatcher_imbed(sub, &holder->b);
    EXPECT_EQ(sub->box, reinterpret_cast<object*>(holder));
    EXPECT_EQ(sub->noedit, 1);  // taken from the containing patcher
    EXPECT_FALSE(console.posted("patcher: already in a box"));
    jpatcher_imbed(sub, &second->b);
    EXPECT_TRUE(console.posted("patcher: already in a box"));
    EXPECT_EQ(sub->box, reinterpret_cast<object*>(holder));
    // With this flag set the patcher may change its box, which is the one exception to the refusal
    // above.
    sub->editedabstraction = 1;
    jpatcher_imbed(sub, &second->b);
    EXPECT_EQ(sub->box, reinterpret_cast<object*>(second));
    // The link to the box is cut before the patcher is freed, while the box still belongs to the
    // outer patcher.
    sub->box = nullptr;
    object_free(sub);
}

TEST_F(Editing, AllowModMarksTheNearestPatcherWithAFile)
{
    t_jpatcher* sub = new_patcher();
    tbox* holder = box({});
    jpatcher_imbed(sub, &holder->b);
    jpatcher_allowmod(sub);  // no patcher with a file on the way
    EXPECT_EQ(p->editedabstraction, 0);
    // A path other than the default makes the outer patcher count as having a file; no file is
    // opened. The search climbs from the inner patcher through its box.
    p->path = 3;
    jpatcher_allowmod(sub);
    EXPECT_EQ(p->editedabstraction, 1);
    sub->box = nullptr;
    object_free(sub);
}

}  // namespace
}  // namespace kiv::test
