// The message debugger in the editing environment: breakpoints and stepping pause a
// delivery in the application's nested loop until a command ends it.
#include <gtest/gtest.h>

#include "kiv/attr.h"
#include "kiv/kernel.h"
#include "kiv/msgstack.h"
#include "object_test_support.h"
#include "started_kernel_support.h"
#include "test_msg_stack_support.h"

namespace {

using namespace kiv::objects;
using kiv::test::DebuggerPatch;

// Sends bangs through a real outlet on an editor kernel shared by the suite, and checks what the
// debugger's commands do to a delivery. A pause is a loop nested inside the send, so the test
// cannot act after the send starts; it queues a script step beforehand, which runs during the
// pause and issues the command that ends it. The patch's application counts loop runs and quits.
// Tracing must be on for a delivery to stop, so it is enabled before each test.
class MsgDebug : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kernel_ = new kiv::test::StartedKernel(KIV_TARGET_EDITOR);
        ASSERT_EQ(kernel_->result, 0);
        attr_init();
        ASSERT_EQ(msg_stack_init(), 0);
    }
    static void TearDownTestSuite()
    {
        delete kernel_;
        kernel_ = nullptr;
    }
    void SetUp() override { msg_debug_settracing(1); }
    void TearDown() override
    {
        msg_debug_settracing(0);
        msg_debug_setautostep(0);
        // These switches are globals that outlive a test. One left set could skip, pause or abort
        // deliveries in the next.
        g_msg_debug_ignorebreaks.store(0);
        g_msg_debug_stepping.store(0);
        g_msg_debug_wantabort.store(0);
    }
    static inline kiv::test::StartedKernel* kernel_ = nullptr;
};

TEST_F(MsgDebug, BreakpointPausesUntilContinue)
{
    DebuggerPatch patch;
    patch.connection()->flags |= DLL_FLAG_BREAKPOINT;
    // This and the 99 below are values the script cannot produce here, so they would reveal a
    // script that never ran.
    t_atom_long could_step = -1;
    size_t delivered_while_paused = 99;
    // Captures locals by reference, which works because the script runs within outlet_bang, while
    // they are still alive.
    patch.script.push_back([&] {
        could_step = msg_debug_canstep();
        delivered_while_paused = patch.seen.size();
        EXPECT_EQ(msg_stack_contains_object(patch.dst), 1);
        msg_debug_continue();
    });
    ASSERT_EQ(outlet_bang(patch.src->out), 1);
    EXPECT_EQ(patch.app->runs, 1);
    EXPECT_EQ(patch.app->quits, 1);
    EXPECT_EQ(could_step, 1);
    EXPECT_EQ(delivered_while_paused, 0u) << "the delivery waits for the loop";
    EXPECT_EQ(patch.seen.size(), 1u);
    EXPECT_EQ(g_msg_debug_intraceloop.load(), 0);
    EXPECT_EQ(msg_debug_canstep(), 0);

    // Without the breakpoint flag nothing stops.
    patch.connection()->flags &= ~DLL_FLAG_BREAKPOINT;
    ASSERT_EQ(outlet_bang(patch.src->out), 1);
    EXPECT_EQ(patch.app->runs, 1);
    EXPECT_EQ(patch.seen.size(), 2u);
}

TEST_F(MsgDebug, PauseStopsAtTheNextTracedDelivery)
{
    DebuggerPatch patch;
    // With no send under way this only arms stepping; the loop is entered by the next delivery.
    msg_debug_pause();
    EXPECT_EQ(patch.app->runs, 0) << "nothing is being sent yet";
    patch.script.push_back([] { msg_debug_step(); });
    ASSERT_EQ(outlet_bang(patch.src->out), 1);
    EXPECT_EQ(patch.app->runs, 1);
    EXPECT_EQ(patch.seen.size(), 1u);
    EXPECT_EQ(g_msg_debug_stepping.load(), 0) << "stepping ends when the stack empties";
}

