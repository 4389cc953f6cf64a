// Boxes by position and connection, and the answers that climb the tree (DSP chain,
// enclosing class, lockdown, display name).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/core.h"
#include "kiv/jpatchline.h"
#include "kiv/jtree.h"
#include "kiv/sysmem.h"
#include "patcher/support/recorder_boxes.h"

namespace kiv::test {
namespace {

// Builds small patcher trees under one top patcher and checks what the tree queries answer about
// them. Boxes are placed and corded first, then a query fills an atom array, which is turned into
// box names and released in one go. The queries on inner patchers work the other way, looking
// upward through the enclosing patchers or, for lockdown, changing the whole tree below. The
// recording chain shares one log across calls, so a test clears it before the steps it measures.
class TreeQueries : public TopPatcherTest {
protected:
    rbox* at(const char* cls, const char* name, double x, double y)
    {
        rbox* b = add(top, cls, name);
        auto r = numbers({x, y, 40, 20});
        object_attr_setvalueof(b, sym("patching_rect"), 4, r.data());
        return b;
    }

    // The atoms are read by position: the patcher, the source box and its index, then the
    // destination box and its index. A failed assertion here leaves only this helper, and the
    // calling test goes on.
    void cord(rbox* from, rbox* to)
    {
        atom av[5];
        atom_setobj(av, top);
        atom_setobj(av + 1, from);
        atom_setlong(av + 2, 0);
        atom_setobj(av + 3, to);
        atom_setlong(av + 4, 0);
        ASSERT_NE(object_new_typed(sym("nobox"), sym("jpatchline"), 5, av), nullptr);
    }

