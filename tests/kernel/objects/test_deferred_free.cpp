// A box freed while a send runs on its thread: the free waits until the outermost send (or the
// typed call, clock or queue run that started it) returns, the box sends nothing more once it is
// marked, a second free of it does nothing, and queued boxes go in the order they were freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/objects/outlet_test_support.h"
#include "objects/object_live.h"

namespace {

using namespace kiv::test;

std::vector<std::string>& events()
{
    static std::vector<std::string> e;
    return e;
}

// A box with two outlets: "bang" sends right, then writes a field and sends left, as a trigger
// does; its free is logged with its tag.
struct sender {
    object ob;
    void* left;
    void* right;
    t_atom_long tag;
    t_atom_long sent;
};

void* sender_bang(sender* x)
{
    outlet_bang(x->right);
    ++x->sent;  // read after its own send: the box must still be there
    outlet_bang(x->left);
    events().push_back("sent " + std::to_string(x->tag) + " " + std::to_string(x->sent));
    return nullptr;
}

void sender_free(sender* x)
{
    events().push_back("freed " + std::to_string(x->tag));
}

kivclass* sender_class(bool box)
{
    auto make_class = [](const char* name, const char* ns) {
        kivclass* k = class_new(name, nullptr, as_method(&sender_free), sizeof(sender), nullptr, 0);
        class_addmethod(k, as_method(&sender_bang), "bang", 0);
        class_register(gensym(ns), k);
        return k;
    };
    static kivclass* const boxes = make_class("deferred_free_box", "box");
    static kivclass* const plain = make_class("deferred_free_plain", "nobox");
    return box ? boxes : plain;
}

sender* make_sender(bool box, t_atom_long tag)
{
    auto x = static_cast<sender*>(object_alloc(sender_class(box)));
    x->left = outlet_new(x, nullptr);
    x->right = outlet_new(x, nullptr);
    x->tag = tag;
    return x;
}

// A receiver that frees its targets, in order, when banged, and logs what it was told.
struct killer {
    object ob;
    std::vector<void*>* targets;
};

void* killer_bang(killer* x)
{
    events().push_back("kill");
    for (void* t : *x->targets)
        object_free(t);
    return nullptr;
}

killer* make_killer(std::vector<void*>& targets)
{
    static kivclass* const c =
        registered_class("deferred_free_killer", sizeof(killer), {{as_method(&killer_bang), "bang", 0}});
    auto x = static_cast<killer*>(object_alloc(c));
    x->targets = &targets;
    return x;
}

// A receiver that logs "left" when the sender's left outlet reaches it.
kivclass* left_class()
{
    static kivclass* const c = registered_class("deferred_free_left", sizeof(object),
                                                {{as_method(+[](object*) -> void* {
                                                      events().push_back("left");
                                                      return nullptr;
                                                  }),
                                                  "bang", 0}});
    return c;
}

void fire(sender* s)
{
    outlet_bang(s->right);
}

// Bangs the box from inside a send: an upstream plain sender's right outlet reaches it.
void bang_inside_send(sender* box)
{
    sender* up = make_sender(false, 0);
    outlet_add(up->right, box);
    fire(up);
    events().push_back("outer send returned");
    object_free(up);
}

TEST(DeferredFree, ABoxFreedInItsOwnSendGoesWhenTheSendReturns)
{
    struct Case {
        const char* what;
        int frees;                       // how many times the killer frees the box
        bool typed_call;                 // the box is banged by a typed call (no send around it)
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"freed once, inside a send", 1, false, {"kill", "sent 1 1", "freed 1", "outer send returned", "freed 0"}},
        {"freed twice", 2, false, {"kill", "sent 1 1", "freed 1", "outer send returned", "freed 0"}},
        {"banged by a typed call", 1, true, {"kill", "sent 1 1", "freed 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events().clear();
        sender* box = make_sender(true, 1);
        std::vector<void*> targets(static_cast<std::size_t>(c.frees), box);
        killer* k = make_killer(targets);
        object* left = static_cast<object*>(object_alloc(left_class()));
        outlet_add(box->right, k);
        outlet_add(box->left, left);
        if (c.typed_call)
            typedmess(box, gensym("bang"), 0, nullptr);
        else
            bang_inside_send(box);
        // Its left outlet sent nothing once it was marked.
        EXPECT_EQ(events(), c.events);
        EXPECT_FALSE(kiv::objects::live_object_contains(box));
        object_free(k);
        object_free(left);
    }
}

TEST(DeferredFree, FreesOutsideSendsAndOfOtherObjectsAreAtOnce)
{
    events().clear();
    sender* box = make_sender(true, 1);
    object_free(box);
    EXPECT_EQ(events(), (std::vector<std::string>{"freed 1"}));

    // A plain object freed inside a send goes at once.
    events().clear();
    sender* plain = make_sender(false, 2);
    std::vector<void*> targets{plain};
    killer* k = make_killer(targets);
    sender* up = make_sender(false, 3);
    outlet_add(up->right, k);
    fire(up);
    EXPECT_EQ(events(), (std::vector<std::string>{"kill", "freed 2"}));
    object_free(up);
    object_free(k);
}

TEST(DeferredFree, BoxesQueuedInOneSendGoInTheOrderFreed)
{
    events().clear();
    sender* a = make_sender(true, 1);
    sender* b = make_sender(true, 2);
    sender* c = make_sender(true, 3);
    std::vector<void*> targets{c, a, b};
    killer* k = make_killer(targets);
    sender* up = make_sender(false, 0);
    outlet_add(up->right, k);
    fire(up);
    EXPECT_EQ(events(), (std::vector<std::string>{"kill", "freed 3", "freed 1", "freed 2"}));
    object_free(up);
    object_free(k);
}

// A box upstream of the one that frees it: still inside its own send when freed.
TEST(DeferredFree, ABoxFreedByABoxDownstreamOfItFinishesItsSend)
{
    events().clear();
    sender* up = make_sender(true, 1);
    sender* mid = make_sender(true, 2);
    std::vector<void*> targets{up};
    killer* k = make_killer(targets);
    outlet_add(up->right, mid);
    outlet_add(mid->right, k);
    typedmess(up, gensym("bang"), 0, nullptr);
    EXPECT_EQ(events(), (std::vector<std::string>{"kill", "sent 2 1", "sent 1 1", "freed 1"}));
    object_free(mid);
    object_free(k);
}

}  // namespace
