// Linked list: deferred removal during walks, insertion and reordering, ownership flags, rerand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "kiv/class.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "support/log_capture.h"
#include "classes/method_call.h"

namespace {

// Items: objects that record their frees and the messages they receive.
struct item {
    // The object header comes first, so a pointer to an item is also a pointer to its object.
    object ob;
    int id;
};

// Both records keep the order of events, and the tests compare that order. They are shared by the
// whole file and emptied in ListTest::SetUp.
std::vector<int> g_freed;
std::vector<int> g_pinged;

void item_free(item* x)
{
    // Runs when the kernel frees an item; it only notes the id and leaves the memory to the caller
    // of this method.
    g_freed.push_back(x->id);
}

void* item_ping(item* x)
{
    g_pinged.push_back(x->id);
    return nullptr;
}

kivclass* item_class()
{
    // The class is made on the first call and reused afterwards, so the name is registered once.
    static kivclass* c = [] {
        kivclass* k = class_new("test_linklist_item", nullptr, kiv::objects::as_method(&item_free),
                                sizeof(item), nullptr, 0);
        class_addmethod(k, kiv::objects::as_method(&item_ping), "ping", atomtype_cant, 0);
        return k;
    }();
    return c;
}

item* make_item(int id)
{
    // The class has no constructor, so the item is allocated directly and its id set by hand. It
    // belongs to the caller until a list that owns its items takes it.
    auto x = static_cast<item*>(object_alloc(item_class()));
    x->id = id;
    return x;
}

int id_of(void* p)
{
    return static_cast<item*>(p)->id;
}

std::vector<int> ids(t_linklist* x)
{
    std::vector<int> out;
    for (t_atom_long i = 0; i < linklist_getsize(x); ++i) {
        void* p = linklist_getindex(x, i);
        // A null item shows as -1, so an element that lost its item appears in the result instead
        // of crashing id_of.
        out.push_back(p ? id_of(p) : -1);
    }
    return out;
}

// A list of objects 0 .. n-1 (flags 0: the list owns them).
class ListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The records outlive a test, so without this the frees of one test, including those in
        // its TearDown, would show up in the next.
        g_freed.clear();
        g_pinged.clear();
    }
    void TearDown() override
    {
        // Also frees the items the list still owns. A test that gives its list away must set the
        // pointer to null first.
        if (list)
            object_free(list);
    }
    t_linklist* make(int n)
    {
        // Replaces the pointer without freeing an earlier list, so a test calls this once.
        list = linklist_new();
        for (int i = 0; i < n; ++i)
            linklist_append(list, make_item(i));
        return list;
    }
    t_linklist* list = nullptr;
};

// ---- deferred removal during walks ----

enum class action { delete_index, append };

struct walk_case {
    const char* name;
    int at;           // the walk acts while visiting this index
    action what;
    t_atom_long arg;  // index to delete
    // What the delete or append returned. Append gives the new size, 4 after adding to three
    // items. A delete gives the index, but -1 does not always mean that nothing happened: deleting
    // index 1 while visiting item 0 frees item 1 and still returns -1.
    t_atom_long expected_result;
    std::vector<int> visited;
    std::vector<int> freed_during_call;  // freed before the callback returns
    t_atom_long count_after;
};

struct walk_state {
    t_linklist* list;
    const walk_case* c;
    std::vector<int> visited;
    // No case expects 99, so this value left in place shows that the callback did not act.
    t_atom_long result = 99;
    std::vector<int> freed_during_call;
};

t_atom_long walk_cb(void* it, void* arg)
{
    auto s = static_cast<walk_state*>(arg);
    s->visited.push_back(id_of(it));
    // make numbers the items by position, so the id stands for the starting index. The appended
    // item has id 3, which no case uses, so the callback acts once per walk.
    if (id_of(it) != s->c->at)
        return 0;
    if (s->c->what == action::delete_index)
        s->result = linklist_deleteindex(s->list, s->c->arg);
    else
        s->result = linklist_append(s->list, make_item(3));
    // Copied before the callback returns, to tell items freed by the call itself from any freed
    // later, when the walk ends.
    s->freed_during_call = g_freed;
    return 0;
}

