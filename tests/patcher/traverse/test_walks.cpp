// The iterate and traverse engines, find and the neighbour query over small patcher trees.
#include <gtest/gtest.h>

#include "traverse/traverse_internal.h"
#include "patcher/traverse/tree_fixture.h"

namespace kiv::test {
namespace {

using namespace kiv::patcher;

// Adds nothing to the base fixture: these tests fill p themselves, while Traverse below starts
// from a prepared tree.
class Walks : public TreeTest {};

TEST_F(Walks, FindMatchesClassTextAndNameWithTheCaseAndWholeFlags)
{
    // Boxes are listed newest first: made in reverse, they are visited metro, loud, named.
    t_jbox* named = add(p, "tbox");
    // The name contains "metro" without being equal to it, which separates partial matches from
    // whole ones.
    object_attr_setsym(named, sym("varname"), sym("metronome"));
    t_jbox* loud = add(p, "tbox");
    set_text(loud, "METRO 100");
    t_jbox* metro = add(p, "metro");

    struct Case {
        const char* text;
        t_atom_long flags;
        std::vector<t_jbox*> found;
    };
    const t_atom_long all = JPATCHER_FIND_CLASS | JPATCHER_FIND_TEXT | JPATCHER_FIND_VARNAME;
    // Each row isolates one rule. "metro" with all three fields finds the class metro, the text
    // "METRO 100" and the name "metronome", since case is ignored and a part is enough. Adding
    // JPATCHER_FIND_EQUAL leaves only the class, as the other two are longer than the search text.
    // "Metro" finds the class until JPATCHER_FIND_MATCHCASE is added.
    for (const Case& c : std::initializer_list<Case>{
             {"metro", all, {metro, loud, named}},
             {"Metro", JPATCHER_FIND_CLASS, {metro}},
             {"Metro", JPATCHER_FIND_CLASS | JPATCHER_FIND_MATCHCASE, {}},
             {"METRO", JPATCHER_FIND_TEXT | JPATCHER_FIND_MATCHCASE, {loud}},
             {"metro", all | JPATCHER_FIND_EQUAL, {metro}},
             {"metronome", JPATCHER_FIND_VARNAME | JPATCHER_FIND_EQUAL, {named}},
             {"", all, {}},
         }) {
        t_jpatcher_find r;
        find_boxes(p, c.text, c.flags, r);
        EXPECT_EQ(std::vector<t_jbox*>(r.matches, r.matches + r.matchcount), c.found) << c.text << " " << c.flags;
        // All boxes sit directly in p, so there is no nested patcher to tally.
        EXPECT_EQ(r.othercount, 0);
        // The result is cleared in each round, before the next search fills a new one.
        jpatcher_find_clear(&r);
    }
}

TEST_F(Walks, FindTalliesMatchesOfNestedPatchers)
{
    // b is made before a because the newest box is visited first; the tallies below therefore come
    // out as a, then b.
    t_jbox* b = add(p, "tsub");
    t_jbox* a = add(p, "tsub");
    add(sub_of(a), "metro");
    add(sub_of(b), "metro");
    add(sub_of(b), "tbox");

    t_jpatcher_find r;
    find_boxes(p, "metro", JPATCHER_FIND_CLASS, r);
    // matchcount covers p's own boxes only, and those are two "tsub" boxes. The matches inside
    // them are counted per patcher in others and othercounts, which run in parallel.
    EXPECT_EQ(r.matchcount, 0);
    ASSERT_EQ(r.othercount, 2);
    EXPECT_EQ(r.others[0], sub_of(a));
    EXPECT_EQ(r.others[1], sub_of(b));
    EXPECT_EQ(r.othercounts[0], 1);
    // The extra "tbox" in b's patcher does not match the class, so the tally stays at 1.
    EXPECT_EQ(r.othercounts[1], 1);
    jpatcher_find_clear(&r);

    // More matches than the first capacity of both arrays.
    for (int i = 0; i < 9; ++i)
        add(sub_of(a), "metro");
    find_boxes(p, "metro", JPATCHER_FIND_CLASS, r);
    ASSERT_EQ(r.othercount, 2);
    // One box from before plus the nine added gives 10, while b keeps its single match and the
    // number of patchers stays 2.
    EXPECT_EQ(r.othercounts[0], 10);
    jpatcher_find_clear(&r);
}

// p holds a, b, c in list order (each showing a patcher); a's patcher holds a box showing
// one more.
class Traverse : public TreeTest {
protected:
    // Boxes are added in the order c, b, a because the list runs newest first. holder is the box
    // that shows a, kept for the test that expects a box back rather than a patcher.
    void SetUp() override
    {
        TreeTest::SetUp();
        c = sub_of(add(p, "tsub"));
        b = sub_of(add(p, "tsub"));
        holder = add(p, "tsub");
        a = sub_of(holder);
        inner = sub_of(add(a, "tsub"));
    }

