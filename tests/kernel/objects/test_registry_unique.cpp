// Recycling of unique names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "support/log_capture.h"
#include "test_registry_support.h"

using kiv::test::new_probe;
using kiv::test::probe;

namespace {

// The counter a fresh unique name carries ("u" + three random digits + the counter).
long long counter_of(symbol* s)
{
    return std::atoll(s->name + 4);
}

// Other tests leave names waiting in the process-wide pool, so the test first brings it to
// the point where names stop coming back: then the names waiting are the newest ones, and which
// of its own names comes back next tells how many wait.
TEST(RegistryUniquePool, AFreedUniqueNameIsReusedOnlyOnceMoreThan10000Wait)
{
    constexpr int threshold = 10000;
    symbol* ns = gensym("uniquepool");
    std::vector<probe*> objects;
    std::vector<symbol*> names;
    for (int i = 0; i <= threshold; ++i) {
        probe* x = new_probe();
        ASSERT_EQ(object_register(ns, nullptr, x), x);
        symbol* name = nullptr;
        ASSERT_EQ(object_findregisteredbyptr(nullptr, &name, x), 0);
        objects.push_back(x);
        names.push_back(name);
    }
    const std::set<symbol*> used(names.begin(), names.end());
    ASSERT_EQ(used.size(), names.size());
    const long long last_made = counter_of(names.back());
    for (size_t i = 1; i < names.size(); ++i)
        ASSERT_GT(counter_of(names[i]), counter_of(names[i - 1])) << "the pool gave back a name before";

    // More than 10,000 waiting: names come back, oldest first, until a fresh one comes.
    for (probe* x : objects)
        freeobject(x);
    std::vector<symbol*> back;
    symbol* fresh = nullptr;
    while (!fresh && back.size() <= names.size() + 2 * size_t{threshold}) {
        symbol* s = symbol_unique();
        if (counter_of(s) > last_made)
            fresh = s;
        else
            back.push_back(s);
    }
    ASSERT_NE(fresh, nullptr);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back(), names[0]) << "the oldest of these names came back last";
    EXPECT_EQ(used.count(fresh), 0u);
    EXPECT_EQ(symbol_is_unique(fresh), 1);
    EXPECT_EQ(used.count(symbol_unique()), 0u) << "10,000 waiting: still fresh names";

    // 10,001 waiting: the oldest comes back, once.
    probe* one_more = new_probe();
    ASSERT_EQ(object_register(ns, nullptr, one_more), one_more);
    freeobject(one_more);
    std::atomic_ref<t_atom_long>(g_kiv_debug).store(1);
    {
        kiv::test::LogCapture log;
        EXPECT_EQ(symbol_unique(), names[1]);
        EXPECT_TRUE(log.contains(std::string("symbol_unique: reusing ") + names[1]->name));
    }
    std::atomic_ref<t_atom_long>(g_kiv_debug).store(0);
    EXPECT_EQ(used.count(symbol_unique()), 0u);
}

TEST(RegistryUniquePool, AReusedNameIsSlatedOnce)
{
    symbol* ns = gensym("uniquepool_twice");
    symbol* name = symbol_unique();
    std::atomic_ref<t_atom_long>(g_kiv_debug).store(1);
    kiv::test::LogCapture log;
    for (int round = 0; round < 2; ++round) {
        probe* x = new_probe();
        ASSERT_EQ(object_register(ns, name, x), x);
        freeobject(x);
    }
    std::atomic_ref<t_atom_long>(g_kiv_debug).store(0);
    EXPECT_TRUE(log.contains(std::string("object_unregister: slating unique sym ") + name->name + " for reuse"));
    EXPECT_TRUE(log.contains(std::string("object_unregister: unique sym ") + name->name + " is already in the unique pool"));
}

}  // namespace
