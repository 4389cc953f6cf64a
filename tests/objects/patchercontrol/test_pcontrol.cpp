// pcontrol: calls the subpatchers connected to its outlet, later on the main thread, and loads
// patchers by name through the loader hook.
#include <thread>

#include "objects/box_steps_support.h"
#include "objects/patchercontrol/patchercontrol_support.h"

namespace {

using namespace kiv::test;

// Drives a pcontrol box with text messages and checks that nothing happens until the main queue is
// drained. The fixture wires the box's outlet to a subpatcher's inlet, an int box and a catcher,
// so a patcher call can be told from a message sent down the cords. Load and help requests end in
// recording hooks that a test installs, and their static lists outlast the test, so they are
// cleared between uses. The order send, check for nothing, run_main_queue, check again is what
// tells a deferred call from an immediate one.
struct LoadCall {
    std::string name;
    std::string args;
    long show;
    long unique;
};

std::vector<LoadCall>& load_calls()
{
    static std::vector<LoadCall> calls;
    return calls;
}

void* record_load(symbol* name, short ac, atom* av, long show, long unique)
{
    load_calls().push_back({name->name, atoms_text(ac, av), show, unique});
    return nullptr;
}

// A pcontrol in a patcher, its outlet cords going to a subpatcher's inlet, an int box and a
// catcher that records anything sent to it.
class PControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        patcher_class_with_fakes();
        top_ = new_patcher();
        sub_ = new_patcher();
        ASSERT_TRUE(top_ && sub_);
        sub_inlet_ = inlet_new(sub_, nullptr);
        box_ = box_in(top_, "pcontrol");
        number_ = box_in(top_, "int");
        catcher_ = tagged_catcher(&log_, 0);
        ASSERT_TRUE(box_ && number_);
        // The cast gives the list a single element type, void*, which the loop needs to deduce it.
        for (void* to : {sub_inlet_, number_, static_cast<void*>(catcher_)})
            outlet_add(outlet_nth(box_, 0), to);
        // Discards what the setup itself recorded, so a test compares only its own calls and
        // errors.
        patcher_calls().take();
        console().take();
    }
    void TearDown() override
    {
        // With the hooks removed, the next test starts without any, which
        // WithoutTheServicesItSaysSo relies on.
        pcontrol_sethooks(nullptr);
        load_calls().clear();
        object_free(box_);
        object_free(number_);
        object_free(catcher_);
        object_free(sub_);
        object_free(top_);
        run_main_queue();
    }
    object* top_ = nullptr;
    object* sub_ = nullptr;
    void* sub_inlet_ = nullptr;
    void* box_ = nullptr;
    void* number_ = nullptr;
    TaggedCatcher* catcher_ = nullptr;
    std::vector<std::string> log_;
};

TEST_F(PControl, OnlyConnectedPatchersAreCalledAndOnlyOnTheMainThread)
{
    // The second argument of "enable" becomes the second argument of "setrock" and counts as 0
    // when left out.
    const std::pair<const char*, std::vector<std::string>> rows[] = {
        {"open", {"dblclick"}},
        {"close", {"wclose"}},
        {"enable 0", {"setrock 0 0"}},
        {"enable 0 1", {"setrock 0 1"}},
        {"enable 1", {"setrock 1 0"}},
    };
    for (const auto& [message, calls] : rows) {
        send(box_, message);
        EXPECT_TRUE(patcher_calls().take().empty()) << message << ": ran before the main queue";
        run_main_queue();
        EXPECT_EQ(patcher_calls().take(), calls) << message;
        // The init capture copies message because C++17 lambdas cannot capture a structured
        // binding by name. Joining first ensures the send has finished before the queue is
        // drained.
        std::thread([&, m = message] { send(box_, m); }).join();
        run_main_queue();
        EXPECT_EQ(patcher_calls().take(), calls) << message << " from another thread";
    }
    // Nothing travelled the cords as a message.
    EXPECT_TRUE(log_.empty());
}

TEST_F(PControl, LoadNeedsANameFirstAndPassesShowAndUnique)
{
    const t_pcontrol_hooks hooks{&record_load, nullptr};
    pcontrol_sethooks(&hooks);
    struct Row {
        const char* message;
        bool loads;
        const char* args;
        long show;
        long unique;
    };
    // The first atom must be a symbol: "load 5 synth" loads nothing although a name follows.
    // "load" shows the patcher, "loadunique" also asks for a unique one, and "shroud" passes show
    // as 0.
    const Row rows[] = {
        {"load synth 1 two", true, " 1 two", 1, 0},
        {"loadunique synth", true, "", 1, 1},
        {"shroud synth 3", true, " 3", 0, 0},
        {"load 5 synth", false, "", 0, 0},
        {"load", false, "", 0, 0},
    };
    for (const Row& r : rows) {
        load_calls().clear();
        send(box_, r.message);
        EXPECT_TRUE(load_calls().empty()) << r.message << ": ran before the main queue";
        run_main_queue();
        ASSERT_EQ(load_calls().size(), r.loads ? 1U : 0U) << r.message;
        if (!r.loads)
            continue;
        EXPECT_EQ(load_calls()[0].name, "synth") << r.message;
        EXPECT_EQ(load_calls()[0].args, r.args) << r.message;
        EXPECT_EQ(load_calls()[0].show, r.show) << r.message;
        EXPECT_EQ(load_calls()[0].unique, r.unique) << r.message;
    }
}

std::vector<std::string>& help_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

void record_help(const char* name)
{
    help_calls().push_back(name);
}

TEST_F(PControl, HelpOpensThroughTheHook)
{
    // TearDown clears only the load list, so this one is emptied here.
    help_calls().clear();
    const t_pcontrol_hooks hooks{nullptr, &record_help};
    pcontrol_sethooks(&hooks);
    send(box_, "help metro");
    EXPECT_TRUE(help_calls().empty());
    run_main_queue();
    EXPECT_EQ(help_calls(), (std::vector<std::string>{"metro"}));
}

TEST_F(PControl, WithoutTheServicesItSaysSo)
{
    const std::pair<const char*, const char*> rows[] = {
        {"load synth", "load: loading patchers by name is not available"},
        {"shroud synth", "shroud: loading patchers by name is not available"},
        {"help metro", "help: no help is available for metro"},
    };
    for (const auto& [message, error] : rows) {
        send(box_, message);
        run_main_queue();
        EXPECT_EQ(console().first_error(), error) << message;
    }
}

TEST_F(PControl, FreedBoxLeavesNoQueuedCall)
{
    send(box_, "open");
    object_free(box_);
    // TearDown frees box_, so a new box replaces the freed pointer, which would otherwise be freed
    // twice.
    box_ = make_box("pcontrol", "");
    run_main_queue();
    EXPECT_TRUE(patcher_calls().take().empty());
}

}  // namespace
