// The pvar box in a patcher: forwarding to the named box, linking its outlets, and following
// the name as boxes take it, lose it or are freed.
#include <gtest/gtest.h>

#include "objects/objects_test_support.h"
#include "patcher/support/box_fixture.h"
#include "pvar/pvar.h"

namespace kiv::test {
namespace {

// Tests a pvar against named boxes in one patcher, in both directions. A message sent to the pvar
// reaches the box with its name and is journaled, and what that box's outlets send leaves the
// pvar's outlets of the same number. The tests make and free targets and send the patcher's name
// notices by hand, then read the link from the relayed output or the assist text. In that text
// "Connected" tells that a box was found and "In Use" that the outlet is linked, and the two can
// differ. A target that a test does not free goes with the patcher.
class Pvar : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv_patcher_init(), 0);
        // The static initialiser makes the tbox class once for the process, although SetUp runs
        // before each test.
        static const bool made = (tbox_class("tbox"), true);
        (void)made;
        ASSERT_NE(class_findbyname(sym("box"), sym("pvar")), nullptr) << "registered by kiv_objects_init";
        p = new_patcher();
        deliveries().clear();
        console().take();
    }
    void TearDown() override
    {
        // The pvars go before the patcher whose boxes they follow. A test that frees a pvar itself
        // must take it out of this list first.
        for (void* x : pvars)
            object_free(x);
        object_free(p);
    }

    // A box named name with the outlets; its deliveries are journaled.
    tbox* target(const char* name, t_atom_long outlets = 1)
    {
        t_dictionary* d = dictionary_new();
        dictionary_appendlong(d, sym("outlets"), outlets);
        atom av[2];
        atom_setobj(av, p);
        atom_setobj(av + 1, d);
        auto b = static_cast<tbox*>(object_new_typed(sym("box"), sym("tbox"), 2, av));
        object_free(d);
        object_attr_setsym(b, sym("varname"), sym(name));
        return b;
    }
    // A pvar made in the patcher, as a patcher makes its boxes ("#P" bound to it).
    void* pvar(const char* args)
    {
        symbol* s_P = sym("#P");
        void* previous = s_P->binding;
        s_P->binding = p;
        void* x = make_box("pvar", args);
        // Puts the earlier binding back, so the global symbol does not go on pointing to a patcher
        // that TearDown frees.
        s_P->binding = previous;
        if (x)
            pvars.push_back(x);
        return x;
    }
    // The patcher's notice that a box took or lost the name.
    void announce(const char* what, const char* name) { object_notify(p, sym(what), sym(name)); }

    // Empties the journal as it reads it, so each call reports only the deliveries since the
    // previous one.
    std::vector<t_atom_long> received()
    {
        std::vector<t_atom_long> out;
        for (const Delivery& d : deliveries())
            out.push_back(d.value);
        deliveries().clear();
        return out;
    }
    // io is 1 for an inlet and 2 for an outlet, and index counts from 0 while the text counts
    // outputs from 1.
    std::string assist(void* x, long io, long index)
    {
        char text[512] = "";
        object_method(x, sym("assist"), nullptr, reinterpret_cast<void*>(io), reinterpret_cast<void*>(index), text);
        return text;
    }
    // What the target's outlet n sends, as it leaves the pvar's outlet n.
    std::vector<std::string> relayed(void* from, void* x, long n)
    {
        // The listener sits on the pvar while the int is sent from the target, so an empty log
        // means that the two outlets are not linked.
        Caught caught(x, n);
        outlet_int(outlet_nth(from, n), 7);
        caught.disconnect();
        return caught.log;
    }

    t_jpatcher* p = nullptr;
    std::vector<void*> pvars;
};

TEST_F(Pvar, ForwardsToTheNamedBoxAndRelaysItsOutlets)
{
    tbox* t = target("foo");
    void* x = pvar("foo");
    send(x, "int 5");
    EXPECT_EQ(received(), (std::vector<t_atom_long>{5}));
    EXPECT_EQ(relayed(t, x, 0), (std::vector<std::string>{"int 7"}));
    EXPECT_EQ(assist(x, 1, 0), "Messages for Object foo (Connected)");
    object_free(t);
}

