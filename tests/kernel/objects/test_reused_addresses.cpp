// A freed object's address is soon given to a new object. A kept reference (an object's
// "#B", a symbol's binding) must never reach the new object through the old address. The
// objects are small, so their memory comes from the small-block pool, which hands a freed
// block to the next allocation of its size.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "kiv/kernel.h"
#include "object_test_support.h"
#include "classes/method_call.h"
#include "support/atoms.h"
#include "test_dispatch_support.h"

namespace {

using kiv::objects::as_method;
using kiv::test::S;
using kiv::test::unique_name;

struct small {
    object ob;
    void* obex;
    long reached;
    char payload[64];
};

std::atomic<long> g_other_reached{0};
std::atomic<long> g_other_taken{0};

void* small_bang(small* x)
{
    ++x->reached;
    return nullptr;
}

void* other_bang(small*)
{
    ++g_other_reached;
    return nullptr;
}

// A class of small objects with an obex, answering "bang".
kivclass* small_class(const char* name, void* (*bang)(small*))
{
    kivclass* made = class_new(name, nullptr, nullptr, sizeof(small), nullptr, 0);
    class_obexoffset_set(made, offsetof(small, obex));
    class_addmethod(made, as_method(bang), "bang", 0);
    class_register(gensym("nobox"), made);
    return made;
}

// The first class, whose objects are freed.
kivclass* freed_class()
{
    static kivclass* const c = small_class("reuse_freed", &small_bang);
    return c;
}

// Another class of the same size, whose objects land at the freed addresses.
kivclass* other_class()
{
    static kivclass* const c = small_class("reuse_other", &other_bang);
    return c;
}

struct reuse_holder {
    object ob;
    void* taken;
};

void* reuse_holder_take(reuse_holder* x, void* o)
{
    x->taken = o;
    if (o && object_class(o) == other_class())
        ++g_other_taken;
    return nullptr;
}

kivclass* reuse_holder_class()
{
    static kivclass* const c = [] {
        kivclass* made = class_new("reuse_holder", nullptr, nullptr, sizeof(reuse_holder), nullptr, 0);
        class_addmethod(made, as_method(&reuse_holder_take), "take", atomtype_object, 0);
        class_register(gensym("box"), made);
        return made;
    }();
    return c;
}

// Under AddressSanitizer blocks come from its allocator, which keeps freed addresses back.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressesReused = false;
#else
constexpr bool kAddressesReused = true;
#endif

// Makes objects of the other class until one lands at `address`; the rest are freed.
void* other_object_at(void* address)
{
    std::vector<void*> misses;
    void* found = nullptr;
    for (int i = 0; i < 10000 && !found; ++i) {
        void* o = object_alloc(other_class());
        if (o == address)
            found = o;
        else
            misses.push_back(o);
    }
    for (void* o : misses)
        object_free(o);
    return found;
}

// The holder's "#B" is the box: recorded by the kernel when the holder is made inside it,
// or stored through the obex, then used once or never before the box is freed.
enum class link { recorded_at_creation, stored, stored_and_used };

void* holder_in_box(void* box, link how)
{
    if (how != link::recorded_at_creation) {
        void* x = object_alloc(reuse_holder_class());
        object_obex_store(x, gensym("#B"), box);
        if (how == link::stored_and_used) {
            std::vector<atom> av = {S("bang")};
            EXPECT_EQ(object_sendbox(x, gensym("sendbox"), 1, av.data()), 0);
        }
        return x;
    }
    symbol* fresh = gensym("##fresh_#B##");
    gensym("#B")->binding = box;
    fresh->binding = box;
    void* x = object_alloc(reuse_holder_class());
    gensym("#B")->binding = nullptr;
    fresh->binding = nullptr;
    return x;
}

using ReusedBindings = kiv::test::PostRecorderTest;

class ReusedAddresses : public kiv::test::PostRecorderTest, public ::testing::WithParamInterface<link> {};

TEST_P(ReusedAddresses, SendboxNeverReachesANewObjectAtTheFreedBoxAddress)
{
    void* box = object_alloc(freed_class());
    void* x = holder_in_box(box, GetParam());
    void* recorded = nullptr;
    ASSERT_EQ(object_obex_lookup(x, gensym("#B"), &recorded), 0);
    ASSERT_EQ(recorded, box);

    object_free(box);
    void* now = &recorded;
    EXPECT_EQ(object_obex_lookup(x, gensym("#B"), &now), 0);
    EXPECT_EQ(now, nullptr) << "the link to the freed box is cleared";
    void* other = other_object_at(box);
    if (!other && !kAddressesReused) {
        object_free(x);
        GTEST_SKIP() << "freed addresses are not reused in this build";
    }
    ASSERT_NE(other, nullptr) << "no new object was made at the freed address";
    g_other_reached = 0;

    std::vector<atom> av = {S("bang")};
    EXPECT_EQ(object_sendbox(x, gensym("sendbox"), 1, av.data()), -1);
    EXPECT_EQ(g_other_reached.load(), 0);
    object_free(other);
    object_free(x);
}

TEST_F(ReusedBindings, ObjectThatIsItsOwnBoxAnswersSendbox)
{
    auto x = static_cast<small*>(object_alloc(freed_class()));
    object_obex_store(x, gensym("#B"), x);
    std::vector<atom> av = {S("bang")};
    EXPECT_EQ(object_sendbox(x, gensym("sendbox"), 1, av.data()), 0);
    EXPECT_EQ(x->reached, 1);
    object_free(x);
}

INSTANTIATE_TEST_SUITE_P(Links, ReusedAddresses,
                         ::testing::Values(link::recorded_at_creation, link::stored, link::stored_and_used),
                         [](const auto& info) {
                             switch (info.param) {
                             case link::recorded_at_creation:
                                 return std::string("RecordedAtCreation");
                             case link::stored:
                                 return std::string("Stored");
                             case link::stored_and_used:
                                 break;
                             }
                             return std::string("StoredAndUsed");
                         });

TEST_F(ReusedBindings, TypedArgumentNeverReachesANewObjectAtTheFreedAddress)
{
    auto x = static_cast<reuse_holder*>(object_alloc(reuse_holder_class()));
    symbol* name = gensym(unique_name("reuse_bound").c_str());
    void* bound = object_alloc(freed_class());
    name->binding = bound;
    std::vector<atom> av = {S(name->name)};
    typedmess(x, gensym("take"), 1, av.data());
    ASSERT_EQ(x->taken, bound);

    object_free(bound);
    EXPECT_EQ(name->binding, nullptr) << "the binding to the freed object is cleared";
    void* other = other_object_at(bound);
    if (!other && !kAddressesReused) {
        object_free(x);
        GTEST_SKIP() << "freed addresses are not reused in this build";
    }
    ASSERT_NE(other, nullptr) << "no new object was made at the freed address";

    x->taken = nullptr;
    g_other_taken = 0;
    typedmess(x, gensym("take"), 1, av.data());
    EXPECT_EQ(x->taken, nullptr);
    EXPECT_EQ(g_other_taken.load(), 0);
    EXPECT_TRUE(posts.has(POST_KIND_ERROR, std::string(name->name) + ": no such object"));
    object_free(other);
    object_free(x);
}

// A box freed on another thread while its method runs stays until the method returns.
struct slow_box {
    object ob;
    void* obex;
    std::promise<void>* entered;
    std::shared_future<void>* go_on;
    long after;
};

std::atomic<long> g_slow_freed{0};

void* slow_bang(slow_box* x)
{
    x->entered->set_value();
    x->go_on->wait_for(std::chrono::seconds(30));  // only a deadlock ends it
    x->after = 1;  // the box's own memory, after the free on the other thread returned
    return nullptr;
}

void slow_free(slow_box* x)
{
    g_slow_freed += x->after;
}

TEST_F(ReusedBindings, BoxFreedOnAnotherThreadDuringSendboxIsKeptUntilTheMethodReturns)
{
    static kivclass* const c = [] {
        kivclass* made = class_new("reuse_slow_box", nullptr, as_method(&slow_free), sizeof(slow_box), nullptr, 0);
        class_obexoffset_set(made, offsetof(slow_box, obex));
        class_addmethod(made, as_method(&slow_bang), "bang", 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    std::promise<void> entered;
    std::promise<void> go_on;
    std::shared_future<void> go_on_future = go_on.get_future().share();
    auto box = static_cast<slow_box*>(object_alloc(c));
    box->entered = &entered;
    box->go_on = &go_on_future;
    void* x = object_alloc(reuse_holder_class());
    object_obex_store(x, gensym("#B"), box);

    g_slow_freed = 0;
    std::thread sender([&] {
        std::vector<atom> av = {S("bang")};
        object_sendbox(x, gensym("sendbox"), 1, av.data());
    });
    entered.get_future().wait();
    object_free(box);
    EXPECT_EQ(g_slow_freed.load(), 0) << "freed while its method runs";
    go_on.set_value();
    sender.join();
    EXPECT_EQ(g_slow_freed.load(), 1) << "freed once the method returned";
    object_free(x);
}

}  // namespace
