// Index map: positions and pointers stay in step through appends, inserts, deletes and sorts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "kiv/indexmap.h"
#include "kiv/object.h"

namespace {

// Entries are the addresses of the fixture's own items, so an expected order can be written as
// item numbers, and the map is all that TearDown has to free.
class IndexMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        map = indexmap_new();
        ASSERT_NE(map, nullptr);
    }
    void TearDown() override { object_free(map); }
    void* item(int i) { return &items[static_cast<size_t>(i)]; }
    void fill(int n)
    {
        // A failed assertion here leaves only this helper; the test itself goes on.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(indexmap_append(map, item(i)), 0);
    }
    // Every position holds its entry and every entry's data answers its position.
    void expect_consistent(const std::vector<int>& order)
    {
        ASSERT_EQ(indexmap_getsize(map), static_cast<t_atom_long>(order.size()));
        for (size_t p = 0; p < order.size(); ++p) {
            EXPECT_EQ(indexmap_datafromindex(map, static_cast<t_atom_long>(p)), item(order[p])) << "position " << p;
            // Reset for each entry, so that a lookup which writes nothing cannot pass on an old
            // position.
            t_atom_long at = -1;
            EXPECT_EQ(indexmap_indexfromdata(map, item(order[p]), &at), 0);
            EXPECT_EQ(at, static_cast<t_atom_long>(p));
        }
        // The nearest positions outside the range; for an empty order these are -1 and 0.
        EXPECT_EQ(indexmap_datafromindex(map, -1), nullptr);
        EXPECT_EQ(indexmap_datafromindex(map, static_cast<t_atom_long>(order.size())), nullptr);
    }

    t_indexmap* map = nullptr;
    int items[300] = {};
};

TEST_F(IndexMap, TheHundredAndFirstEntryGrowsTheArrayByAHundred)
{
    fill(100);
    EXPECT_EQ(indexmap_getcapacity(map), 100);
    ASSERT_EQ(indexmap_append(map, item(100)), 0);
    EXPECT_EQ(indexmap_getcapacity(map), 200);
    std::vector<int> order(101);
    for (int i = 0; i < 101; ++i)
        order[static_cast<size_t>(i)] = i;
    expect_consistent(order);
}

TEST_F(IndexMap, InsertAtTheFrontRenumbersEveryEntry)
{
    fill(3);
    // Items 0, 1 and 2 move from positions 0..2 to 1..3, so the lookup by data has to be
    // renumbered along with the array.
    ASSERT_EQ(indexmap_insert(map, 0, item(9)), 0);
    expect_consistent({9, 0, 1, 2});
}

TEST_F(IndexMap, InsertRefusesPositionsOutsideTheMapAndRepeatedData)
{
    fill(3);
    EXPECT_EQ(indexmap_insert(map, 4, item(9)), -1);
    EXPECT_EQ(indexmap_insert(map, -1, item(9)), -1);
    // Position 1 is valid; the refusal comes from item 2 being in the map already.
    EXPECT_EQ(indexmap_insert(map, 1, item(2)), -1);
    EXPECT_EQ(indexmap_append(map, item(0)), -1);
    ASSERT_EQ(indexmap_insert(map, 3, item(9)), 0);  // at the count: appended
    expect_consistent({0, 1, 2, 9});
}

TEST_F(IndexMap, DeleteOfMissingDataAnswersMinusOneAndChangesNothing)
{
    fill(3);
    EXPECT_EQ(indexmap_delete(map, item(7)), -1);
    expect_consistent({0, 1, 2});
    EXPECT_EQ(indexmap_delete(map, item(1)), 0);
    expect_consistent({0, 2});
    t_atom_long at = 0;
    EXPECT_NE(indexmap_indexfromdata(map, item(1), &at), 0);
}

TEST_F(IndexMap, MultipleDeleteRemovesEachPresentEntryOnce)
{
    fill(6);
    // Items 1 and 4 are named twice and 42 was never added, so six pointers take out three
    // entries: 1, 4 and 5.
    void* doomed[] = {item(1), item(4), item(1), item(42), item(5), item(4)};
    indexmap_delete_multi(map, 6, doomed);
    expect_consistent({0, 2, 3});
}

TEST_F(IndexMap, SortPlacesEntriesAndPositionsInTheNewOrderStably)
{
    // Items compare by value / 10, so equal keys keep their order.
    const std::vector<int> values{31, 12, 35, 10, 22};
    // The keys are 3, 1, 3, 1 and 2, so items 1 and 3 come first, then 4, then 0 and 2. The
    // comparison is true for equal keys as well.
    for (size_t i = 0; i < values.size(); ++i)
        items[i] = values[i];
    fill(5);
    indexmap_sort(map, [](void* a, void* b) -> t_atom_long {
        return *static_cast<int*>(a) / 10 <= *static_cast<int*>(b) / 10;
    });
    expect_consistent({1, 3, 4, 0, 2});
}

TEST_F(IndexMap, ClearStartsAfresh)
{
    fill(150);
    indexmap_clear(map);
    EXPECT_EQ(indexmap_getcapacity(map), 100);
    expect_consistent({});
    fill(2);
    expect_consistent({0, 1});
}

// An append lands at the end even while another thread removes entries: it never answers a
// failure for a position that the other thread made stale.
TEST_F(IndexMap, AppendsWhileAnotherThreadDeletesAllSucceed)
{
    fill(1);
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        // The flag is tested only before a delete, so a round that has started ends with item 0
        // back in the map.
        while (!stop.load()) {
            indexmap_delete(map, item(0));
            indexmap_append(map, item(0));
        }
    });
    std::vector<char> others(20000);
    int failures = 0;
    for (char& c : others)
        failures += indexmap_append(map, &c) == 0 ? 0 : 1;
    stop = true;
    // The size is read only after the join, when item 0 is back for good: 20000 others and 1.
    churn.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(indexmap_getsize(map), static_cast<t_atom_long>(others.size()) + 1);
}

}  // namespace
