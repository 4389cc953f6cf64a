// The message debugger's stack, driven directly and through real outlets, outside the
// editing environment (execution never pauses).
#include <gtest/gtest.h>

#include <thread>

#include "kiv/attr.h"
#include "kiv/kernel.h"
#include "kiv/msgstack.h"
#include "object_test_support.h"
#include "support/atoms.h"
#include "test_msg_stack_support.h"

namespace {

using kiv::objects::g_msg_debug_stepping;
using kiv::test::DebuggerPatch;

// Exercises the record of sends in progress, first by pushing and popping nodes by hand, then by
// sending bangs through a patch whose receiver notes what the stack holds while it runs. A node
// gains its source and destination in separate steps after the push, and popping it ends the
// chain. The stack belongs to the thread and persists between tests, so it is emptied after each
// one, once tracing is off.
class MsgStack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        systhread_setmainthread();
        obex_init();
        attr_init();
        ASSERT_EQ(msg_stack_init(), 0);
        // The repeated call checks that initialising twice also reports success.
        ASSERT_EQ(msg_stack_init(), 0);
    }
    void TearDown() override
    {
        kiv::objects::msg_debug_settracing(0);
        msg_stack_obliterate(msg_stack_current());
    }
};

TEST_F(MsgStack, OneStackPerThreadPublishedAndRegistered)
{
    t_msg_stack* mine = msg_stack_current();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(msg_stack_current(), mine);
    EXPECT_EQ(object_classname(mine), gensym("msg_stack"));
    // The symbol's binding holds a bare function pointer, which lets code find the function by
    // name. The cast must match its real signature.
    auto published = reinterpret_cast<t_msg_stack* (*)(void)>(gensym("__MSG_STACK_CURRENT__")->binding);
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published(), mine);
    t_msg_stack* theirs = nullptr;
    // Joined at once, so theirs is written before it is read. Only its address is compared, since
    // the thread that owned the stack has ended.
    std::thread([&] { theirs = msg_stack_current(); }).join();
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
}

TEST_F(MsgStack, PushKeepsAtMost256ArgumentsAndWalksByNode)
{
    t_msg_stack* stack = msg_stack_current();
    atom args[300];
    // Each argument equals its index, which shows which ones were kept: 255 in the last slot means
    // the first 256, while keeping the last 256 would put 299 there.
    for (int i = 0; i < 300; ++i)
        atom_setlong(&args[i], i);
    t_msg_stack_node* first = msg_stack_push(stack, nullptr, gensym("list"), 300, args);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->count, 256);
    EXPECT_EQ(atom_getlong(&first->arguments[255]), 255);

    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(first, gensym("arguments"), &ac, &av), 0);
    EXPECT_EQ(ac, 256);
    // The attribute's values arrive in a block that the caller has to free.
    sysmem_freeptr(av);
    EXPECT_EQ(object_attr_getsym(first, gensym("messagesym")), gensym("list"));
    // The node was pushed without a source, so there is no class to name.
    EXPECT_EQ(object_attr_getsym(first, gensym("classsym")), gensym("<none>"));

    atom one = kiv::test::L(7);
    t_msg_stack_node* second = msg_stack_push(stack, nullptr, gensym("int"), 1, &one);
    EXPECT_EQ(object_method(stack, gensym("getstackbase")), first);
    EXPECT_EQ(object_method(stack, gensym("getstacktop")), second);
    // The count comes back in the pointer-sized return value, hence the cast. It is asked of a
    // node but covers the whole stack.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(first, gensym("getsize"))), 2);
    EXPECT_EQ(object_method(first, gensym("getindex"), reinterpret_cast<void*>(1)), second);
    // Indices start at 0 for the base, so with two nodes 1 is the last valid one and 2 answers
    // null.
    EXPECT_EQ(object_method(first, gensym("getindex"), reinterpret_cast<void*>(2)), nullptr);

    message_debug_pop_outlet(stack, nullptr);
    EXPECT_EQ(stack->top, first);
    msg_stack_obliterate(stack);
    EXPECT_EQ(stack->top, nullptr);
    EXPECT_EQ(stack->base, nullptr);
}

TEST_F(MsgStack, ContainsSenderAndReceiversOnlyDuringTheChain)
{
    DebuggerPatch patch;
    t_msg_stack* stack = msg_stack_current();
    t_msg_stack_node* node = msg_stack_push(stack, nullptr, gensym("bang"), 0, nullptr);
    msg_stack_node_setsource(node, &patch.src->ob, 0);
    EXPECT_EQ(msg_stack_contains_object(patch.src), 1);
    EXPECT_EQ(msg_stack_contains_object(patch.dst), 0);
    // Until this step the node knows only its sender, so the receiver is not yet found on the
    // stack.
    message_debug_outlet_target(stack, nullptr, patch.connection());
    EXPECT_EQ(node->destination, &patch.dst->ob) << "an inlet stands for its owner";
    EXPECT_EQ(msg_stack_contains_object(patch.dst), 1);
    message_debug_pop_outlet(stack, nullptr);
    EXPECT_EQ(msg_stack_contains_object(patch.src), 0);
    EXPECT_EQ(msg_stack_contains_object(patch.dst), 0);
}

TEST_F(MsgStack, TracedBangThroughInletTwoRecordsTheOwner)
{
    DebuggerPatch patch;
    kiv::objects::msg_debug_settracing(1);
    ASSERT_EQ(outlet_bang(patch.src->out), 1);
    ASSERT_EQ(patch.seen.size(), 1u);
    // Noted by the receiver during the bang; once the send has returned, the stack is empty again.
    EXPECT_EQ(patch.seen[0].receiver_on_stack, 1);
    EXPECT_EQ(patch.seen[0].sender_on_stack, 1);
    EXPECT_EQ(patch.seen[0].top_destination, &patch.dst->ob);
    EXPECT_EQ(patch.seen[0].top_source, &patch.src->ob);
    EXPECT_EQ(patch.seen[0].top_outlet_number, 0);
    EXPECT_EQ(msg_stack_contains_object(patch.dst), 0) << "the stack empties after the chain";
    EXPECT_EQ(msg_stack_current()->top, nullptr);
}

TEST_F(MsgStack, OutsideTheEditorBreakpointsNeverPause)
{
    DebuggerPatch patch;
    patch.connection()->flags |= DLL_FLAG_BREAKPOINT;
    kiv::objects::msg_debug_settracing(1);
    msg_debug_pause();
    // Both reasons to stop, the cord's flag and stepping, are now set, so the zero runs below are
    // due to the environment.
    EXPECT_EQ(g_msg_debug_stepping.load(), 1);
    ASSERT_EQ(outlet_bang(patch.src->out), 1);
    EXPECT_EQ(patch.app->runs, 0);
    EXPECT_EQ(patch.seen.size(), 1u);
    EXPECT_EQ(g_msg_debug_stepping.load(), 0) << "cleared when the stack empties";
}

TEST_F(MsgStack, TracingOffRecordsNothing)
{
    DebuggerPatch patch;
    ASSERT_EQ(outlet_bang(patch.src->out), 1);
    ASSERT_EQ(patch.seen.size(), 1u);
    // The bang was delivered as usual, but the receiver found no record of itself on the stack.
    EXPECT_EQ(patch.seen[0].receiver_on_stack, 0);
    EXPECT_EQ(patch.seen[0].top_destination, nullptr);
    EXPECT_EQ(msg_debug_canpause(), 0);
}

}  // namespace