TEST_F(MsgDebug, AutoContinueIgnoresBreaksAndSwitchesTracingOff)
{
    DebuggerPatch patch;
    patch.connection()->flags |= DLL_FLAG_BREAKPOINT;
    // A second cord with a breakpoint from the same outlet.
    auto second = static_cast<kiv::test::receiver*>(object_alloc(object_class(patch.dst)));
    std::vector<kiv::test::bang_seen> second_seen;
    second->seen = &second_seen;
    outlet_add(patch.src->out, second);
    // connection() now answers the second receiver's cord, and next leads to the cord flagged at
    // the start, so both carry a breakpoint.
    patch.connection()->flags |= DLL_FLAG_BREAKPOINT;  // the newest connection, first in order
    patch.connection()->next->flags |= DLL_FLAG_BREAKPOINT;
    // Only one step is queued, for the first breakpoint. Both receivers must still get their bang.
    patch.script.push_back([] { msg_debug_autocontinue(); });
    ASSERT_EQ(outlet_bang(patch.src->out), 1);
    EXPECT_EQ(patch.app->runs, 1) << "the second breakpoint is ignored";
    EXPECT_EQ(second_seen.size(), 1u);
    EXPECT_EQ(patch.seen.size(), 1u);
    EXPECT_EQ(g_msg_debug_tracing.load(), 0) << "tracing switches itself off at the end";
    EXPECT_EQ(g_msg_debug_ignorebreaks.load(), 0);
    object_free(second);
}

TEST_F(MsgDebug, AbortAbandonsTheDelivery)
{
    DebuggerPatch patch;
    patch.connection()->flags |= DLL_FLAG_BREAKPOINT;
    patch.script.push_back([] { msg_debug_abort(); });
    outlet_bang(patch.src->out);
    EXPECT_EQ(patch.app->runs, 1);
    // The pause comes before the receiver is called, so an abort there means the bang never
    // arrives.
    EXPECT_TRUE(patch.seen.empty());
    EXPECT_EQ(msg_stack_current()->top, nullptr);
    EXPECT_EQ(g_msg_debug_wantabort.load(), 0) << "cleared once the stack is empty";
}

// A receiver that asks for an abort while it runs and then sends from its own outlet.
struct aborting_relay {
    // Placed first, so a pointer to the relay is also a pointer to its object header.
    object ob;
    void* out;
    long calls;
};

void relay_bang(aborting_relay* x)
{
    ++x->calls;
    // Requested while the outer send is still on the stack. The nested send below must leave the
    // request standing, or the outer walk would go on to the next receiver.
    msg_debug_abort();
    outlet_bang(x->out);
}

TEST_F(MsgDebug, AbortInsideANestedSendStopsTheOuterWalk)
{
    static kivclass* const relay_class = [] {
        kivclass* c = class_new("dbg_relay", nullptr, nullptr, sizeof(aborting_relay), nullptr, 0);
        class_addmethod(c, as_method(&relay_bang), "bang", 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    DebuggerPatch patch;
    auto relay = static_cast<aborting_relay*>(object_alloc(relay_class));
    relay->out = outlet_new(relay, nullptr);
    // The order matters: the relay has to run before the patch's own receiver, so that there is a
    // later delivery for the abort to prevent.
    outlet_add(patch.src->out, relay);  // the newest connection: delivered to first

    outlet_bang(patch.src->out);
    EXPECT_EQ(relay->calls, 1);
    EXPECT_TRUE(patch.seen.empty()) << "the receiver after the abort is not called";
    EXPECT_EQ(msg_stack_current()->top, nullptr);
    EXPECT_EQ(g_msg_debug_wantabort.load(), 0) << "cleared once the outer send has popped its entry";
    object_free(relay);
}

TEST_F(MsgDebug, CommandsOutsideTheLoopSendNoQuit)
{
    DebuggerPatch patch;
    msg_debug_step();
    msg_debug_continue();
    // The kernel is an editor and tracing is on, so only the absence of a running loop keeps these
    // commands from acting.
    msg_debug_autocontinue();
    EXPECT_EQ(patch.app->quits, 0);
    EXPECT_EQ(g_msg_debug_ignorebreaks.load(), 0) << "auto-continue acts only while stepping in the loop";
}

}  // namespace