    // State shared with the callback: the patchers in the order they were offered, the one to
    // refuse, and what the walk returned.
    struct Run {
        std::vector<t_jpatcher*> seen;
        t_jpatcher* refuse = nullptr;
        t_atom_long ended = 0;
    };

    // The callback has no captures, so it reaches run through the data pointer; run is a local
    // that lives until the walk is over. It answers 1 for the refused patcher and 0 for the
    // others, and a null refuse lets the whole walk through.
    Run traverse(t_atom_long flags, t_jpatcher* refuse, t_hashtab* visited = nullptr)
    {
        Run run;
        run.refuse = refuse;
        t_jpatcher_traverse r{[](t_jpatcher* sub, void* data) -> t_atom_long {
                                  auto& run = *static_cast<Run*>(data);
                                  run.seen.push_back(sub);
                                  return sub == run.refuse;
                              },
                              &run, flags, visited};
        run.ended = traverse_boxes(p, r);
        return run;
    }

    t_jbox* holder = nullptr;
    t_jpatcher* a = nullptr;
    t_jpatcher* inner = nullptr;
    t_jpatcher* b = nullptr;
    t_jpatcher* c = nullptr;
};

TEST_F(Traverse, FlagsDecideOrderStoppingAndSkipping)
{
    // Turns the names of the table into the fixture's patchers. Whatever is not "a", "inner" or
    // "b" yields c, so a misspelt name would not be noticed here.
    auto named = [&](const char* n) {
        return std::string(n) == "a" ? a : std::string(n) == "inner" ? inner : std::string(n) == "b" ? b : c;
    };
    struct Case {
        const char* what;
        t_atom_long flags;
        const char* refuse;
        std::vector<const char*> seen;
        t_atom_long ended;
    };
    // Refusing a with flags 0 stops at once and returns 1. With flag 4 the same refusal drops just
    // inner, the walk goes on to b and c, and it returns 0. With flag 2 contents come before their
    // patcher, so refusing inner ends the walk before a is offered.
    for (const Case& k : std::initializer_list<Case>{
             {"pre-order", 0, nullptr, {"a", "inner", "b", "c"}, 0},
             {"a refusal ends the walk", 0, "a", {"a"}, 1},
             {"flag 4 skips only a's contents", 4, "a", {"a", "b", "c"}, 0},
             {"post-order", 2, nullptr, {"inner", "a", "b", "c"}, 0},
             {"post-order refusal ends", 2, "inner", {"inner"}, 1},
         }) {
        // The null check comes first because named builds a std::string, which must not be given a
        // null pointer.
        Run run = traverse(k.flags, k.refuse ? named(k.refuse) : nullptr);
        std::vector<t_jpatcher*> want;
        for (const char* n : k.seen)
            want.push_back(named(n));
        EXPECT_EQ(run.seen, want) << k.what;
        EXPECT_EQ(run.ended, k.ended) << k.what;
    }
}

TEST_F(Traverse, AbstractionsAreSkippedWithTheirContentsAndTablesVisitOnce)
{
    a->path = -3;  // a file of its own
    // inner has no path of its own and is still missing from the result: leaving out a leaves out
    // what it contains.
    EXPECT_EQ(traverse(JPATCHER_TRAVERSE_NOFILES, nullptr).seen, (std::vector<t_jpatcher*>{b, c}));

    t_hashtab* visited = hashtab_new(0);
    // The entries are references, because the patchers still belong to the tree when the table is
    // freed below.
    hashtab_flags(visited, HASHTAB_FLAG_REFERENCE);
    EXPECT_EQ(traverse(0, nullptr, visited).seen.size(), 4u);
    // The table remembers the four patchers of the first walk, so a second walk with the same
    // table has nothing left to offer.
    EXPECT_TRUE(traverse(0, nullptr, visited).seen.empty());
    object_free(visited);
}

TEST_F(Traverse, IterateVisitsBoxesAndNestedPatchers)
{
    std::vector<void*> seen;
    // Returning 0 lets the walk continue, so this callback sees each item it is offered.
    auto record = [&](void* item) {
        seen.push_back(item);
        return t_atom_long{0};
    };
    iterate_with(p, JPATCHER_ITERATE_BOXES, record);
    EXPECT_EQ(seen.size(), 3u);
    seen.clear();
    iterate_with(p, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_BOXES, record);
    EXPECT_EQ(seen.size(), 4u) << "three own boxes and one nested";

    seen.clear();
    // The callback is asked about boxes as well as patchers. Its nonzero answer for a skips that
    // patcher's contents without ending the walk: b comes after a and is still seen. That makes
    // three boxes plus a, b and c.
    iterate_with(p, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_PATCHERS, [&](void* item) {
        seen.push_back(item);
        return t_atom_long{item == a};
    });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), static_cast<void*>(b)), 1) << "nested patchers are asked";
    EXPECT_EQ(seen.size(), 6u) << "three boxes, three patchers asked, nothing of a's contents";

    // A stop inside a nested patcher reports the outer box.
    t_jbox* deep = static_cast<t_jbox*>(linklist_getindex(a->boxes, 0));
    // The callback stops at deep, which lies inside a, yet the result is holder, the box in p
    // through which the walk got there.
    EXPECT_EQ(iterate_with(p, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_BOXES,
                           [&](void* item) { return t_atom_long{item == deep}; }),
              holder);
}

