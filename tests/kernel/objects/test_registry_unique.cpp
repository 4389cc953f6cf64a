// Recycling of unique names (a program of its own: the recycle pool is process-wide).
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/log_capture.h"
#include "test_registry_support.h"

using kiv::test::new_probe;
using kiv::test::probe;

namespace {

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

    // 10,000 waiting: still fresh names.
    for (int i = 0; i < threshold; ++i)
        freeobject(objects[i]);
    symbol* fresh = symbol_unique();
    EXPECT_EQ(used.count(fresh), 0u);
    EXPECT_EQ(symbol_is_unique(fresh), 1);

    // 10,001 waiting: the oldest comes back, once.
    freeobject(objects[threshold]);
    std::atomic_ref<t_atom_long>(g_kiv_debug).store(1);
    {
        kiv::test::LogCapture log;
        EXPECT_EQ(symbol_unique(), names[0]);
        EXPECT_TRUE(log.contains(std::string("symbol_unique: reusing ") + names[0]->name));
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
