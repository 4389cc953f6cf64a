// "settype" against the storage an attribute reads and writes: an owner's field that a wider
// type would not fit, and a generic attribute resized and retyped from two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "support/atoms.h"
#include "test_attr_support.h"
#include "kernel/objects/test_dispatch_support.h"

using kiv::test::L;
using namespace kiv::test;

namespace {

// The fields are last in the object, so a write past them leaves the object.
struct tight_owner {
    object ob;
    t_atom_long field;
};

struct tight_array_owner {
    object ob;
    t_atom_long arr[2];
};

class AttrRetype : public PostRecorderTest {
protected:
    void SetUp() override
    {
        PostRecorderTest::SetUp();
        attr_init();
    }
};

TEST_F(AttrRetype, OffsetAttributeTakesOnlyATypeThatFitsItsField)
{
    struct Case {
        bool array;
        const char* to;
        bool taken;
    };
    const Case cases[] = {
        {false, "float64", true},  // same size
        {false, "char", true},     // narrower
        {false, "atom", false},    // 16 bytes into an 8-byte field
        {true, "int32", true},
        {true, "atom", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.array ? "array of long" : "long") + " -> " + k.to);
        posts.clear();
        const std::size_t size = k.array ? sizeof(tight_array_owner) : sizeof(tight_owner);
        kivclass* c = class_new(unique_name("tight_owner").c_str(), nullptr, nullptr,
                                static_cast<t_atom_long>(size), nullptr, 0);
        void* x = object_alloc(c);
        void* a = k.array ? attr_offset_array_new("v", gensym("long"), 2, 0, nullptr, nullptr, 0,
                                                  offsetof(tight_array_owner, arr))
                          : attr_offset_new("v", gensym("long"), 0, nullptr, nullptr, offsetof(tight_owner, field));
        object_method(a, gensym("settype"), gensym(k.to));
        EXPECT_EQ(object_method(a, gensym("gettype")), gensym(k.taken ? k.to : "long"));
        EXPECT_EQ(posts.has(POST_KIND_ERROR, std::string("type ") + k.to + " does not fit"), !k.taken);
        // A write and a read through the attribute stay inside the owner.
        std::vector<atom> values = {L(5), L(6)};
        set_atoms(a, x, values);
        std::vector<atom> got = get_atoms(a, x);
        ASSERT_FALSE(got.empty());
        if (!k.taken) {
            EXPECT_EQ(got[0].a_w.w_long, 5);
        }
        freeobject(a);
        object_free(x);
    }
}

TEST_F(AttrRetype, GenericAttributeResizedAndRetypedOnTwoThreads)
{
    void* a = attribute_new("v", gensym("long"), 0, nullptr, nullptr);
    std::atomic<bool> done{false};
    std::thread sizer([&] {
        for (t_atom_long i = 0; i < 3000; ++i)
            object_method(a, gensym("size"), reinterpret_cast<void*>(1 + i % 9));
        done = true;
    });
    std::thread retyper([&] {
        const char* types[] = {"char", "atom", "long", "float64"};
        for (int i = 0; !done; ++i)
            object_method(a, gensym("settype"), gensym(types[i % 4]));
    });
    std::thread reader([&] {
        while (!done) {
            std::vector<atom> got = get_atoms(a, nullptr);
            (void)object_method(a, gensym("gettype"));
        }
    });
    sizer.join();
    retyper.join();
    reader.join();
    EXPECT_EQ(object_method(a, gensym("getsize")), reinterpret_cast<void*>(1 + 2999 % 9));
    freeobject(a);
}

}  // namespace