TEST_F(Pvar, MadeBeforeItsTargetLinksAtLoadbangOrWhenTheNameAppears)
{
    // The pvar of the first round lives on into the second, as only the target is freed. relayed()
    // listens to the given pvar alone, so the older one cannot affect the result.
    for (const char* how : {"loadbang", "varname_set"}) {
        void* x = pvar("foo");
        send(x, "int 1");
        EXPECT_TRUE(received().empty()) << how << ": nothing to forward to yet";
        tbox* t = target("foo");
        if (std::string(how) == "loadbang")
            object_method(x, sym("loadbang"));
        else
            announce("varname_set", "foo");
        EXPECT_EQ(relayed(t, x, 0), (std::vector<std::string>{"int 7"})) << how;
        object_free(t);
    }
}

TEST_F(Pvar, SurplusOutletsStayUnlinked)
{
    // The target has two outlets and the pvar three. The third still exists and is counted, but
    // has nothing to link to.
    tbox* t = target("two", 2);
    void* x = pvar("two 3");
    ASSERT_EQ(outlet_count(x), 3);
    EXPECT_EQ(assist(x, 2, 0), "Object two (Connected) output 1 (In Use)");
    EXPECT_EQ(assist(x, 2, 1), "Object two (Connected) output 2 (In Use)");
    EXPECT_EQ(assist(x, 2, 2), "Object two (Connected) output 3 (Not In Use)");
    EXPECT_EQ(relayed(t, x, 1), (std::vector<std::string>{"int 7"}));
    object_free(t);
}

TEST_F(Pvar, IsNeverItsOwnTarget)
{
    tbox* own = target("me");
    void* x = pvar("");
    // The box named "me" holds the pvar itself, as an object box would.
    own->b.b_firstin = static_cast<object*>(x);
    // Tries setname, loadbang and the name notice in turn, since each of them could make the link.
    object_method(x, sym("setname"), sym("me"));
    object_method(x, sym("loadbang"));
    announce("varname_set", "me");
    send(x, "int 3");
    EXPECT_EQ(assist(x, 2, 0), "Object me (Disconnected) output 1 (Not In Use)");
    // The box must stop holding the pvar before it is freed, because x belongs to pvars and
    // TearDown frees it.
    own->b.b_firstin = reinterpret_cast<object*>(own);
    EXPECT_TRUE(received().empty());
    object_free(own);
}

TEST_F(Pvar, ChainsReachTheEndAndRingsEndWithAnError)
{
    // The boxes named "a" and "b" hold the pvars x and y, as object boxes would.
    tbox* a = target("a");
    tbox* b = target("b");
    tbox* end = target("end");
    void* x = pvar("b");
    void* y = pvar("end");
    // Sets up x -> box "b", which holds y, -> box "end". The single 1 journaled below is the
    // delivery to the last box.
    a->b.b_firstin = static_cast<object*>(x);
    b->b.b_firstin = static_cast<object*>(y);
    send(x, "int 1");
    EXPECT_EQ(received(), (std::vector<t_atom_long>{1})) << "x -> y -> end";

    // Now y names "a", the box that holds x, so a message would go x -> y -> x without end. It
    // must be dropped with an error and reach no box.
    object_method(y, sym("setname"), sym("a"));
    send(x, "int 2");
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(console().first_error(), "pvar: b: pvars name each other in a ring");

    // Both boxes let go of their pvars before being freed, as the pvars are freed later in
    // TearDown.
    a->b.b_firstin = reinterpret_cast<object*>(a);
    b->b.b_firstin = reinterpret_cast<object*>(b);
    for (tbox* t : {a, b, end})
        object_free(t);
}

TEST_F(Pvar, FollowsTheTargetBeingFreedRenamedAndReplaced)
{
    tbox* t = target("foo");
    void* x = pvar("foo");
    // No notice is sent here: the pvar has to learn from the free itself that its target is gone.
    object_free(t);
    EXPECT_EQ(assist(x, 2, 0), "Object foo (Disconnected) output 1 (Not In Use)");
    send(x, "int 2");
    EXPECT_TRUE(received().empty());

    tbox* again = target("foo");
    announce("varname_set", "foo");
    EXPECT_EQ(relayed(again, x, 0), (std::vector<std::string>{"int 7"}));

    // Only the notice is sent and the box keeps its name. The lookup therefore still finds it,
    // "Connected", while the outlet link is dropped, "Not In Use".
    announce("varname_unset", "foo");
    EXPECT_EQ(assist(x, 2, 0), "Object foo (Connected) output 1 (Not In Use)");
    announce("varname_set", "foo");

    object_method(x, sym("setname"), sym("foo"));
    EXPECT_EQ(assist(x, 2, 0), "Object foo (Connected) output 1 (In Use)") << "the same name changes nothing";
    object_method(x, sym("setname"), sym(""));
    EXPECT_EQ(assist(x, 2, 0), "Object  (Disconnected) output 1 (Not In Use)");
    send(x, "int 4");
    EXPECT_TRUE(received().empty());
    // The box is still alive and sending, so the empty log shows that clearing the name cut the
    // relay.
    EXPECT_TRUE(relayed(again, x, 0).empty());
    object_free(again);
}