TEST_F(Walks, NeighboursKeepTheNearestBelowAndHonourExclusions)
{
    t_jbox* ref = add(p, "tbox", {.x = 100, .y = 0, .w = 20, .h = 20});
    // Distances from the middle of ref's bottom edge (110, 20) to each top middle; made in
    // reverse, the boxes are visited at 50, 10, 30.
    t_jbox* mid = add(p, "tbox", {.x = 90, .y = 40, .w = 20, .h = 20});    // 10 + 20
    t_jbox* near = add(p, "tbox", {.x = 100, .y = 30, .w = 20, .h = 20});  // 10
    t_jbox* far = add(p, "tbox", {.x = 100, .y = 70, .w = 20, .h = 20});   // 50
    // With room for two, far (50) and near (10) fill the slots in visiting order. Then mid (30)
    // takes the place of far, the more distant of the two, which gives mid, near.
    EXPECT_EQ(neighbor_boxes(p, ref, 0, 2, nullptr), (std::vector<t_jbox*>{mid, near}));
    // With room to spare nothing is replaced, so the result keeps the visiting order and is not
    // sorted by distance.
    EXPECT_EQ(neighbor_boxes(p, ref, 0, 5, nullptr), (std::vector<t_jbox*>{far, near, mid}));

    t_jbox* other = add(p, "skipme", {.x = 100, .y = 20, .w = 20, .h = 20});  // 0
    symbol* excluded[] = {sym("skipme"), sym("")};
    // The excluded box is the closest at distance 0, so naming its class hands the single slot to
    // near at 10. Without the list, the next check gets other.
    EXPECT_EQ(neighbor_boxes(p, ref, 0, 1, excluded), (std::vector<t_jbox*>{near}));
    EXPECT_EQ(neighbor_boxes(p, ref, 0, 1, nullptr), (std::vector<t_jbox*>{other}));
}

}  // namespace
}  // namespace kiv::test
