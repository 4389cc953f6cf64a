// Loadbang passes over a tree that its own boxes edit: a box that frees another box, a
// subpatcher or the patcher holding it while it hears "loadbang".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kiv/jtree.h"
#include "patcher/support/recorder_boxes.h"

namespace kiv::test {
namespace {

rbox* s_victim = nullptr;

void free_victim(rbox*)
{
    if (s_victim)
        object_free(s_victim);
    s_victim = nullptr;
}

bool heard_line(const std::string& line)
{
    return std::find(heard().begin(), heard().end(), line) != heard().end();
}

class LoadbangEdits : public TopPatcherTest {
protected:
    void TearDown() override
    {
        s_victim = nullptr;
        TopPatcherTest::TearDown();
    }

    // A subpatcher box named name in p holding one ordinary box named inner; the holder box.
    rbox* holder(t_jpatcher* p, const char* name, const char* inner)
    {
        t_jpatcher* sub = new_patcher();
        rbox* h = add(p, "holder", name, sub);
        add(sub, "ordinary", inner);
        return h;
    }
};

// Boxes and subpatchers freed by a box during the pass leave the walk without hiding the
// boxes and subpatchers that come after them.
TEST_F(LoadbangEdits, FreeingAnEarlierBoxSkipsNothingThatFollows)
{
    // Box list, newest first: z, y, x. The walk reaches z before y.
    add(top, "ordinary", "x");
    rbox* y = add(top, "ordinary", "y");
    s_victim = add(top, "ordinary", "z");
    y->on_loadbang = free_victim;
    loadbang_patcher(top);
    EXPECT_TRUE(heard_line("x loadbang"));

    // Subpatchers, newest first: c, a, b. The inner box of a frees b's holder, walked before it.
    heard().clear();
    t_jpatcher* other = new_patcher();
    holder(other, "c", "in-c");
    rbox* a = holder(other, "a", "in-a");
    s_victim = holder(other, "b", "in-b");
    auto inner_a = static_cast<rbox*>(static_cast<void*>(jpatcher_getnthobject(a->sub, 0)));
    inner_a->on_loadbang = free_victim;
    loadbang_patcher(other);
    EXPECT_TRUE(heard_line("in-c loadbang"));
    object_free(other);
}

// A box that frees the box holding its own patcher, or one further out, ends the pass of the
// freed patchers; the rest of the tree still hears "loadbang".
TEST_F(LoadbangEdits, FreeingTheHolderOfTheWalkedPatcherEndsOnlyItsPass)
{
    for (int levels : {1, 2}) {
        SCOPED_TRACE(levels);
        heard().clear();
        t_jpatcher* tree = new_patcher();
        add(tree, "ordinary", "outer");
        rbox* h = holder(tree, "mid", "in-mid");
        rbox* deepest = h;
        if (levels == 2)
            deepest = holder(h->sub, "deep", "in-deep");
        auto inner = static_cast<rbox*>(static_cast<void*>(jpatcher_getnthobject(deepest->sub, 0)));
        add(deepest->sub, "ordinary", "after");  // newest: hears "loadbang" before inner
        inner->on_loadbang = free_victim;
        s_victim = h;
        loadbang_patcher(tree);
        EXPECT_TRUE(heard_line("outer loadbang"));
        EXPECT_FALSE(heard_line(levels == 2 ? "in-mid loadbang" : "in-mid aftersnapshotrestore"));
        object_free(tree);
    }
}

}  // namespace
}  // namespace kiv::test