// Downstream of a pvar: on its first message it frees the pvar or unnames it.
struct Undoer {
    object ob;
    void* pvar;
    bool frees;
    t_atom_long calls;
};

void undoer_int(Undoer* x, t_atom_long)
{
    // The count goes up before the pointer is tested, so every message counts. Only the first one
    // may touch the pvar, which may no longer exist afterwards.
    if (x->calls++ || !x->pvar)
        return;
    // Either branch runs while the pvar's outlet is still delivering the int, so the pvar has to
    // survive losing its link or itself in the middle of a relay.
    if (x->frees)
        object_free(x->pvar);
    else
        object_method(x->pvar, sym("setname"), sym(""));
}

TEST_F(Pvar, MayBeFreedOrUnnamedWhileTheTargetsOutputPassesThrough)
{
    // Registered once through the static initialiser, so running the test again does not register
    // the class twice.
    static kivclass* c = [] {
        kivclass* k = class_new("pvar_test_undoer", nullptr, nullptr, sizeof(Undoer), nullptr, 0);
        class_addmethod(k, to_method(&undoer_int), "int", atomtype_long, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    for (bool frees : {true, false}) {
        tbox* t = target("foo");
        void* x = pvar("foo");
        auto u = static_cast<Undoer*>(object_alloc(c));
        u->pvar = x;
        u->frees = frees;
        outlet_add(outlet_nth(x, 0), u);
        // The undoer will free x, so it leaves the list now or TearDown would free it again. It is
        // the last entry because pvar() has just added it.
        if (frees)
            pvars.pop_back();
        // The first int goes from the target through the pvar to the undoer, which cuts the path.
        // The second must not arrive, so calls stays at 1.
        outlet_int(outlet_nth(t, 0), 1);
        outlet_int(outlet_nth(t, 0), 2);
        EXPECT_EQ(u->calls, 1) << (frees ? "freed" : "unnamed") << ": the pvar no longer relays";
        // An unnamed pvar lives until TearDown and would keep a cord to u, which is freed below.
        // In the other case the outlet went with the pvar.
        if (!frees)
            outlet_rm(outlet_nth(x, 0), u);
        object_free(t);
        object_free(u);
    }
}

TEST_F(Pvar, OutletCountArguments)
{
    target("foo");  // freed with the patcher
    struct Case {
        const char* args;
        t_atom_long outlets;
        std::string error;
    };
    // A leading integer is the outlet count and there is no name, so "4 9" gives 4 and the 9 is
    // ignored. After a name the count comes second, and 0 is allowed. A negative or too large
    // count posts the error, yet the box is still made, with no outlets.
    for (const Case& c : std::initializer_list<Case>{
             {"", 1, ""}, {"4", 4, ""}, {"4 9", 4, ""}, {"foo 2", 2, ""}, {"foo 0", 0, ""},
             {"foo -1", 0, "pvar: bad outlet count argument"},
             {"foo 4097", 0, "pvar: bad outlet count argument"},
             {"2305843009213693952", 0, "pvar: bad outlet count argument"}}) {
        void* x = pvar(c.args);
        ASSERT_NE(x, nullptr) << c.args;
        EXPECT_EQ(outlet_count(x), c.outlets) << c.args;
        EXPECT_EQ(console().first_error(), c.error) << c.args;
    }
    // Without outlets messages are still forwarded.
    send(pvars[4], "int 6");
    // pvars[4] is the fifth case, "foo 0". The single 6 shows that it forwards without outlets and
    // that making the other pvars delivered nothing.
    EXPECT_EQ(received(), (std::vector<t_atom_long>{6}));
}

}  // namespace
}  // namespace kiv::test