    // Takes over the array: it is freed here once the names are copied out, so a caller must not
    // read or free it after the call.
    static std::vector<std::string> tags(t_atom_long n, atom* av)
    {
        std::vector<std::string> out;
        for (t_atom_long i = 0; i < n; ++i)
            out.push_back(tag(static_cast<rbox*>(atom_getobj(av + i))));
        sysmem_freeptr(av);
        return out;
    }

};

TEST_F(TreeQueries, NeighborsAreTheNearestByTopAndCentre)
{
    rbox* from = at("ordinary", "from", 100, 100);  // bottom centre 120, 120
    at("ordinary", "near", 110, 130);               // 10 + 0
    at("ordinary", "mid", 100, 160);                // 40 + 0
    at("metro", "excluded", 100, 121);              // 1 + 0, class excluded
    at("ordinary", "far", 300, 120);                // 0 + 200
    symbol* exclude[] = {sym("metro"), sym("")};
    struct Case {
        t_atom_long n;
        std::vector<std::string> expect;
    };
    // The list is newest first: far and mid are kept first, then near replaces far in place.
    const Case cases[] = {{1, {"near"}}, {2, {"near", "mid"}}, {0, {}}};
    // Count and array start empty for each case, since the previous array has already been freed
    // by tags(). Asking for 0 neighbors still succeeds and yields no names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        t_atom_long count = 0;
        atom* av = nullptr;
        ASSERT_EQ(jpatcher_getneighbors(top, &from->b, 0, c.n, exclude, &count, &av), 0);
        EXPECT_EQ(tags(count, av), c.expect);
    }
}

// Starting from b, the cords lead to c, then to a, and from a back to b, where the walk must end.
// The box "up" feeds b but is not reached from it, and "alone" has no cord. The starting box is
// part of the answer.
TEST_F(TreeQueries, ConnectedFollowsCordsDownstreamOnly)
{
    rbox* a = at("ordinary", "a", 0, 0);
    rbox* b = at("ordinary", "b", 0, 50);
    rbox* c = at("ordinary", "c", 0, 100);
    rbox* up = at("ordinary", "up", 50, 0);
    at("ordinary", "alone", 100, 0);
    cord(a, b);
    cord(b, c);
    cord(c, a);  // a loop ends where it began
    cord(up, b);
    atom given;
    atom_setsym(&given, b->b.b_id);
    t_atom_long count = 0;
    atom* av = nullptr;
    ASSERT_EQ(jpatcher_findconnected(top, 1, &given, &count, &av), 0);
    // List order: newest first.
    EXPECT_EQ(tags(count, av), std::vector<std::string>({"c", "b", "a"}));
}

// A chain stand-in recording what it is told.
struct chain {
    object ob;
};

// A function-local static lets the plain functions that act as methods reach the log without a
// pointer to the test. It outlives a single test, hence the clear() before use.
std::vector<std::string>& told()
{
    static std::vector<std::string> t;
    return t;
}

void chain_ref(chain*, t_jpatcher*)
{
    told().push_back("ref");
}

void chain_deref(chain*, t_jpatcher*)
{
    told().push_back("deref");
}

chain* new_chain()
{
    static kivclass* c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("test_chain", nullptr, nullptr, sizeof(chain), nullptr, 0);
        class_addmethod(k, as_method(&chain_ref), "refpatcher", atomtype_cant, 0);
        class_addmethod(k, as_method(&chain_deref), "derefpatcher", atomtype_cant, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return static_cast<chain*>(object_alloc(c));
}

// The chain is set on top only, yet deep, two levels down, has to find it.
TEST_F(TreeQueries, InnerPatchersAnswerWithTheChainAndClassAboveThem)
{
    t_jpatcher* sub = add_sub(top, "outer");
    t_jpatcher* deep = add_sub(sub, "inner");
    chain* c = new_chain();
    told().clear();
    jpatcher_setdspchain(top, reinterpret_cast<object*>(c));
    object* found = nullptr;
    jpatcher_getdspchain(deep, &found);
    EXPECT_EQ(found, reinterpret_cast<object*>(c));
    // Replacing the chain sends it "derefpatcher", so it has to be still alive here and is freed
    // only afterwards.
    jpatcher_setdspchain(top, nullptr);
    EXPECT_EQ(told(), std::vector<std::string>({"ref", "deref"}));
    object_free(c);

    // The third call asks about top, which has no enclosing box, so the answer is 0 for the same
    // class that matches from deep.
    EXPECT_EQ(jpatcher_containedwithin(deep, sym("holder"), 1), 1);
    EXPECT_EQ(jpatcher_containedwithin(deep, sym("metro"), 0), 0);
    EXPECT_EQ(jpatcher_containedwithin(top, sym("holder"), 0), 0);

    jpatcher_lockdown(top);
    EXPECT_EQ(std::vector<int>({top->noedit, sub->noedit, deep->noedit}), std::vector<int>({1, 1, 1}));
    EXPECT_NE(top->locked, 0);  // the editor's target locks too
}

// The tests add one source at a time: no name gives "patcher", a title replaces that, and a file
// name wins over the title that is still set.
TEST_F(TreeQueries, MenuNameIsTheFileNameWithoutItsSuffixElseTheTitle)
{
    symbol* name = nullptr;
    jpatcher_getmenuclassname(top, &name);
    EXPECT_STREQ(name->name, "patcher");
    top->title = sym("Mixer");
    jpatcher_getmenuclassname(top, &name);
    EXPECT_STREQ(name->name, "Mixer");
    top->filename = sym("synth.kivpat");
    jpatcher_getmenuclassname(top, &name);
    EXPECT_STREQ(name->name, "synth");
}

// The patcher's answers through a pointer, some under selectors other classes answer by return,
// are refused to a call that leaves the pointer out (reported, nothing written, null answer).
TEST_F(TreeQueries, AnswersThroughAPointerAreRefusedWithoutIt)
{
    struct Case {
        const char* selector;
        long word;
    };
    // A word is an argument's position after the object. For "iterate" these are callback, its
    // argument, flags and the out pointer, so 4; for "find" the last of the four result pointers
    // is word 6.
    const Case cases[] = {{"getname", 1}, {"getparent", 1}, {"getlocked", 1}, {"getmenuclassname", 1},
                          {"extension", 1}, {"iterate", 4}, {"find", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        // Cleared for each selector, so that a line posted for an earlier one cannot satisfy the
        // check.
        console.lines.clear();
        EXPECT_EQ(object_method(top, sym(c.selector)), nullptr);
        EXPECT_TRUE(console.posted(std::string("method ") + c.selector + " answers through the pointer of word " +
                                   std::to_string(c.word) + ", called with 0 words"));
    }
    symbol* name = nullptr;
    object_method(top, sym("getname"), &name);
    EXPECT_NE(name, nullptr);
}

}  // namespace
}  // namespace kiv::test
