// Pointers kept after their object was freed (a recorded box, a symbol's binding) are
// refused without being read. The freed objects are large, so that their memory is released
// to the system allocator and stays poisoned under AddressSanitizer.
#include <gtest/gtest.h>

#include <string>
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

struct large {
    object ob;
    char payload[16384];
};

struct holder {
    object ob;
    long taken;
};

void* holder_take(holder* x, void*)
{
    ++x->taken;
    return nullptr;
}

kivclass* large_class()
{
    static kivclass* const c = [] {
        kivclass* made = class_new("stale_large", nullptr, nullptr, sizeof(large), nullptr, 0);
        class_addmethod(made, as_method(&holder_take), "bang", 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

kivclass* holder_class()
{
    static kivclass* const c = [] {
        kivclass* made = class_new("stale_holder", nullptr, nullptr, sizeof(holder), nullptr, 0);
        class_addmethod(made, as_method(&holder_take), "take", atomtype_object, 0);
        class_register(gensym("box"), made);
        return made;
    }();
    return c;
}

using StalePointers = kiv::test::PostRecorderTest;

// A link stored before the free is cleared by it (no box: refused quietly); the address of the
// freed box stored afterwards is refused with a warning.
TEST_F(StalePointers, SendboxToAFreedBoxIsRefused)
{
    for (const bool stored_after_free : {false, true}) {
        SCOPED_TRACE(stored_after_free ? "stored after the free" : "stored before the free");
        posts.clear();
        void* x = object_alloc(holder_class());
        void* box = object_alloc(large_class());
        if (!stored_after_free) {
            ASSERT_EQ(object_obex_store(x, gensym("#B"), box), 0);
        }
        object_free(box);
        if (stored_after_free) {
            ASSERT_EQ(object_obex_store(x, gensym("#B"), box), 0);
        }

        std::vector<atom> av = {S("bang")};
        EXPECT_EQ(object_sendbox(x, gensym("sendbox"), 1, av.data()), -1);
        EXPECT_EQ(posts.has(POST_KIND_WARNING, "method bang called on invalid object"), stored_after_free);
        object_free(x);
    }
}

TEST_F(StalePointers, TypedArgumentBoundToAFreedObjectIsRefused)
{
    auto x = static_cast<holder*>(object_alloc(holder_class()));
    symbol* name = gensym(unique_name("bound_then_freed").c_str());
    void* bound = object_alloc(large_class());
    name->binding = bound;
    object_free(bound);

    std::vector<atom> av = {S(name->name)};
    typedmess(x, gensym("take"), 1, av.data());
    EXPECT_EQ(x->taken, 0);
    EXPECT_TRUE(posts.has(POST_KIND_BUG, std::string(name->name) + ": garbage object"));
    name->binding = nullptr;
    object_free(x);
}

}  // namespace
