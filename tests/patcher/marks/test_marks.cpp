// Mark levels, cord queries over box sets, connection counts and bulk updates.
#include <gtest/gtest.h>

#include <vector>

#include "kiv/outlet.h"
#include "kiv/sysmem.h"
#include "patcher/support/view_fixture.h"

namespace kiv::test {
namespace {

using MarksTest = ViewTest;

// Takes a void pointer so that the tests can also wrap a moniker or the patcher itself where a box
// is expected.
atom box_atom(void* b)
{
    atom a;
    atom_setobj(&a, b);
    return a;
}

TEST_F(MarksTest, LevelsNestAndKeepTheCallersMarks)
{
    tbox* a = box({});
    tbox* b = box({});
    atom av[2] = {box_atom(a), box_atom(b)};
    jpatcher_box_pushtemp(p);
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, 1, av);
    jpatcher_box_pushtemp(p);
    // Clearing touches the current level alone. The outer mark on a has to come through this call,
    // which is checked after the inner pop.
    jpatcher_box_cleartemp(p);
    EXPECT_EQ(jpatcher_box_checktemp(p, &a->b), 0u);  // the inner level starts clear
    jpatcher_box_marktemp(p, 1, av + 1);
    EXPECT_NE(jpatcher_box_checktemp(p, &b->b), 0u);
    jpatcher_box_poptemp(p);
    EXPECT_NE(jpatcher_box_checktemp(p, &a->b), 0u);
    EXPECT_EQ(jpatcher_box_checktemp(p, &b->b), 0u);
    jpatcher_box_poptemp(p);
    EXPECT_EQ(p->markbit, 0u);
    // A null box counts as unmarked.
    EXPECT_EQ(jpatcher_box_checktemp(p, nullptr), 0u);
}

TEST_F(MarksTest, MarkingOutsideALevelOrBeyondSixtyFourLevelsMarksNothing)
{
    tbox* a = box({});
    atom av = box_atom(a);
    jpatcher_box_marktemp(p, 1, &av);
    EXPECT_TRUE(console.posted("jpatcher_box_marktemp: not inside jpatcher_box_pushtemp!"));
    EXPECT_EQ(a->b.b_temp, 0u);

    // Each level owns one bit of b_temp, so 64 levels use up the 64-bit word. The first level has
    // bit 0 and the last has bit 63, hence the expected value 1 << 63.
    for (int i = 0; i < 64; ++i)
        jpatcher_box_pushtemp(p);
    jpatcher_box_marktemp(p, 1, &av);  // level 64 marks with the top bit
    const t_atom_ulong top = a->b.b_temp;
    EXPECT_EQ(top, t_atom_ulong{1} << 63);
    jpatcher_box_pushtemp(p);  // a 65th level is refused
    EXPECT_TRUE(console.posted("more than 64 nested levels"));
    // In the refused level both calls must change nothing. If they fell back to the last valid
    // bit, they would wipe the mark that level 64 set.
    jpatcher_box_settemp(p, &a->b, 0);
    jpatcher_box_cleartemp(p);
    EXPECT_EQ(a->b.b_temp, top);  // level 64's mark survives
    // A refused push still needs its own pop. This one only leaves the 65th level, so level 64 is
    // current again and its mark can be read; the 64 pops below then bring markbit back to 0.
    jpatcher_box_poptemp(p);
    EXPECT_NE(jpatcher_box_checktemp(p, &a->b), 0u);
    for (int i = 0; i < 64; ++i)
        jpatcher_box_poptemp(p);
    EXPECT_EQ(p->markbit, 0u);
}

// Takes over the array that a query returned: it copies the object pointers out and frees the
// array, so av must not be used after the call. An empty result goes through the same free.
std::vector<void*> objects_of(t_atom_long n, atom* av)
{
    std::vector<void*> out;
    for (t_atom_long i = 0; i < n; ++i)
        out.push_back(atom_getobj(av + i));
    sysmem_freeptr(av);
    return out;
}

TEST_F(MarksTest, CordQueriesOverASetOfBoxes)
{
    // The four cords form a small graph: a to b, a to c, b to c, and c back to a. Every box
    // therefore has cords going in and out, and each kind of query gives a different answer.
    tbox* a = box({.proxies = 1, .outlets = 2});
    tbox* b = box({.proxies = 1, .outlets = 1});
    tbox* c = box({.proxies = 1, .outlets = 1});
    t_jpatchline* ab = cord(a, 0, b, 0);
    t_jpatchline* ac = cord(a, 1, c, 0);
    t_jpatchline* bc = cord(b, 0, c, 1);
    t_jpatchline* ca = cord(c, 0, a, 1);
    using Query = t_kiv_err (*)(t_jpatcher*, t_atom_long, atom*, t_atom_long*, atom**);
    struct Case {
        const char* what;
        Query query;
        std::vector<atom> set;
        std::vector<void*> cords;
    };
    // A set may name a box in three ways: by the object, by its id symbol, or by a moniker
    // dictionary.
    atom by_id;
    atom_setsym(&by_id, c->b.b_id);
    t_dictionary* moniker = jpatcher_monikerforobject(p, b);
    // A fully connected cord has both ends in the set, so a and b give just ab. A semi connected
    // one has one end in it, so b alone gives ab and bc. The patcher in the last case is no box,
    // which makes the set empty but is not an error.
    const Case cases[] = {
        {"fully a b", jpatcher_getfullyconnectedlines, {box_atom(a), box_atom(b)}, {ab}},
        {"fully a moniker of b", jpatcher_getfullyconnectedlines, {box_atom(a), box_atom(moniker)}, {ab}},
        {"inlets of c by id", jpatcher_getinletlines, {by_id}, {ac, bc}},
        {"outlets of c", jpatcher_getoutletlines, {box_atom(c)}, {ca}},
        {"semi b", jpatcher_getsemiconnectedlines, {box_atom(b)}, {ab, bc}},
        {"fully of nothing known", jpatcher_getfullyconnectedlines, {box_atom(p)}, {}},
    };
    for (const Case& k : cases) {
        // Both outputs start with values no query would return. A query that left them alone for
        // an empty result would fail the count check and pass the address 1 on to be freed.
        t_atom_long n = -1;
        atom* av = reinterpret_cast<atom*>(1);
        std::vector<atom> set = k.set;
        EXPECT_EQ(k.query(p, static_cast<t_atom_long>(set.size()), set.data(), &n, &av), 0) << k.what;
        EXPECT_EQ(n, static_cast<t_atom_long>(k.cords.size())) << k.what;
        EXPECT_EQ(objects_of(n, av), k.cords) << k.what;
        // The queries may use a mark level of their own, but must have popped it by the time they
        // return.
        EXPECT_EQ(p->markbit, 0u) << k.what;
    }
    atom* av = nullptr;
    atom one = box_atom(a);
    // Without a place for the count the query fails with -1.
    EXPECT_EQ(jpatcher_getinletlines(p, 1, &one, nullptr, &av), -1);
    object_free(moniker);
}

TEST_F(MarksTest, ASelfCordCountsOnceEachWay)
{
    tbox* a = box({.proxies = 1});
    tbox* b = box({});
    cord(a, 0, a, 1);
    cord(a, 0, b, 0);
    atom set = box_atom(a);
    t_atom_long n = 0;
    atom* av = nullptr;
    // With only a in the set, the cord from a to itself has both ends inside and is found once.
    // The cord to b has one end outside and is left out.
    jpatcher_getfullyconnectedlines(p, 1, &set, &n, &av);
    EXPECT_EQ(n, 1);
    sysmem_freeptr(av);
    t_atom_long in = -1, out = -1;
    EXPECT_EQ(jpatcher_getboxconnectioncounts(p, &a->b, &in, &out), 0);
    // The cord from a to itself adds one to each side: one cord comes in, and two go out, to a and
    // to b.
    EXPECT_EQ(in, 1);
    EXPECT_EQ(out, 2);
    // Either count may be left out by passing null.
    EXPECT_EQ(jpatcher_getboxconnectioncounts(p, &b->b, &in, nullptr), 0);
    EXPECT_EQ(in, 1);
}

TEST_F(MarksTest, ExcludingBoxesKeepsTheOrderOfTheRest)
{
    tbox* a = box({});
    tbox* b = box({});
    tbox* c = box({});
    tbox* d = box({});
    atom list[4] = {box_atom(a), box_atom(b), box_atom(c), box_atom(d)};
    atom set[2] = {box_atom(c), box_atom(a)};
    t_atom_long n = 4;
    // The list is packed in place and n goes from 4 to 2. Removing c and a from a, b, c, d leaves
    // b, d, whatever order the set names them in.
    EXPECT_EQ(jpatcher_excludeboxes(p, 2, set, &n, list), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(atom_getobj(list), b);
    EXPECT_EQ(atom_getobj(list + 1), d);
    EXPECT_EQ(jpatcher_excludeboxes(p, 2, set, nullptr, list), -1);
    EXPECT_EQ(jpatcher_excludeboxes(nullptr, 2, set, &n, list), -1);
}

TEST_F(MarksTest, DownstreamMarkingCountsEachBoxOnce)
{
    tbox* a = box({.proxies = 1});
    tbox* b = box({.proxies = 1});
    tbox* c = box({.proxies = 1});
    tbox* lone = box({});
    cord(a, 0, b, 0);
    cord(b, 0, c, 0);
    cord(a, 0, c, 1);
    cord(c, 0, a, 1);  // a loop back to the start
    // For this call markbit serves as a running count and not as a level's bit, so it must be 0
    // before the call, and it is set back to 0 at the end of the test.
    p->markbit = 0;
    jpatcher_markconnected(p, &a->b);
    // c is reached twice, straight from a and by way of b, but counts once. The start box isn't
    // counted up front; it is the third only because the loop leads back to it.
    EXPECT_EQ(p->markbit, 3u);  // b, c and, through the loop, a itself
    EXPECT_EQ(lone->b.b_temp, 0u);
    EXPECT_EQ(b->b.b_temp, 1u);
    p->markbit = 0;
}

// Each cord of a chain of 100 boxes, every box moved inside one bulk update.
TEST_F(MarksTest, ABulkMoveUpdatesEachCordOnceAtTheFinish)
{
    new_view(p);
    std::vector<tbox*> boxes;
    for (int i = 0; i < 100; ++i)
        boxes.push_back(box({.x = 10.0 * i}));
    for (int i = 0; i + 1 < 100; ++i)
        cord(boxes[i], 0, boxes[i + 1], 0);
    // Drops what was heard while the boxes and cords were built, so that the counts below come
    // from the moves alone.
    heard().clear();
    jpatcher_beginbulkupdate(p);
    for (tbox* b : boxes)
        object_attr_setvalueof(b, sym("patching_position"), 2, numbers({b->b.b_patching_rect.x, 50}).data());
    EXPECT_TRUE(heard_matching("linechanged").empty());
    jpatcher_finishbulkupdate(p);
    // A chain of 100 boxes has 99 cords. Both ends of each cord moved, yet each is reported once.
    EXPECT_EQ(heard_matching("linechanged").size(), 99u);
    EXPECT_EQ(p->bulkupdate, 0);
    EXPECT_EQ(p->markbit, 0u);

    // Outside a bulk update each move works on the box's cords at once.
    heard().clear();
    for (tbox* b : boxes)
        object_attr_setvalueof(b, sym("patching_position"), 2, numbers({b->b.b_patching_rect.x, 70}).data());
    // The 98 inner boxes have two cords each and the two end boxes one, which makes 98 * 2 + 2 =
    // 198 reports.
    EXPECT_EQ(heard_matching("linechanged").size(), 198u);
}

// Bulk updates nest, and a finish without a begin leaves the caller's mark level alone.
TEST_F(MarksTest, BulkUpdatesNestAndAnUnmatchedFinishDoesNothing)
{
    new_view(p);
    tbox* a = box({.x = 0});
    tbox* b = box({.x = 100});
    cord(a, 0, b, 0);
    atom av = box_atom(a);
    jpatcher_box_pushtemp(p);
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, 1, &av);
    // The caller's level stays open across the stray finish. If finishing popped a level without
    // checking for a matching begin, markbit would change here and the mark on a would be lost.
    const t_atom_ulong callers = p->markbit;
    jpatcher_finishbulkupdate(p);
    EXPECT_EQ(p->markbit, callers);
    EXPECT_NE(jpatcher_box_checktemp(p, &a->b), 0u);
    jpatcher_box_poptemp(p);

    heard().clear();
    jpatcher_beginbulkupdate(p);
    jpatcher_beginbulkupdate(p);
    object_attr_setvalueof(a, sym("patching_position"), 2, numbers({0, 50}).data());
    // Closes the inner update only. The move of a stays pending, and the move of b that follows
    // joins it in the outer update.
    jpatcher_finishbulkupdate(p);
    object_attr_setvalueof(b, sym("patching_position"), 2, numbers({100, 50}).data());
    EXPECT_TRUE(heard_matching("linechanged").empty());  // still inside the outer update
    jpatcher_finishbulkupdate(p);
    // The two boxes share one cord, so moving both ends still gives a single report.
    EXPECT_EQ(heard_matching("linechanged").size(), 1u);
    EXPECT_EQ(p->bulkupdate, 0);
    EXPECT_EQ(p->markbit, 0u);
}

TEST_F(MarksTest, MovingADestinationReordersTheSourceOutlet)
{
    tbox* src = box({.x = 0});
    tbox* left = box({.x = 10});
    tbox* right = box({.x = 200});
    cord(src, 0, left, 0);
    cord(src, 0, right, 0);
    void* out = jbox_getoutlet(&src->b, 0);
    outlet_int(out, 1);
    ASSERT_EQ(deliveries().size(), 2u);
    EXPECT_EQ(deliveries()[0].x, 200);  // right to left
    // Empties the record so that the next check reads only the second send.
    deliveries().clear();
    // Moving this box from x 10 to x 300 puts it to the right of the one at 200. The outlet has to
    // be sorted again by the move itself, because no cord is added or removed before the next
    // send.
    object_attr_setvalueof(left, sym("patching_position"), 2, numbers({300, 10}).data());
    outlet_int(out, 1);
    ASSERT_EQ(deliveries().size(), 2u);
    EXPECT_EQ(deliveries()[0].x, 300);
}

}  // namespace
}  // namespace kiv::test
