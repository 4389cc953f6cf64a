// Closing checks, close cancellation, enabling and path updates over a patcher tree.
#include <gtest/gtest.h>

#include "messages/msg_debug_hooks.h"
#include "traverse/traverse_internal.h"
#include "patcher/traverse/tree_fixture.h"

namespace kiv::test {
namespace {

// A box that refuses closing while busy and records what the walks tell it.
struct tbusy {
    t_jbox b;
    t_atom_long busy;
    // Borrowed from the fixture and used unchecked by the handlers, so it must be set before a
    // walk reaches the box.
    std::vector<std::string>* log;
};

// The test switches the answer through busy: 0 lets the patcher close, 1 refuses.
t_atom_long tbusy_forbidclose(tbusy* x)
{
    return x->busy;
}
void tbusy_close_canceled(tbusy* x)
{
    x->log->push_back("close_canceled");
}
void tbusy_enable(tbusy* x, t_atom_long v)
{
    x->log->push_back("enable " + std::to_string(v));
}
void tbusy_updatepath(tbusy* x)
{
    x->log->push_back("updatepath");
}

// Leaves log for the caller to fill in; Closing::SetUp does so right after adding the box.
void* tbusy_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<tbusy*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    jbox_ready(&x->b);
    return x;
}

// jbox_free serves directly as the free method because the box owns nothing beyond its t_jbox
// part.
void tbusy_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("tbusy", as_method(&tbusy_new), as_method(&jbox_free), sizeof(tbusy), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, JBOX_DRAWFIRSTIN);
    class_addmethod(c, as_method(&tbusy_forbidclose), "forbidclose", atomtype_cant, 0);
    class_addmethod(c, as_method(&tbusy_close_canceled), "close_canceled", atomtype_cant, 0);
    class_addmethod(c, as_method(&tbusy_enable), "enable", atomtype_long, 0);
    class_addmethod(c, as_method(&tbusy_updatepath), "updatepath", atomtype_cant, 0);
    class_register(sym("box"), c);
}

// Static because the error bar hook is a lambda without captures and cannot reach the fixture's
// members.
std::vector<std::string>& bar()
{
    static std::vector<std::string> lines;
    return lines;
}

// The recording box sits one level down, inside the patcher of a "tsub" box, so a result from it
// through p shows that the walk descends.
class Closing : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        tbusy_class();
        holder = add(p, "tsub");
        busy = reinterpret_cast<tbusy*>(add(sub_of(holder), "tbusy"));
        busy->log = &log;
        bar().clear();
    }
    void TearDown() override
    {
        // Removes hooks a test installed, so that the next one starts without an error bar.
        jtraverse_sethooks(nullptr);
        TreeTest::TearDown();
    }

    t_jbox* holder = nullptr;
    tbusy* busy = nullptr;
    std::vector<std::string> log;
};

TEST_F(Closing, AnObjectInTheTreeMayForbidClosingWithAWarning)
{
    EXPECT_EQ(jpatcher_forbidclose(p), 0);
    EXPECT_FALSE(console.posted("cannot be closed"));
    busy->busy = 1;
    EXPECT_NE(jpatcher_forbidclose(p), 0);
    EXPECT_TRUE(console.posted("patcher cannot be closed at this time"));

    // The exact comparison also shows that the two closing checks above sent the box none of the
    // recorded messages.
    jpatcher_close_canceled(p);
    EXPECT_EQ(log, (std::vector<std::string>{"close_canceled"}));
}

// Here busy stays unset; the refusal comes from a message stack node that names the box as its
// source.
TEST_F(Closing, AnObjectInUseByTheDebuggerIsReportedOnTheErrorBar)
{
    t_msg_stack* stack = msg_stack_current();
    t_msg_stack_node* node = msg_stack_push(stack, nullptr, sym("bang"), 0, nullptr);
    msg_stack_node_setsource(node, reinterpret_cast<object*>(busy), 0);

    // Without an error bar the report is a console error.
    EXPECT_NE(jpatcher_forbidclose(p), 0);
    EXPECT_TRUE(console.posted("patcher cannot be closed because objects are in use by debugger"));

    // With error_obtrusive set, the same report must move to the bar. The console is emptied first
    // so that a second copy there would be noticed.
    t_jtraverse_hooks hooks{};
    hooks.error_obtrusive = [](object*, const char* text) { bar().push_back(text); };
    jtraverse_sethooks(&hooks);
    console.lines.clear();
    EXPECT_NE(jpatcher_forbidclose(p), 0);
    EXPECT_EQ(bar(), (std::vector<std::string>{"patcher cannot be closed because objects are in use by debugger"}));
    EXPECT_TRUE(console.lines.empty());
    // Clearing the stack lifts the refusal, which ties it to the node pushed above.
    msg_stack_obliterate(stack);
    EXPECT_EQ(jpatcher_forbidclose(p), 0);
}

TEST_F(Closing, EnableAndPathUpdatesReachTheObjects)
{
    auto enable = [](void* value, object* o) { return jpatcher_setenable_iterfun(value, o); };
    // The value travels as a pointer, so a null pointer stands for "enable 0". Boxes without an
    // enable method are walked too but must leave no trace in the log.
    kiv::patcher::iterate_with(p, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_OBJECTS,
                               [&](void* o) { return enable(reinterpret_cast<void*>(0), static_cast<object*>(o)); });
    EXPECT_EQ(log, (std::vector<std::string>{"enable 0"})) << "only objects answering enable";

    log.clear();
    EXPECT_EQ(jpatcher_updateobjectpaths(sub_of(holder)), 0) << "a patcher without a file of its own";
    EXPECT_EQ(log, (std::vector<std::string>{"updatepath"}));

    t_jpatcher* abstraction = sub_of(holder);
    jpatcher_allowmod_fun(abstraction, nullptr);
    EXPECT_EQ(abstraction->editedabstraction, 1);
    // Reset by hand, so that a 0 after the second call proves the call left the mark alone. The
    // first call, with no path set, put it to 1; the second runs with path -2.
    abstraction->editedabstraction = 0;
    abstraction->path = -2;
    jpatcher_allowmod_fun(abstraction, nullptr);
    EXPECT_EQ(abstraction->editedabstraction, 0) << "a patcher with its own file is not edited";
    abstraction->path = 0;
}

}  // namespace
}  // namespace kiv::test
