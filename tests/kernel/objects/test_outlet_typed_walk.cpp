// Typed sends through an outlet whose receivers disconnect the outlet from inside the typed
// method: removed receivers are skipped; old-style receivers take typed messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/objects/outlet_test_support.h"
#include "kiv/legacy.h"
#include "support/atoms.h"

namespace {

using ::testing::ElementsAreArray;
using namespace kiv::test;

// What an actor does to the outlet while that outlet is still walking its receivers.
enum class act { none, disconnect_next, disconnect_all };

// A receiver of "tri" (long, float, symbol) that records the call, then acts on the walk.
struct actor {
    object ob;
    void* outlet;
    // Read only for act::disconnect_next, so it may stay null or unset for the other acts.
    void* next;
    act what;
    t_atom_long tag;
};

void* actor_tri(actor* x, t_atom_long a, double b, symbol* c)
{
    // Recorded before the switch, so a receiver that then removes its own connection still shows
    // up in calls(). The cast drops the fraction: 5.0 is logged as "5".
    calls().push_back("tri " + std::to_string(x->tag) + " " + std::to_string(a) + " " +
                      std::to_string(static_cast<t_atom_long>(b)) + " " + c->name);
    switch (x->what) {
    case act::none:
        break;
    case act::disconnect_next:
        outlet_rm(x->outlet, x->next);
        break;
    case act::disconnect_all:
        // Asks for a receiver afresh after each removal instead of stepping through the list,
        // since outlet_rm changes it. The loop ends once outlet_get returns null, and it also
        // removes the connection whose call is still running.
        for (void* r; (r = outlet_get(x->outlet)) != nullptr;)
            outlet_rm(x->outlet, r);
        break;
    }
    return nullptr;
}

kivclass* actor_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("typed_walk_actor", nullptr, nullptr, sizeof(actor), nullptr, 0);
        // The types must match the parameters of actor_tri after x, in order; the 0 ends the list.
        class_addmethod(k, as_method(&actor_tri), "tri", atomtype_long, atomtype_float, atomtype_symbol, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST(TypedWalk, ReceiversDisconnectedDuringATypedSendAreSkipped)
{
    struct Case {
        const char* name;
        act what;
        std::vector<std::string> expected;  // receivers 1 (acts), 2 (its next), 3
    };
    const Case cases[] = {
        {"disconnect next", act::disconnect_next, {"tri 1 4 5 x", "tri 3 4 5 x"}},
        {"disconnect all", act::disconnect_all, {"tri 1 4 5 x"}},
    };
    for (bool exact : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (exact ? " exact" : ""));
            calls().clear();
            recorder* owner = make(plain_class());
            void* out = outlet_new(owner, nullptr);
            actor* r[3];
            for (int i = 0; i < 3; ++i) {
                r[i] = static_cast<actor*>(object_alloc(actor_class()));
                r[i]->outlet = out;
                r[i]->next = nullptr;
                r[i]->what = act::none;
                r[i]->tag = i + 1;
            }
            // The newest connection is walked first, so adding tags 3, 2, 1 gives the walk 1, 2,
            // 3.
            for (int i = 2; i >= 0; --i)
                outlet_add(out, r[i]);  // r[0] receives first
            // Only the first receiver acts, while the other two are still ahead in the walk.
            // Removing tag 2 must leave tag 3 reachable, so the calls are 1 then 3; removing all
            // leaves just 1.
            r[0]->what = k.what;
            r[0]->next = r[1];
            atom three[] = {L(4), L(5), S("x")};  // the long widened to the float
            EXPECT_EQ(exact ? outlet_anything_exact(out, gensym("tri"), 3, three)
                            : outlet_anything(out, gensym("tri"), 3, three),
                      1);
            EXPECT_THAT(calls(), ElementsAreArray(k.expected));
            freeobject(owner);
            for (actor* a : r)
                freeobject(a);
        }
    }
}

// The same receiver defined with the older interface: its objects point into a message list
// of their own.
void define_old_actor(long)
{
    // The size must be that of actor, because the test casts the object from obj_new to actor and
    // writes its fields.
    c_new(gensym("typed_walk_old_actor"), nullptr, sizeof(actor), 0, 0);
    addmess(as_method(&actor_tri), "tri", atomtype_long, atomtype_float, atomtype_symbol, 0);
}

TEST(TypedWalk, OldStyleReceiversTakeTypedMessagesFromTheirList)
{
    static messlist* location = nullptr;
    recorder* owner = make(plain_class());
    void* out = outlet_new(owner, nullptr);
    auto* old = static_cast<actor*>(obj_new(&location, &define_old_actor));
    ASSERT_NE(old, nullptr);
    // With act::none, actor_tri touches neither outlet nor next, so both are left unset here.
    old->what = act::none;
    old->tag = 7;
    outlet_add(out, old);
    calls().clear();
    atom three[] = {L(1), L(2), S("y")};
    outlet_anything(out, gensym("tri"), 3, three);
    outlet_anything_exact(out, gensym("tri"), 3, three);
    // Sent straight to the object without the outlet, and expected to log the same text as the two
    // outlet sends.
    typedmess(old, gensym("tri"), 3, three);
    EXPECT_THAT(calls(), ElementsAreArray({"tri 7 1 2 y", "tri 7 1 2 y", "tri 7 1 2 y"}));
    freeobject(owner);
    freeobject(old);
}

}  // namespace
