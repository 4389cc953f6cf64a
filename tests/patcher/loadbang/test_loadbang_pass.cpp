// The loadbang pass: its phases, its order across nested patchers, its notifications, the
// once-per-queue-run rule and closebang.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/eventcontext.h"
#include "kiv/jtree.h"
#include "kiv/qelem.h"
#include "patcher/support/recorder_boxes.h"

namespace kiv::test {
namespace {

// Records the patcher's notifications.
struct listener {
    // The object header must stay the first member, because a listener is handed around as a plain
    // object pointer.
    object ob;
};

// The list is static and outlives each test, so SetUp has to empty it.
std::vector<std::string>& notes()
{
    static std::vector<std::string> n;
    return n;
}

t_kiv_err listener_notify(listener*, symbol*, symbol* msg, void*, void*)
{
    notes().push_back(msg->name);
    return 0;
}

listener* new_listener()
{
    // The class is built and registered on the first call only; later calls allocate from the same
    // class.
    static kivclass* c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("lb_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
        class_addmethod(k, as_method(&listener_notify), "notify", atomtype_cant, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return static_cast<listener*>(object_alloc(c));
}

class LoadbangPass : public TopPatcherTest {
protected:
    void SetUp() override
    {
        TopPatcherTest::SetUp();
        notes().clear();
    }
    void TearDown() override
    {
        // Hooks are global and would carry over into the next test. They are removed before the
        // base class tears down, so no hook of this test runs during that step.
        loadbang_sethooks(nullptr);
        TopPatcherTest::TearDown();
    }
};

TEST_F(LoadbangPass, PhasesRunInnerPatchersFirstAndSkipSubpatcherBoxes)
{
    add(top, "loadbang", "lb");
    add(top, "ordinary", "o");
    add(top, "preset", "pr");
    t_jpatcher* sub = add_sub(top, "holder");
    add(sub, "loadbang", "inner-lb");
    add(sub, "patcherargs", "inner-args");
    add(sub, "preset", "inner-pr");
    add(sub, "ordinary", "inner-o");
    add(top, "loadmess", "lm");

    loadbang_patcher(top);

    // The phase decides before the list order does. In top, lm is the newest box, yet it follows
    // pr and o; in sub, inner-pr comes before the newer inner-o. All of sub's boxes finish before
    // pr, the first one in top.
    std::vector<std::string> loadbangs;
    for (const auto& line : heard())
        if (line.find(" loadbang") != std::string::npos)
            loadbangs.push_back(line);
    // Within a phase, boxes go in list order (newest first); the holder box gets no loadbang.
    EXPECT_EQ(loadbangs, std::vector<std::string>({"inner-pr loadbang", "inner-o loadbang", "inner-args loadbang",
                                                   "inner-lb loadbang", "pr loadbang", "o loadbang",
                                                   "lm loadbang", "lb loadbang"}));
}

TEST_F(LoadbangPass, NotificationsBracketThePhasesAndSnapshotRestoreEndsThePass)
{
    add(top, "ordinary", "o");
    listener* l = new_listener();
    // Attaching after the box was added keeps notifications about the adding out of the list.
    object_attach_byptr(l, top);
    loadbang_patcher(top);
    EXPECT_EQ(notes(), std::vector<std::string>({"loadbang_parameter", "loadbang_start", "loadbang_pattr",
                                                 "loadbang_internal", "loadbang_loadbang", "loadbang_end",
                                                 "aftersnapshotrestore"}));
    EXPECT_EQ(heard(), std::vector<std::string>({"o loadbang", "o aftersnapshotrestore"}));

    // A restored initial snapshot takes the after-restore step over.
    t_jpatcher* other = new_patcher();
    add(other, "ordinary", "p");
    // The braces set every other hook to null, so only the one assigned below has an effect.
    t_loadbang_hooks hooks{};
    hooks.snapshot_initial_restore = [](t_jpatcher*) -> t_atom_long { return 1; };
    loadbang_sethooks(&hooks);
    heard().clear();
    loadbang_patcher(other);
    // The hook's 1 reports a restored snapshot, so "aftersnapshotrestore" is absent here, unlike
    // in the pass over top.
    EXPECT_EQ(heard(), std::vector<std::string>({"p loadbang"}));
    // top lives on until TearDown, so the link to the listener has to be cut before the listener
    // is freed.
    object_detach_byptr(l, top);
    object_free(l);
    object_free(other);
}

// Has the argument list that defer calls with, and turns the deferred call into a plain "loadbang"
// message.
void send_loadbang(t_jpatcher* p, symbol*, short, atom*)
{
    object_method(p, sym("loadbang"));
}

TEST_F(LoadbangPass, OnePassPerRunOfTheDeferredQueue)
{
    add(top, "ordinary", "o");
    // Both calls wait in the queue and run in the same sched_dequeue, so the second must not start
    // another pass.
    auto deferred = [this] {
        defer(top, kiv::objects::as_method(&send_loadbang), nullptr, 0, nullptr);
        defer(top, kiv::objects::as_method(&send_loadbang), nullptr, 0, nullptr);
        sched_dequeue();
    };
    deferred();
    EXPECT_EQ(heard(), std::vector<std::string>({"o loadbang", "o aftersnapshotrestore"}));
    deferred();
    // The record was not cleared: two lines from the first run and two from the second make 4. The
    // limit therefore holds for one run, not for the patcher's whole life.
    EXPECT_EQ(heard().size(), 4u);
}

// A parameter hub stand-in: answers "has_gathered" as told and records "quicksetup".
struct hub {
    object ob;
    t_atom_long gathered;
};

void* hub_has_gathered(hub* x)
{
    // The method returns a pointer, so the number travels inside one and is not an address.
    return reinterpret_cast<void*>(x->gathered);
}

void hub_quicksetup(hub*)
{
    // Writing to the same record as the hook lets the cases check that the hub is asked before it
    // is set up.
    heard().push_back("hub quicksetup");
}

hub* new_hub()
{
    static kivclass* c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("test_hub", nullptr, nullptr, sizeof(hub), nullptr, 0);
        class_addmethod(k, as_method(&hub_has_gathered), "has_gathered", atomtype_cant, 0);
        class_addmethod(k, as_method(&hub_quicksetup), "quicksetup", atomtype_cant, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return static_cast<hub*>(object_alloc(c));
}

// The hook is a lambda without captures, so it can reach the hub only through a variable at this
// level.
hub* s_hub = nullptr;

TEST_F(LoadbangPass, ParameterStepSetsUpAnUngatheredHubOnlyDuringATopLevelLoad)
{
    t_jpatcher* sub = add_sub(top, "holder");
    s_hub = new_hub();
    t_loadbang_hooks hooks{};
    hooks.parameter_hub = [](t_jpatcher* p, t_atom_long create) -> object* {
        heard().push_back(std::string("hub asked ") + std::to_string(create));
        return reinterpret_cast<object*>(s_hub);
    };
    loadbang_sethooks(&hooks);
    struct Case {
        void* loading;
        t_atom_long gathered;
        std::vector<std::string> expect;
    };
    // The hub is asked only while top, the root of sub's tree, is loading, and set up only if it
    // has not gathered yet. The 0 in "hub asked 0" is the create argument the hook was given.
    const Case cases[] = {
        {nullptr, 0, {}},
        {top, 0, {"hub asked 0", "hub quicksetup"}},
        {top, 1, {"hub asked 0"}},
        {sub, 0, {}},  // a load of another tree
    };
    for (const Case& c : cases) {
        heard().clear();
        s_hub->gathered = c.gathered;
        // Begin and end must stay paired under the same condition. The checks between them are
        // EXPECTs, which do not return, so a failure cannot leave the context open for the next
        // case.
        if (c.loading)
            eventcontext_begin(EVENTCONTEXT_KIND_LOADING, EVENTCONTEXT_VARIANT_CONSTRUCTION, 0, c.loading);
        EXPECT_EQ(jpatcher_in_toplevel_load(sub), c.loading == top);
        jpatcher_loadbang_parameter(sub);
        if (c.loading)
            eventcontext_end();
        EXPECT_EQ(heard(), c.expect);
    }
    // The hook hands out this pointer until TearDown removes it, so no parameter step may run
    // after this line.
    object_free(s_hub);
}

TEST_F(LoadbangPass, ClosebangReachesOnlyThePatchersOwnBoxes)
{
    add(top, "ordinary", "o");
    t_jpatcher* sub = add_sub(top, "holder");
    add(sub, "ordinary", "inner");
    object_method(top, sym("closebang"));
    // Unlike in the loadbang pass, the holder box itself hears the message, while the box inside
    // its subpatcher does not.
    EXPECT_EQ(heard(), std::vector<std::string>({"holder closebang", "o closebang"}));
}

TEST_F(LoadbangPass, SavebangReachesSubpatchersBeforeTheirHolders)
{
    add(top, "ordinary", "o");
    t_jpatcher* sub = add_sub(top, "holder");
    add(sub, "ordinary", "inner");
    // Postorder visits sub before top, which puts inner first. Within top the newer holder still
    // comes before o.
    jpatcher_traverse_flags(top, jpatcher_savebang_traversefn, nullptr, nullptr, JPATCHER_TRAVERSE_POSTORDER);
    EXPECT_EQ(heard(), std::vector<std::string>({"inner savebang", "holder savebang", "o savebang"}));
}

}  // namespace
}  // namespace kiv::test