class WalkRemoval : public ListTest, public ::testing::WithParamInterface<walk_case> {};

TEST_P(WalkRemoval, VisitsFreesAndCounts)
{
    const walk_case& c = GetParam();
    make(3);
    walk_state s{list, &c, {}, 99, {}};
    EXPECT_EQ(linklist_funall(list, walk_cb, &s), 0);
    EXPECT_EQ(s.result, c.expected_result);
    EXPECT_EQ(s.visited, c.visited);
    EXPECT_EQ(s.freed_during_call, c.freed_during_call);
    EXPECT_EQ(linklist_getsize(list), c.count_after);
    // The count of running walks must be back at 0, or elements waiting for removal would not be
    // swept.
    EXPECT_EQ(linklist_isiterating(list), 0);
}

// Each case starts from items 0, 1 and 2. An item appended while visiting 0 is reached later in
// the same walk; one appended while visiting the tail is counted in the size, but the walk still
// ends at 2. The last argument turns each name into part of the test name, so names must be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkRemoval,
    ::testing::Values(
        // The not-yet-visited item is freed at once; its element waits for the end of the walk.
        walk_case{"DeleteNextWhileVisitingFirst", 0, action::delete_index, 1, -1, {0, 2}, {1}, 2},
        walk_case{"DeleteVisitedItem", 0, action::delete_index, 0, 0, {0, 1, 2}, {0}, 2},
        walk_case{"DeleteVisitedMiddle", 1, action::delete_index, 1, 1, {0, 1, 2}, {1}, 2},
        walk_case{"DeleteVisitedTail", 2, action::delete_index, 2, 2, {0, 1, 2}, {2}, 2},
        walk_case{"DeleteAbsentIndex", 0, action::delete_index, 7, -1, {0, 1, 2}, {}, 3},
        walk_case{"AppendIsReached", 0, action::append, 0, 4, {0, 1, 2, 3}, {}, 4},
        walk_case{"AppendAtTailIsNotReached", 2, action::append, 0, 4, {0, 1, 2}, {}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// A walk nested in another walk of the same list deletes the item it visits, which is the
// item the outer walk steps onto next: the outer walk must skip it, not reach a freed element.
TEST_F(ListTest, NestedWalkDeletingOuterSuccessorIsSafe)
{
    make(3);
    // The callbacks are plain function pointers and cannot capture, so the list and the records
    // travel through the void argument.
    struct state {
        t_linklist* list;
        std::vector<int> outer, inner;
    } s{list, {}, {}};
    linklist_funall(
        list,
        [](void* it, void* arg) -> t_atom_long {
            auto st = static_cast<state*>(arg);
            st->outer.push_back(id_of(it));
            // Only the visit to item 0 starts the inner walk. At that moment the outer walk has
            // item 1 ahead of it, which is the one the inner walk removes.
            if (id_of(it) == 0) {
                linklist_funall(
                    st->list,
                    [](void* it2, void* arg2) -> t_atom_long {
                        auto st2 = static_cast<state*>(arg2);
                        st2->inner.push_back(id_of(it2));
                        if (id_of(it2) == 1)
                            linklist_deleteindex(st2->list, 1);
                        return 0;
                    },
                    st);
            }
            return 0;
        },
        &s);
    // The inner walk had already been handed item 1 when it was deleted, so it lists all three;
    // the outer walk goes from 0 straight to 2.
    EXPECT_EQ(s.inner, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(s.outer, (std::vector<int>{0, 2}));
    EXPECT_EQ(g_freed, std::vector<int>{1});
    EXPECT_EQ(ids(list), (std::vector<int>{0, 2}));
}

TEST_F(ListTest, ClearDuringWalkEndsWalkAndKeepsListUsable)
{
    make(4);
    struct state {
        t_linklist* list;
        std::vector<int> visited;
    } s{list, {}};
    linklist_funall(
        list,
        [](void* it, void* arg) -> t_atom_long {
            auto st = static_cast<state*>(arg);
            st->visited.push_back(id_of(it));
            if (id_of(it) == 1) {
                linklist_clear(st->list);
                // The size drops to 0 inside the callback, although the walk is still standing on
                // one of the removed elements.
                EXPECT_EQ(linklist_getsize(st->list), 0);
                // Item 9 joins the emptied list while the old walk is still running. The walk must
                // not visit it, and the cleanup after the walk must not take it away.
                linklist_append(st->list, make_item(9));
            }
            return 0;
        },
        &s);
    EXPECT_EQ(s.visited, (std::vector<int>{0, 1}));
    // Each of the four items is freed exactly once, the one being visited included.
    EXPECT_EQ(g_freed, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ids(list), std::vector<int>{9});
}

TEST_F(ListTest, PruneRemovesMatchesAndSurvivesSelfDeletion)
{
    make(5);
    linklist_prune(
        list,
        [](void* it, void* arg) -> t_atom_long {
            auto l = static_cast<t_linklist*>(arg);
            if (id_of(it) == 3) {
                // The item is already gone when the callback also asks for its removal by
                // returning 1; it must not be freed again.
                linklist_deleteobject(l, it);  // the test removes the item itself
                return 1;
            }
            return id_of(it) % 2 == 0;
        },
        list, 0);
    EXPECT_EQ(ids(list), std::vector<int>{1});
    // Item 3 appears once, and the frees come in list order. Even ids go through the return value,
    // item 3 through its own deletion, and only item 1 stays.
    EXPECT_EQ(g_freed, (std::vector<int>{0, 2, 3, 4}));
}

TEST_F(ListTest, FunallBreakStopsAtFirstNonZero)
{
    make(4);
    std::vector<int> seen;
    t_atom_long r = linklist_funall_break(
        list,
        [](void* it, void* arg) -> t_atom_long {
            static_cast<std::vector<int>*>(arg)->push_back(id_of(it));
            // Items 2 and 3 are not visited: the walk ends at the first non-zero answer and hands
            // that answer back.
            return id_of(it) == 1;
        },
        &seen);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

// ---- inserting and reordering ----

struct insert_case {
    const char* name;
    t_atom_long index;
    // The index the item really got. Positions outside the list are pulled to the nearest end:
    // with three items 13 becomes 3 and -5 becomes 0.
    t_atom_long expected;
    std::vector<int> order;
};

class Insert : public ListTest, public ::testing::WithParamInterface<insert_case> {};

TEST_P(Insert, PlacesItem)
{
    const insert_case& c = GetParam();
    make(3);
    EXPECT_EQ(linklist_insertindex(list, make_item(7), c.index), c.expected);
    EXPECT_EQ(ids(list), c.order);
}

INSTANTIATE_TEST_SUITE_P(Cases, Insert,
                         ::testing::Values(insert_case{"AtCount", 3, 3, {0, 1, 2, 7}},
                                           insert_case{"TenPastEnd", 13, 3, {0, 1, 2, 7}},
                                           insert_case{"Negative", -5, 0, {7, 0, 1, 2}},
                                           insert_case{"Middle", 1, 1, {0, 7, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListTest, InsertIntoEmptyListGoesFirst)
{
    make(0);
    // With no items the only possible place is index 0, whatever index is asked for.
    EXPECT_EQ(linklist_insertindex(list, make_item(7), 5), 0);
    EXPECT_EQ(ids(list), std::vector<int>{7});
}

struct rotate_case {
    const char* name;
    // A positive n moves that many items from the tail to the front. It counts modulo the size:
    // with three items 5, -1 and -4 all amount to 2, which gives 1, 2, 0.
    t_atom_long n;
    std::vector<int> order;
};

class Rotate : public ListTest, public ::testing::WithParamInterface<rotate_case> {};

TEST_P(Rotate, Reorders)
{
    make(3);
    linklist_rotate(list, GetParam().n);
    EXPECT_EQ(ids(list), GetParam().order);
    void* last = nullptr;
    // Checks the tail on its own, besides the order read by index, because a rotation has to move
    // it too.
    linklist_last(list, &last);
    EXPECT_EQ(id_of(last), GetParam().order.back());
}

INSTANTIATE_TEST_SUITE_P(Cases, Rotate,
                         ::testing::Values(rotate_case{"ByOne", 1, {2, 0, 1}},
                                           rotate_case{"ByMinusOne", -1, {1, 2, 0}},
                                           rotate_case{"ByFiveIsByTwo", 5, {1, 2, 0}},
                                           rotate_case{"ByMinusFour", -4, {1, 2, 0}},
                                           rotate_case{"ByCount", 3, {0, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListTest, AppendUniqueSkipsAPresentItem)
{
    make(2);
    void* first = linklist_getindex(list, 0);
    // A second entry for the same item would also make the list free it twice at the end of the
    // test.
    linklist_append_unique(list, first);
    EXPECT_EQ(linklist_getsize(list), 2);
    linklist_append_unique(list, make_item(5));
    EXPECT_EQ(ids(list), (std::vector<int>{0, 1, 5}));
}

TEST_F(ListTest, MakearrayResults)
{
    make(0);
    void* a[4] = {};
    // An empty list answers -1, whereas a list with items and room for none answers 0, as checked
    // below.
    EXPECT_EQ(linklist_makearray(list, a, 4), -1);
    EXPECT_EQ(linklist_makearray(list, nullptr, 4), -1);
    linklist_append(list, make_item(0));
    linklist_append(list, make_item(1));
    linklist_append(list, make_item(2));
    EXPECT_EQ(linklist_makearray(list, a, 0), 0);
    // The room given limits the copy: two of the three items are written, in list order.
    EXPECT_EQ(linklist_makearray(list, a, 2), 2);
    EXPECT_EQ(id_of(a[1]), 1);
}

// Items with a key; the comparison answers key(a) <= key(b).
struct keyed {
    int key;
    int id;
};

TEST(LinklistSort, LessOrEqualIsStable)
{
    std::vector<keyed> items;
    // The id is the starting position, so items with equal keys must come out with rising ids: key
    // 1 sits at 1, 3, 6 and 10 and has to keep that order.
    const int keys[] = {3, 1, 2, 1, 3, 2, 1, 0, 2, 3, 1};
    for (int i = 0; i < 11; ++i)
        items.push_back({keys[i], i});
    t_linklist* x = linklist_new();
    // The items are addresses inside a vector, not objects, so the list must neither free them nor
    // send them messages. The vector must not grow after this, since that could move them.
    linklist_flags(x, LINKLIST_FLAG_DATA);
    for (keyed& k : items)
        linklist_append(x, &k);
    linklist_sort(x, [](void* a, void* b) -> t_atom_long {
        // Answers true for equal keys as well, so the sort must not take a true answer as a reason
        // to swap equal items.
        return static_cast<keyed*>(a)->key <= static_cast<keyed*>(b)->key;
    });
    std::vector<std::pair<int, int>> got;
    for (t_atom_long i = 0; i < linklist_getsize(x); ++i) {
        auto k = static_cast<keyed*>(linklist_getindex(x, i));
        got.emplace_back(k->key, k->id);
    }
    const std::vector<std::pair<int, int>> expected = {{0, 7}, {1, 1}, {1, 3}, {1, 6}, {1, 10}, {2, 2},
                                                       {2, 5}, {2, 8}, {3, 0}, {3, 4}, {3, 9}};
    EXPECT_EQ(got, expected);
    void* last = nullptr;
    linklist_last(x, &last);
    EXPECT_EQ(static_cast<keyed*>(last)->id, 9);
    object_free(x);
}

TEST_F(ListTest, NextAndPrevAtTheEnds)
{
    make(3);
    void* first = linklist_getindex(list, 0);
    void* last = linklist_getindex(list, 2);
    // Starts as a real item, so the null found afterwards must have been written by the call.
    void* out = first;
    EXPECT_EQ(linklist_next(list, last, &out), 0);
    EXPECT_EQ(out, nullptr);
    out = last;
    EXPECT_EQ(linklist_prev(list, first, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(linklist_next(list, first, &out), 0);
    EXPECT_EQ(id_of(out), 1);
    // The same variable is both the starting item and the result. This works because the item is
    // passed by value before the result is stored.
    EXPECT_EQ(linklist_next(list, out, &out), 0);
    EXPECT_EQ(id_of(out), 2);
}

// Steps from the item of the last step or one beside it, after removals around it, and from
// an item no longer in the list.
TEST_F(ListTest, StepsNearTheLastStepFindTheRightNeighbours)
{
    make(5);
    void* items[5];
    for (int i = 0; i < 5; ++i)
        items[i] = linklist_getindex(list, i);
    enum Op { next, prev, chuck };
    struct Step {
        Op op;
        int from;
        int expected;  // -1: none
    };
    // Once 3 is taken out, next of 2 is 4 and prev of 4 is 2; once 1 is gone too, 0 and 2 are
    // neighbours. The last three steps find nothing: 3 and 1 have left the list, and 4 is its
    // tail.
    const Step steps[] = {
        {next, 1, 2}, {next, 1, 2}, {prev, 3, 2}, {next, 2, 3}, {prev, 2, 1}, {next, 0, 1},
        {chuck, 3, 0}, {next, 2, 4}, {prev, 4, 2}, {chuck, 1, 0}, {next, 0, 2}, {prev, 2, 0},
        {next, 3, -1}, {prev, 1, -1}, {next, 4, -1},
    };
    for (const Step& s : steps) {
        if (s.op == chuck) {
            // Chucking takes the item out without freeing it, so its pointer can still be used as
            // a starting point in later steps.
            linklist_chuckobject(list, items[s.from]);
            continue;
        }
        // Set again before each step, so a call that leaves the result untouched shows up as item
        // 0 and not as none.
        void* out = items[0];
        if (s.op == next)
            linklist_next(list, items[s.from], &out);
        else
            linklist_prev(list, items[s.from], &out);
        EXPECT_EQ(out ? id_of(out) : -1, s.expected) << (s.op == next ? "next " : "prev ") << s.from;
    }
    // The chucked items no longer belong to the list, so the test frees them; TearDown frees the
    // other three.
    for (int gone : {1, 3})
        object_free(items[gone]);
}

// ---- ownership flags ----

TEST_F(ListTest, ReferenceFlagClearFreesNothing)
{
    make(3);
    // Keeps the pointers, because after the clear the list no longer leads to the items and the
    // test has to free them.
    std::vector<void*> kept;
    for (int i = 0; i < 3; ++i)
        kept.push_back(linklist_getindex(list, i));
    linklist_flags(list, LINKLIST_FLAG_REFERENCE);
    linklist_clear(list);
    EXPECT_EQ(linklist_getsize(list), 0);
    EXPECT_TRUE(g_freed.empty());
    for (void* p : kept)
        object_free(p);
    EXPECT_EQ(g_freed.size(), 3u);
}

TEST_F(ListTest, ReferenceFlagStillSendsMessagesDataFlagSendsNone)
{
    make(3);
    linklist_flags(list, LINKLIST_FLAG_REFERENCE);
    // The reference flag affects only ownership: the items are still treated as objects and get
    // the message in list order.
    linklist_methodall(list, gensym("ping"));
    EXPECT_EQ(g_pinged, (std::vector<int>{0, 1, 2}));
    g_pinged.clear();
    // With the data flag the items are opaque pointers, so no message goes out and the single call
    // below gives null.
    linklist_flags(list, LINKLIST_FLAG_DATA);
    linklist_methodall(list, gensym("ping"));
    EXPECT_EQ(linklist_methodindex(list, 0, gensym("ping")), nullptr);
    EXPECT_TRUE(g_pinged.empty());
    // Gives ownership back to the list, so that TearDown frees the three items.
    linklist_flags(list, 0);
}

TEST_F(ListTest, DefaultFlagsFreeDeletedAndChuckedListKeepsItems)
{
    make(3);
    EXPECT_EQ(linklist_deleteindex(list, 1), 1);
    EXPECT_EQ(g_freed, std::vector<int>{1});
    void* a = linklist_getindex(list, 0);
    // Unlike the delete above, this takes the item out without freeing it, so the record of frees
    // does not change and the test must free it at the end.
    EXPECT_EQ(linklist_chuckindex(list, 0), 0);
    EXPECT_EQ(g_freed, std::vector<int>{1});
    void* rest = linklist_getindex(list, 0);
    linklist_chuck(list);
    // The list was given up by linklist_chuck; without this, TearDown would free it again.
    list = nullptr;
    EXPECT_EQ(g_freed, std::vector<int>{1});
    object_free(a);
    object_free(rest);
}

TEST_F(ListTest, ElementReferenceFlagKeepsItemOnDelete)
{
    make(2);
    void* a = linklist_getindex(list, 0);
    // The flag sits on one element and overrides the ownership of the whole list: deleting this
    // item leaves it alive, while the other one is still freed with the list.
    EXPECT_EQ(linklist_objptrflags(list, a, LINKLIST_FLAG_REFERENCE), 0);
    EXPECT_EQ(linklist_getobjptrflags(list, a), LINKLIST_FLAG_REFERENCE);
    EXPECT_EQ(linklist_deleteindex(list, 0), 0);
    EXPECT_TRUE(g_freed.empty());
    EXPECT_EQ(linklist_getsize(list), 1);
    object_free(a);
}

TEST(LinklistFlags, MemoryFlagReleasesBlocks)
{
    // Has to exist before the refused frees below, since the test counts their messages.
    kiv::test::LogCapture log;
    t_linklist* x = linklist_new();
    // The items are blocks from sysmem_newptr, which the list now releases as memory and not as
    // objects.
    linklist_flags(x, LINKLIST_FLAG_MEMORY);
    void* deleted = sysmem_newptr(24);
    void* cleared = sysmem_newptr(24);
    linklist_append(x, deleted);
    linklist_append(x, cleared);
    linklist_methodall(x, gensym("ping"));  // blocks are never sent messages
    EXPECT_EQ(linklist_deleteobject(x, deleted), 0);
    linklist_clear(x);
    // Both blocks are gone: freeing them again is refused.
    sysmem_freeptr(deleted);
    sysmem_freeptr(cleared);
    int refused = 0;
    // Adds 1 for each line holding the message; two are expected, one for the deleted block and
    // one for the cleared one.
    for (const std::string& line : log.lines())
        refused += line.find("sysmem_freeptr: trying to free bad ptr") != std::string::npos;
    EXPECT_EQ(refused, 2);
    object_free(x);
}

TEST(LinklistReadonly, OnThenOffLocksAgainWithoutLeftoverLock)
{
    t_linklist* x = linklist_new();
    linklist_readonly(x, 1);
    // The list still accepts an append while it is marked readonly; the final size of 2 counts
    // this one.
    linklist_append(x, nullptr);
    linklist_readonly(x, 0);
    // A lock left held would hang the writer thread below.
    std::thread t([x] { linklist_append(x, nullptr); });
    t.join();
    EXPECT_EQ(linklist_getsize(x), 2);
    linklist_flags(x, LINKLIST_FLAG_DATA);
    object_free(x);
}

// Threads adding and taking out items of one list at once, so that they keep waiting for its
// lock: no change is lost and nothing is left behind.
TEST(LinklistLock, ThreadsChangingOneListAtOnceLoseNoChange)
{
    t_linklist* x = linklist_new();
    linklist_flags(x, LINKLIST_FLAG_DATA);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([x, t] {
            for (int i = 1; i <= 20000; ++i) {
                // Numbers stand in for pointers, which the data flag allows as the list does not
                // look into them. Each thread has its own range, 1 to 20000 for the first and
                // 300001 to 320000 for the last, so no two threads share an item and none is null.
                void* item = reinterpret_cast<void*>(static_cast<uintptr_t>(t * 100000 + i));
                linklist_append(x, item);
                linklist_chuckobject(x, item);
            }
        });
    for (auto& t : threads)
        t.join();
    // Each thread removes exactly what it added, so any remaining element means that an append or
    // a removal was lost.
    EXPECT_EQ(linklist_getsize(x), 0);
    object_free(x);
}

TEST(LinklistReadonly, ListMadeReadonlyGainsItsLock)
{
    // The list starts out readonly, so locked use begins only after the switch below. Without a
    // working lock from then on, the appends would race.
    t_linklist* x = linklist_new_readonly(1);
    linklist_readonly(x, 0);
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([x, &done] {
            for (int i = 0; i < 500; ++i)
                linklist_append(x, nullptr);
            ++done;
        });
    for (auto& t : threads)
        t.join();
    // Four threads with 500 appends each make 2000; a smaller size means lost elements.
    EXPECT_EQ(linklist_getsize(x), 2000);
    linklist_flags(x, LINKLIST_FLAG_DATA);
    object_free(x);
}

// ---- rerand ----

std::vector<t_atom_long> draws(int n)
{
    // The generator keeps its state between calls and between tests, so a test that compares exact
    // values sets a seed first.
    std::vector<t_atom_long> v;
    for (int i = 0; i < n; ++i)
        v.push_back(rerand());
    return v;
}

// Expected values from an independent model of the generator written in Python.
const std::vector<t_atom_long> kFreshSeed1 = {893351816, 197493099, 1624379149, 1137522503, 1998097157, 823564440};
const std::vector<t_atom_long> kFreshSeed7 = {263789375, 920132265, 1382451693, 1004798284};

TEST(Rerand, ZeroSeedBehavesAsOne)
{
    rand_setseed(2147483647);  // 2^31-1 reads 0 in the generator's state
    EXPECT_EQ(draws(6), kFreshSeed1);
}

// Every bit of a 64-bit seed counts: it is taken modulo 2^31-1 (where 2^32 reads 2), not cut
// to its low 32 bits.
TEST(Rerand, SeedsAreFoldedWhole)
{
    // 2^32 reads 2, so 2^32 + 5 reads 7 and the seed acts as -7. The low 32 bits alone would make
    // it 5.
    rand_setseed(-((t_atom_long{1} << 32) + 5));
    EXPECT_EQ(draws(4), kFreshSeed7);
    // Here the low 32 bits alone would give 1 and thus a different sequence.
    rand_setseed(-(t_atom_long{1} << 32) * 4 + 1);  // 2^34 reads 8: -7
    EXPECT_EQ(draws(4), kFreshSeed7);
}

TEST(Rerand, NegativeSeedBehavesAsItsAbsoluteValue)
{
    rand_setseed(-1);
    EXPECT_EQ(draws(6), kFreshSeed1);
    rand_setseed(-7);
    EXPECT_EQ(draws(4), kFreshSeed7);
}

TEST(Rerand, PositiveSeedAfterOutputKeepsTheTable)
{
    rand_setseed(-1);
    draws(3);
    // A positive seed does not restart the sequence once numbers have been drawn. After three
    // draws the next results are still the fourth to sixth values of seed 1, and 1404280278 comes
    // after them.
    rand_setseed(12345);
    EXPECT_EQ(draws(4), (std::vector<t_atom_long>{1137522503, 1998097157, 823564440, 1404280278}));
}

TEST(Rerand, ResultsStayInRange)
{
    // The seeds are -2^31, which reads as -1, then the one that reads as 0, and an ordinary one.
    for (t_atom_long seed : {t_atom_long{-2147483647} - 1, t_atom_long{-2147483647}, t_atom_long{-5}}) {
        rand_setseed(seed);
        for (int i = 0; i < 20000; ++i) {
            t_atom_long r = rerand();
            ASSERT_GE(r, 1);
            // The upper limit is 2^31-2: neither 0 nor the modulus itself may come out.
            ASSERT_LE(r, 2147483646);
        }
    }
}

TEST_F(ListTest, ShuffleKeepsEveryItem)
{
    make(20);
    linklist_shuffle(list);
    std::vector<int> got = ids(list);
    // Sorting removes the random order, so the comparison shows only that no item was lost or
    // doubled, not that the order changed.
    std::sort(got.begin(), got.end());
    std::vector<int> all(20);
    for (int i = 0; i < 20; ++i)
        all[i] = i;
    EXPECT_EQ(got, all);
}

// ---- threads ----

// Two threads walk one list; each callback deletes items (its own, others, not yet visited
// ones) and appends new ones. No walk may touch a freed element (run under ASan and TSan).
TEST(LinklistThreads, WalksDeletingInTwoThreadsNeverTouchFreedElements)
{
    for (t_atom_long locktype : {t_atom_long{LINKLIST_LOCK_MUTEX}, t_atom_long{LINKLIST_LOCK_RWLOCK}}) {
        t_linklist* x = linklist_new_locktype(locktype);
        linklist_flags(x, LINKLIST_FLAG_DATA);
        for (intptr_t i = 1; i <= 64; ++i)
            linklist_append(x, reinterpret_cast<void*>(i));
        // Holds both threads back until each has been created, so that their walks overlap from
        // the start.
        std::atomic<bool> go{false};
        auto worker = [x, &go](int salt) {
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < 3000; ++round) {
                struct ctx {
                    t_linklist* x;
                    int salt;
                    int n;
                } c{x, salt, 0};
                linklist_funall(
                    x,
                    [](void* it, void* arg) -> t_atom_long {
                        auto c = static_cast<ctx*>(arg);
                        auto v = reinterpret_cast<intptr_t>(it);
                        // The item, the thread's salt and a running counter choose the action, so
                        // the two threads differ and a repeated value does not keep leading to the
                        // same action. With salt 0 and counter 0, item 4 deletes itself, item 5
                        // deletes index 1 and item 6 appends.
                        switch ((v + c->salt + c->n++) % 4) {
                        case 0:
                            linklist_deleteobject(c->x, it);  // the visited item
                            break;
                        case 1:
                            linklist_deleteindex(c->x, 1);  // an item of another walk, perhaps
                            break;
                        default:
                            // Appended items can be reached by the same walk, so without a limit
                            // it might not end. Size check and append are separate calls, so the
                            // two threads together can pass 48 slightly.
                            if (linklist_getsize(c->x) < 48)
                                linklist_append(c->x, reinterpret_cast<void*>(v + 1));
                        }
                        return 0;
                    },
                    &c);
                // Refills the list between walks, so that the next round has items to visit and
                // delete.
                while (linklist_getsize(x) < 16)
                    linklist_append(x, reinterpret_cast<void*>(intptr_t{7}));
            }
        };
        std::thread a(worker, 0), b(worker, 1);
        go = true;
        a.join();
        b.join();
        EXPECT_EQ(linklist_isiterating(x), 0);
        // Every element waiting for removal was swept when the last walk ended.
        for (t_atom_long i = 0; i < linklist_getsize(x); ++i)
            EXPECT_NE(linklist_getindex(x, i), nullptr);
        object_free(x);
    }
}

}  // namespace

namespace {

// A list's lock is made by its first locked use: threads that all start on a fresh list must
// agree on one lock (a second one would let appends race and lose elements).
TEST(LinklistLock, FirstUseFromManyThreadsMakesOneLock)
{
    for (t_atom_long locktype : {t_atom_long(LINKLIST_LOCK_MUTEX), t_atom_long(LINKLIST_LOCK_RWLOCK)}) {
        SCOPED_TRACE(locktype);
        // The race exists only on a list that has not been locked yet, so each round takes a new
        // one, and several rounds raise the chance of hitting it.
        for (int round = 0; round < 20; ++round) {
            t_linklist* x = linklist_new_locktype(locktype);  // items are null: nothing to free
            // All threads spin on this flag, so their first appends fall as close together as
            // possible.
            std::atomic<bool> go{false};
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([x, &go] {
                    while (!go.load())
                        std::this_thread::yield();
                    for (int i = 0; i < 100; ++i)
                        linklist_append(x, nullptr);
                });
            go.store(true);
            for (auto& t : threads)
                t.join();
            // Four threads with 100 appends each; two threads holding different locks could
            // overwrite each other's links and leave fewer than 400.
            EXPECT_EQ(linklist_getsize(x), 400);
            object_free(x);
        }
    }
}

}  // namespace
