// Attribute access from several threads: the first attribute lock of an object taken from
// two threads at once, mutual exclusion under the lock, generic values written and read
// concurrently, and thread-specific values.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "support/atoms.h"
#include "test_attr_support.h"

using kiv::test::L;
using namespace kiv::test;

namespace {

// An owner that records no notifications (they arrive from several threads).
attr_owner* make_quiet_owner(kivclass* c)
{
    attr_owner* x = make_owner(c);
    delete x->heard;
    // Deleting leaves the pointer dangling, so it is cleared as well; the owner then has no list
    // that two threads could append to at once.
    x->heard = nullptr;
    return x;
}

// SetUp makes the owner class before a test body runs; the tests create their owners from c and
// add the attributes they need themselves.
class ObjectAttrThreads : public ::testing::Test {
protected:
    void SetUp() override { c = make_owner_class("object_attr_threads"); }
    kivclass* c = nullptr;
};

// Both threads walk the same owners in the same order, and none of these owners has been locked
// before, so the threads meet while the lock is being created. If each thread ended up with a lock
// of its own, both could be inside at once and increments of lval would go missing.
TEST_F(ObjectAttrThreads, FirstLockFromTwoThreadsMakesOneLock)
{
    constexpr int kObjects = 40;
    constexpr int kRounds = 50;
    std::vector<attr_owner*> owners;
    for (int i = 0; i < kObjects; ++i)
        owners.push_back(make_quiet_owner(c));
    std::atomic<int> go{0};
    auto work = [&] {
        go.fetch_add(1);
        // Each thread counts itself in and spins until the count is 2, so neither starts the walk
        // while the other is still being created.
        while (go.load() < 2) {
        }
        for (attr_owner* x : owners) {
            for (int r = 0; r < kRounds; ++r) {
                ASSERT_EQ(object_attr_lock(x), 0);
                ASSERT_EQ(object_attr_lock(x), 0);  // nests
                x->lval += 1;                       // plain: only the lock keeps it exact
                ASSERT_EQ(object_attr_unlock(x), 0);
                ASSERT_EQ(object_attr_unlock(x), 0);
            }
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    for (attr_owner* x : owners) {
        // The joins order this plain read after the threads' writes. Two threads of 50 rounds must
        // give exactly 100; a lost increment gives less.
        EXPECT_EQ(x->lval, 2 * kRounds);
        freeobject(x);
    }
}

// A write stores an array of equal numbers and the reader compares the elements with the first, so
// a mixture of two writes shows up as unequal elements. The writers use 1000 to 1499 and 5000 to
// 5499, so they never store the same number.
TEST_F(ObjectAttrThreads, GenericValueStaysWholeUnderConcurrentWrites)
{
    attr_owner* x = make_quiet_owner(c);
    object_addattr(x, attribute_new("v", gensym("long"), 0, nullptr, nullptr));
    std::atomic<bool> torn{false};
    auto writer = [&](t_atom_long base) {
        for (t_atom_long i = 0; i < 500; ++i) {
            // The length cycles from 1 to 7 (i = 6 gives 7, i = 7 gives 1 again), so the array
            // changes its size as well as its content while it is being read.
            const t_atom_long n = 1 + (i % 7);
            std::vector<t_atom_long> values(static_cast<std::size_t>(n), base + i);
            object_attr_setlong_array(x, gensym("v"), n, values.data());
        }
    };
    auto reader = [&] {
        for (int i = 0; i < 500; ++i) {
            // A zero count and a null pointer make the getter allocate the atoms; the reader owns
            // them and frees them in each round.
            t_atom_long ac = 0;
            atom* av = nullptr;
            object_attr_getvalueof(x, gensym("v"), &ac, &av);
            for (t_atom_long k = 1; k < ac; ++k) {
                if (av[k].a_w.w_long != av[0].a_w.w_long)
                    torn = true;
            }
            sysmem_freeptr(av);
        }
    };
    std::thread w1(writer, 1000);
    std::thread w2(writer, 5000);
    std::thread r(reader);
    w1.join();
    w2.join();
    r.join();
    EXPECT_FALSE(torn.load());
    freeobject(x);
}

// The two threads write from ranges that do not overlap, 100000 to 100199 and 200000 to 200199, so
// reading back the other thread's value counts as a mismatch.
TEST_F(ObjectAttrThreads, ThreadSpecificAttributeKeepsEachThreadsValue)
{
    attr_owner* x = make_quiet_owner(c);
    object_addattr(x, attribute_threadspecific_new("ts", gensym("long"), 0, nullptr, nullptr));
    std::atomic<int> mismatches{0};
    auto work = [&](t_atom_long mine) {
        for (int i = 0; i < 200; ++i) {
            object_attr_setlong(x, gensym("ts"), mine + i);
            if (object_attr_getlong(x, gensym("ts")) != mine + i)
                ++mismatches;
        }
    };
    std::thread a(work, 100000);
    std::thread b(work, 200000);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
    atom none{};
    // Here the caller lends one atom as storage instead of having the atoms allocated, so there is
    // nothing to free afterwards.
    t_atom_long ac = 1;
    atom* av = &none;
    ASSERT_EQ(object_attr_getvalueof(x, gensym("ts"), &ac, &av), 0);
    EXPECT_EQ(none.a_type, atomtype_none);  // this thread never wrote
    freeobject(x);
}

// Clearing the dirty marks while another thread writes: both sides change the flags word
// atomically (ThreadSanitizer sees a plain read-modify-write), and a write after the clear
// marks the attribute again.
TEST_F(ObjectAttrThreads, CleanAllRacesWithWritesWithoutLosingTheMark)
{
    attr_owner* x = make_quiet_owner(c);
    object_addattr(x, attribute_new("v", gensym("long"), 0, nullptr, nullptr));
    auto* attr = static_cast<t_attr*>(object_attr_get(x, gensym("v")));
    ASSERT_NE(attr, nullptr);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (t_atom_long i = 0; !stop.load(); ++i)
            object_attr_setlong(x, gensym("v"), i);
    });
    for (int i = 0; i < 2000; ++i)
        object_attr_cleanall(x);
    // The writer must be stopped and joined before the last clear; a write arriving after it would
    // set the mark again and fail the check for a clean flags word.
    stop.store(true);
    writer.join();
    object_attr_cleanall(x);
    EXPECT_EQ(std::atomic_ref<t_atom_ulong>(attr->flags).load() & attrflag_dirty, 0u);
    object_attr_setlong(x, gensym("v"), 1);
    EXPECT_NE(std::atomic_ref<t_atom_ulong>(attr->flags).load() & attrflag_dirty, 0u);
    freeobject(x);
}

}  // namespace

TEST(MutexObject, MakesObjectsOfItsClassWhoseMutexWorks)
{
    // This test has no fixture, so it sets up the attribute system itself before making objects.
    attr_init();
    for (long flags : {0L, 1L, 2L}) {
        object* m = mutex_object_new(flags);
        ASSERT_NE(m, nullptr) << flags;
        EXPECT_EQ(object_classname(m), gensym("mutex_object"));
        mutex_object_free(m);
    }
    mutex_object_free(nullptr);

    // The lock an object's attributes use is one of these objects, taken recursively.
    object* owner = mutex_object_new(0);
    ASSERT_EQ(object_attr_lock(owner), 0);
    ASSERT_EQ(object_attr_lock(owner), 0);
    void* lock = nullptr;
    // The lock is looked up while it is held: locking has stored it with the owner under this
    // name. Two unlocks then balance the two locks before the owner is freed.
    ASSERT_EQ(object_obex_lookup(owner, gensym("attr_lock"), &lock), 0);
    EXPECT_EQ(object_classname(lock), gensym("mutex_object"));
    EXPECT_EQ(object_attr_unlock(owner), 0);
    EXPECT_EQ(object_attr_unlock(owner), 0);
    mutex_object_free(owner);
}
