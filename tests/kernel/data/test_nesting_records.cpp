// Records of which containers hold which: a link that goes and comes back is kept once, so
// freeing either end leaves no link to a freed record; a clear forgets only the values it
// removes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "dictionary/dictionary_internal.h"
#include "kiv/atomarray.h"
#include "support/log_capture.h"
#include "test_dictionary_support.h"

namespace {

using kiv::test::A;
using kiv::test::S;

atom record_obj(void* o)
{
    return A(o);
}

struct RelinkCase {
    const char* name;
    // Leaves y held again by an array whose first link was dropped, then frees that array.
    std::function<void(t_dictionary* y)> relink_then_free;
};

class NestingRelinks : public ::testing::TestWithParam<RelinkCase> {};

TEST_P(NestingRelinks, LeaveNoLinkToAFreedRecord)
{
    t_dictionary* y = dictionary_new();
    GetParam().relink_then_free(y);
    // A new record may take the freed one's block: y must not count it as a holder.
    t_dictionary* inner = dictionary_new();
    atom held = record_obj(inner);
    t_atomarray* w = atomarray_new(1, &held);
    EXPECT_EQ(dictionary_appendatomarray(y, S("w"), reinterpret_cast<object*>(w)), 0);
    object_free(y);
    object_free(inner);
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, NestingRelinks,
    ::testing::Values(
        // y's own list of holders: another array first, then this one twice.
        RelinkCase{"HolderListOfTheValue",
                   [](t_dictionary* y) {
                       atom a = record_obj(y);
                       t_atomarray* first = atomarray_new(1, &a);
                       t_atomarray* second = atomarray_new(1, &a);
                       atomarray_clear(first);
                       ASSERT_EQ(atomarray_appendatom(second, &a), 0);
                       object_free(second);
                       object_free(first);
                   }},
        // The array's list of held values: another dictionary first, then y twice.
        RelinkCase{"HeldListOfTheArray",
                   [](t_dictionary* y) {
                       t_dictionary* x = dictionary_new();
                       atom av[2] = {record_obj(x), record_obj(y)};
                       t_atomarray* arr = atomarray_new(2, av);
                       atomarray_chuckindex(arr, 0);
                       ASSERT_EQ(atomarray_appendatom(arr, &av[1]), 0);
                       object_free(arr);
                       object_free(x);
                   }}),
    [](const ::testing::TestParamInfo<RelinkCase>& info) { return info.param.name; });

TEST(NestingRecords, AValueUnderTwoKeysIsHeldUntilBothGo)
{
    t_dictionary* d = dictionary_new();
    t_dictionary* x = dictionary_new();
    for (const char* key : {"k1", "k2"})
        ASSERT_EQ(dictionary_appendobject_flags(d, S(key), reinterpret_cast<object*>(x), DICTIONARY_FLAG_REFERENCE), 0);
    kiv::test::LogCapture log;
    ASSERT_EQ(dictionary_chuckentry(d, S("k1")), 0);
    EXPECT_EQ(dictionary_appendobject_flags(x, S("d"), reinterpret_cast<object*>(d), DICTIONARY_FLAG_REFERENCE), -1);
    ASSERT_EQ(dictionary_chuckentry(d, S("k2")), 0);
    EXPECT_EQ(dictionary_appendobject_flags(x, S("d"), reinterpret_cast<object*>(d), DICTIONARY_FLAG_REFERENCE), 0);
    object_free(x);
    object_free(d);
}

// An array that holds a few dictionaries, or more than its short list of links keeps: each one
// it holds is refused as its holder, and one it let go of is accepted.
TEST(NestingRecords, AnArrayKnowsWhichOfManyItStillHolds)
{
    for (size_t count : {size_t{3}, size_t{12}}) {
        SCOPED_TRACE(count);
        std::vector<t_dictionary*> ds(count);
        std::vector<atom> av;
        for (t_dictionary*& d : ds) {
            d = dictionary_new();
            av.push_back(record_obj(d));
        }
        t_atomarray* arr = atomarray_new(static_cast<long>(count), av.data());
        atomarray_chuckindex(arr, 1);
        kiv::test::LogCapture log;
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(dictionary_appendobject_flags(ds[i], S("a"), reinterpret_cast<object*>(arr),
                                                    DICTIONARY_FLAG_REFERENCE),
                      i == 1 ? 0 : -1)
                << i;
        atomarray_clear(arr);
        for (size_t i = 0; i < count; ++i) {
            if (i != 1) {
                EXPECT_EQ(dictionary_appendobject_flags(ds[i], S("a"), reinterpret_cast<object*>(arr),
                                                        DICTIONARY_FLAG_REFERENCE),
                          0)
                    << i;
            }
        }
        object_free(arr);
        for (t_dictionary* d : ds)
            object_free(d);
    }
}

TEST(NestingClear, KeepsTheLinkOfAStoreWaitingForTheLock)
{
    t_dictionary* d = dictionary_new();
    t_dictionary* y = dictionary_new();
    dictionary_transaction_lock(d);
    // The store records its link, then waits for d's lock, which is held across the clear.
    std::thread store([&] { EXPECT_EQ(dictionary_appenddictionary(d, S("y"), reinterpret_cast<object*>(y)), 0); });
    while (!std::atomic_ref<void*>(d->nesting).load(std::memory_order_acquire))
        std::this_thread::yield();
    EXPECT_EQ(dictionary_clear(d), 0);
    dictionary_transaction_unlock(d);
    store.join();
    ASSERT_EQ(dictionary_hasentry(d, S("y")), 1);
    kiv::test::LogCapture log;
    const t_kiv_err looped = dictionary_appenddictionary(y, S("d"), reinterpret_cast<object*>(d));
    EXPECT_EQ(looped, -1);
    EXPECT_TRUE(log.contains("inside itself"));
    if (looped == 0)
        dictionary_chuckentry(y, S("d"));  // no loop left for the free
    object_free(d);
}

}  // namespace
