// Box ids, global patcher names, text search and the walks over a patcher tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/jtree.h"
#include "kiv/sysmem.h"
#include "patcher/support/recorder_boxes.h"

namespace kiv::test {
namespace {

// Builds patcher trees and checks how boxes and patchers get their names, how text is searched and
// in what order the walks visit things. Box lists run newest first, and the expected orders in the
// tests follow from that. The search reports hits in the patcher itself apart from those further
// down, while the walks hand each stop to a callback whose nonzero answer ends the walk or, with
// one flag, only skips a branch. A box that is null or has no id gives an empty name here, so a
// failed lookup shows up as a mismatch and not as a crash.
std::string id_of(rbox* b)
{
    return b && b->b.b_id ? b->b.b_id->name : "";
}

using TreeWalks = TopPatcherTest;

TEST_F(TreeWalks, BoxIdsTakeThePrefixAndAreNeverReused)
{
    t_jpatcher* plain = new_patcher();
    add(plain, "ordinary", "a");
    rbox* second = add(plain, "ordinary", "b");
    EXPECT_EQ(id_of(second), "obj-2");
    // Freeing the box gives up its id for lookups, but the counter does not go back: the next box
    // gets obj-3, and the id asked for after that is obj-4.
    object_free(second);
    EXPECT_EQ(jpatcher_getboxfromid(plain, sym("obj-2")), nullptr);
    EXPECT_EQ(id_of(add(plain, "ordinary", "c")), "obj-3");
    EXPECT_STREQ(jpatcher_newobjid(plain)->name, "obj-4");
    object_free(plain);
    // Set before any box is added to top. The prefix goes between "obj-" and the number, and the
    // third box of this patcher counts as 3 whatever the other patcher handed out.
    object_attr_setsym(top, sym("boxidprefix"), sym("abc"));
    add(top, "ordinary", "a");
    add(top, "ordinary", "b");
    EXPECT_EQ(id_of(add(top, "ordinary", "c")), "obj-abc-3");

}

// The holder of a name may ask for it again and get it unchanged; another patcher asking for
// "main" gets "main[1]". Setting the attribute goes through the same rule, so the value read back
// can differ from the one set.
TEST_F(TreeWalks, GlobalNameIsSuffixedOnlyWhenAnotherPatcherHoldsIt)
{
    t_jpatcher* other = new_patcher();
    object_attr_setsym(top, sym("globalpatchername"), sym("main"));
    EXPECT_STREQ(jpatcher_uniqueglobalpatchername(top, sym("main"))->name, "main");
    EXPECT_STREQ(jpatcher_uniqueglobalpatchername(other, sym("main"))->name, "main[1]");
    object_attr_setsym(other, sym("globalpatchername"), sym("main"));
    EXPECT_STREQ(object_attr_getsym(other, sym("globalpatchername"))->name, "main[1]");
    object_free(other);
}

// Hits among top's own boxes come back as box ids, and hits in a patcher below as one pair of
// patcher id and count: m1 and m2 give the inner patcher's id and 2. Matching ignores case and
// accepts part of a name unless a flag says otherwise, so "etr" finds "metro" until the equal flag
// is added.
TEST_F(TreeWalks, FindMatchesClassTextAndNamesOverTheTree)
{
    rbox* own = add(top, "metro", "Clock");
    add(top, "ordinary", "tempo");
    t_jpatcher* sub = add_sub(top, "inner");
    add(sub, "metro", "m1");
    add(sub, "metro", "m2");
    const std::string subid = jpatcher_getpatcherid(sub)->name;

    struct Case {
        const char* text;
        t_atom_long flags;
        std::vector<std::string> own;
        std::vector<std::string> subs;  // id, count
    };
    const std::vector<Case> cases = {
        {"Metro", JPATCHER_FIND_CLASS, {id_of(own)}, {subid, "2"}},
        {"Metro", JPATCHER_FIND_CLASS | JPATCHER_FIND_MATCHCASE, {}, {}},
        {"etr", JPATCHER_FIND_CLASS, {id_of(own)}, {subid, "2"}},
        {"etr", JPATCHER_FIND_CLASS | JPATCHER_FIND_EQUAL, {}, {}},
        {"clock", JPATCHER_FIND_VARNAME, {id_of(own)}, {}},
        {"clock", JPATCHER_FIND_CLASS, {}, {}},
        {"", JPATCHER_FIND_CLASS | JPATCHER_FIND_VARNAME, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.flags));
        t_atom_long nown = 0, nsubs = 0;
        atom* ownv = nullptr;
        atom* subv = nullptr;
        ASSERT_EQ(jpatcher_find(top, c.text, c.flags, &nown, &ownv, &nsubs, &subv), 0);
        std::vector<std::string> got_own, got_subs;
        for (t_atom_long i = 0; i < nown; ++i)
            got_own.push_back(atom_getsym(ownv + i)->name);
        // Ids and counts alternate in one flat array and nsubs counts atoms, so one inner patcher
        // with hits gives nsubs 2 and a single pass.
        for (t_atom_long i = 0; i < nsubs; i += 2) {
            got_subs.push_back(atom_getsym(subv + i)->name);
            got_subs.push_back(std::to_string(atom_getlong(subv + i + 1)));
        }
        EXPECT_EQ(got_own, c.own);
        EXPECT_EQ(got_subs, c.subs);
        sysmem_freeptr(ownv);
        sysmem_freeptr(subv);
    }
    // One missing result pointer fails the whole call, even with the others given.
    t_atom_long n = 0;
    atom* v = nullptr;
    EXPECT_EQ(jpatcher_find(top, "x", JPATCHER_FIND_CLASS, &n, &v, nullptr, &v), -1);
}

// The tree: top holds a (holding a1) and b, a file of its own holding b1; the box list is
// newest first.
TEST_F(TreeWalks, TraversalOrderAndFlags)
{
    t_jpatcher* a = add_sub(top, "a");
    t_jpatcher* a1 = add_sub(a, "a1");
    t_jpatcher* b = add_sub(top, "b");
    t_jpatcher* b1 = add_sub(b, "b1");
    // A nonzero path is what makes b a file of its own. The walk without files then leaves out b
    // and with it b1.
    b->path = 1;
    using Names = std::vector<std::pair<t_jpatcher*, std::string>>;
    const Names names = {
        {top, "top"}, {a, "a"}, {a1, "a1"}, {b, "b"}, {b1, "b1"}};
    struct Walk {
        const Names* names;
        std::string order;
        std::string stop_at;
    };
    auto visit = [](t_jpatcher* p, void* arg) -> t_atom_long {
        auto w = static_cast<Walk*>(arg);
        for (const auto& [q, name] : *w->names)
            if (q == p) {
                w->order += name + " ";
                // True becomes 1, which asks the walk to stop at this patcher.
                return name == w->stop_at;
            }
        return 0;
    };
    struct Case {
        t_atom_long flags;
        const char* stop_at;
        const char* order;
        const char* stopped;
    };
    // Without flags a parent comes before its children, in post-order after them. Stopping at b
    // reports b through the out pointer. With the skip flag the same answer only drops b1: the
    // walk goes on to a and a1 and reports no stop.
    const Case cases[] = {
        {0, "", "top b b1 a a1 ", ""},
        {JPATCHER_TRAVERSE_POSTORDER, "", "b1 b a1 a top ", ""},
        {JPATCHER_TRAVERSE_NOFILES, "", "top a a1 ", ""},
        {0, "b", "top b ", "b"},
        {JPATCHER_TRAVERSE_SKIPONLY, "b", "top b a a1 ", ""},
        {JPATCHER_TRAVERSE_POSTORDER, "b", "b1 b ", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " stop at " + c.stop_at);
        Walk w{&names, "", c.stop_at};
        t_jpatcher* out = nullptr;
        jpatcher_traverse_flags(top, visit, &w, &out, c.flags);
        EXPECT_EQ(w.order, c.order);
        std::string stopped;
        for (const auto& [q, name] : names)
            if (q == out)
                stopped = name;
        EXPECT_EQ(stopped, c.stopped);
    }

    // The class mark spreads from top to a and a1 but halts at b, so b1 below it stays unmarked
    // too.
    jpatcher_setclass(top);
    EXPECT_EQ(std::vector<int>({top->abstraction, a->abstraction, a1->abstraction, b->abstraction, b1->abstraction}),
              std::vector<int>({1, 1, 1, 0, 0}));
    jpatcher_clearclass(top);
    EXPECT_EQ(a1->abstraction, 0);
}

// Without the descend flag only top's own boxes are handed over. With it, each patcher comes
// before its boxes, and the contents of "s" come before the older box "x".
TEST_F(TreeWalks, IterateHandsObjectsOrBoxesAndReportsWhereItStopped)
{
    add(top, "ordinary", "x");
    t_jpatcher* sub = add_sub(top, "s");
    rbox* deep = add(sub, "metro", "deep");
    struct Seen {
        std::vector<std::string> tags;
    } seen;
    auto visit = [](void* arg, void* target) -> t_atom_long {
        auto s = static_cast<Seen*>(arg);
        // The target may be a patcher or a box behind the same untyped pointer, so this check has
        // to come before the cast to a box.
        if (ispatcher(target)) {
            s->tags.push_back("patcher");
            return 0;
        }
        s->tags.push_back(tag(static_cast<rbox*>(target)));
        return s->tags.back() == "deep";
    };
    t_jbox* out = nullptr;
    EXPECT_EQ(jpatcher_iterate(top, visit, &seen, JPATCHER_ITERATE_BOXES, &out), 0);
    EXPECT_EQ(seen.tags, std::vector<std::string>({"s", "x"}));
    EXPECT_EQ(out, nullptr);
    seen.tags.clear();
    // The callback's 1 at "deep" becomes the return value and the box is written to out; "x" is
    // never reached.
    EXPECT_EQ(jpatcher_iterate(top, visit, &seen, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_PATCHERS, &out), 1);
    EXPECT_EQ(seen.tags, std::vector<std::string>({"patcher", "s", "patcher", "deep"}));
    EXPECT_EQ(out, &deep->b);
}

}  // namespace
}  // namespace kiv::test
