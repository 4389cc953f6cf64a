// The loadbang queue, suspension and the Command-and-Shift inhibit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/jpatcher_hooks.h"
#include "patcher/support/recorder_boxes.h"

namespace kiv::test {
namespace {

class LoadbangQueue : public RecorderTest {
protected:
    void TearDown() override
    {
        // Hooks and the option are global, so both are reset before the patchers are freed and the
        // next test starts.
        loadbang_sethooks(nullptr);
        noloadbangdisable_set(0);
        for (t_jpatcher* p : made)
            object_free(p);
    }

    // A top patcher holding one ordinary box tagged name.
    t_jpatcher* patcher(const char* name)
    {
        t_jpatcher* p = new_patcher();
        add(p, "ordinary", name);
        made.push_back(p);
        return p;
    }

    std::vector<std::string> loadbangs() const
    {
        // Everything but the after-restore lines is kept, so a line such as "lb silent" also shows
        // up in the result.
        std::vector<std::string> out;
        for (const auto& line : heard())
            if (line.find("aftersnapshotrestore") == std::string::npos)
                out.push_back(line);
        return out;
    }

    // Top patchers the fixture frees. One that a test frees itself must stay out of this list, or
    // it would be freed twice; a subpatcher is left to its holder box.
    std::vector<t_jpatcher*> made;
};

TEST_F(LoadbangQueue, ResumingToZeroRunsTheQueueNewestFirst)
{
    // This patcher is dropped and not run: no "before loadbang" appears in the result below.
    loadbang_queueobject(patcher("before"));
    EXPECT_EQ(loadbang_suspend(), 1);  // the first suspension empties the queue
    loadbang_queueobject(patcher("first"));
    loadbang_queueobject(patcher("second"));
    EXPECT_EQ(loadbang_suspend(), 2);
    // Suspensions are counted, so one resume after two suspends only lowers the count from 2 to 1.
    // The queue runs on the step to 0.
    EXPECT_EQ(loadbang_resume(), 1);
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(loadbang_resume(), 0);
    EXPECT_EQ(loadbangs(), std::vector<std::string>({"second loadbang", "first loadbang"}));
    EXPECT_EQ(loadbang_resume(), 0);  // unbalanced: stays at 0
}

TEST_F(LoadbangQueue, QueueingAgainMovesAPatcherToTheFrontOnce)
{
    t_jpatcher* a = patcher("a");
    loadbang_queueobject(a);
    loadbang_queueobject(patcher("b"));
    // The queue was b, a; queueing a again makes it a, b. Each is heard once, so the old entry was
    // moved and not doubled.
    loadbang_queueobject(a);
    loadbang_dequeue();  // would not end if the list closed into a loop
    EXPECT_EQ(loadbangs(), std::vector<std::string>({"a loadbang", "b loadbang"}));
}

TEST_F(LoadbangQueue, ClearingFromInsideAPassLeavesTheQueue)
{
    t_jpatcher* first = patcher("first");
    t_jpatcher* second = new_patcher();
    made.push_back(second);
    add(second, "ordinary", "clearer")->on_loadbang = [](rbox*) { loadbang_clearqueue(); };
    loadbang_queueobject(first);
    // Queued last, this patcher runs first, so its box clears the queue while "first" is still
    // waiting. "first" is heard all the same.
    loadbang_queueobject(second);
    loadbang_dequeue();
    EXPECT_EQ(loadbangs(), std::vector<std::string>({"clearer loadbang", "first loadbang"}));
}

TEST_F(LoadbangQueue, QueuedSubpatcherGetsOnePassWithItsParent)
{
    t_jpatcher* parent = patcher("parent");
    t_jpatcher* sub = add_sub(parent, "holder");
    add(sub, "ordinary", "inner");
    loadbang_queueobject(sub);
    // The parent is now at the front, and its pass covers sub as well. The entry sub had of its
    // own must not give it a second pass.
    loadbang_queueobject(parent);
    loadbang_dequeue();
    EXPECT_EQ(loadbangs(), std::vector<std::string>({"inner loadbang", "parent loadbang"}));
    heard().clear();
    // An empty second run shows that sub's entry is gone too, and was not just passed over.
    loadbang_dequeue();
    EXPECT_TRUE(heard().empty());
}

TEST_F(LoadbangQueue, FreedPatcherLeavesTheQueue)
{
    ASSERT_NE(jpatcher_hooks()->loadbang_deleteobject, nullptr);
    t_jpatcher* gone = new_patcher();
    add(gone, "ordinary", "gone");
    loadbang_queueobject(patcher("kept"));
    // Placed between "kept" and "last", so taking it out has to join the entries on both sides.
    loadbang_queueobject(gone);
    loadbang_queueobject(patcher("last"));
    object_free(gone);
    // Removing a patcher that is not in the queue must leave the other entries as they are.
    loadbang_deleteobject(patcher("never queued"));
    loadbang_dequeue();
    EXPECT_EQ(loadbangs(), std::vector<std::string>({"last loadbang", "kept loadbang"}));
}

struct Shown {
    std::string text;
    std::string key;
};

// The hooks are lambdas without captures, so what they report has to be kept in static storage,
// like held below.
Shown& shown()
{
    static Shown s;
    return s;
}

TEST_F(LoadbangQueue, CommandShiftSilencesLoadbangBoxesUnlessTheOptionIsSet)
{
    struct Case {
        bool keys;
        char option;
        const char* expect;
        bool bar;
    };
    // Only held keys with the option at 0 silence the box and show the message; setting the option
    // to 1 makes the same keys harmless.
    const Case cases[] = {
        {false, 0, "lb loadbang", false},
        {true, 0, "lb silent", true},
        {true, 1, "lb loadbang", false},
    };
    static bool held = false;
    t_loadbang_hooks hooks{};
    hooks.cmdshift_down = []() -> t_atom_long { return held; };
    hooks.error_obtrusive = [](t_jpatcher*, const char* text, symbol* key) { shown() = {text, key->name}; };
    loadbang_sethooks(&hooks);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keys) + " option " + std::to_string(c.option));
        held = c.keys;
        noloadbangdisable_set(c.option);
        // Without this reset, the third case would still see the message from the second.
        shown() = {};
        heard().clear();
        t_jpatcher* p = new_patcher();
        made.push_back(p);
        rbox* lb = add(p, "loadbang", "lb");
        loadbang_patcher(p);
        EXPECT_EQ(loadbangs(), std::vector<std::string>({c.expect}));
        EXPECT_EQ(shown().text, c.bar ? "loadbang inhibited (due to cmd and shift keys down)" : "");
        EXPECT_EQ(shown().key, c.bar ? "loadbang_disable_noshow" : "");
        // The inhibit lasts for one pass only, so the flag is 0 again even after the silenced
        // case.
        EXPECT_EQ(loadbang_disabled(), 0);
        heard().clear();
        // held keeps its value here, so in the second case the keys still count as down. A direct
        // bang or double click gets through regardless, and both are recorded as "lb bang".
        object_method(lb, sym("bang"));
        object_method(lb, sym("dblclick"));
        EXPECT_EQ(heard(), std::vector<std::string>({"lb bang", "lb bang"}));
    }
}

}  // namespace
}  // namespace kiv::test
