// The box-id index against a reference map: stores, replacements and removals in any order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "box/box_id_index.h"
#include "kiv/symbol.h"

namespace kiv::test {
namespace {

using kiv::patcher::BoxIdIndex;

_jbox* fake_box(std::uintptr_t n)
{
    return reinterpret_cast<_jbox*>((n + 1) * 16);
}

TEST(BoxIdIndex, AgreesWithAMapThroughGrowthAndRemovals)
{
    // Removals in the middle of probe runs (including runs that wrap at the end of the array)
    // must leave every other id findable.
    std::vector<symbol*> ids;
    for (int i = 0; i < 700; ++i)
        ids.push_back(gensym(("obj-" + std::to_string(i)).c_str()));
    BoxIdIndex index;
    std::unordered_map<symbol*, _jbox*> expected;
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int step = 0; step < 20000; ++step) {
        symbol* id = ids[next() % ids.size()];
        switch (next() % 4) {
        case 0:
        case 1: {
            _jbox* b = fake_box(next() % 100000);
            ASSERT_TRUE(index.put(id, b));
            expected[id] = b;
            break;
        }
        case 2:
            index.erase(id);
            expected.erase(id);
            break;
        default: {
            // Only the holder's removal forgets the id.
            auto it = expected.find(id);
            _jbox* other = fake_box(200000);
            index.erase(id, other);
            if (it != expected.end()) {
                index.erase(id, it->second);
                expected.erase(it);
            }
            break;
        }
        }
        if (step % 500 == 0 || step == 19999) {
            ASSERT_EQ(index.size(), expected.size()) << "step " << step;
            for (symbol* s : ids) {
                auto it = expected.find(s);
                ASSERT_EQ(index.find(s), it == expected.end() ? nullptr : it->second)
                    << s->name << " at step " << step;
            }
        }
    }
}

TEST(BoxIdIndex, SmallIndexesKeepEveryIdThroughGrowthAndRemovals)
{
    // Patchers of a few boxes: the first blocks are small, so probe runs wrap and growth
    // comes early. Many id sets, so that colliding and wrapping homes occur.
    for (int set = 0; set < 60; ++set) {
        for (std::size_t n = 1; n <= 6; ++n) {
            std::vector<symbol*> ids;
            for (std::size_t i = 0; i < n; ++i)
                ids.push_back(gensym(("obj-" + std::to_string(set) + "-" + std::to_string(i)).c_str()));
            BoxIdIndex index;
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_TRUE(index.put(ids[i], fake_box(i)));
                for (std::size_t j = 0; j <= i; ++j)
                    ASSERT_EQ(index.find(ids[j]), fake_box(j)) << ids[j]->name << " after " << i + 1;
            }
            // Removed from the middle outwards: every one left stays findable.
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t gone = (n / 2 + k) % n;
                index.erase(ids[gone]);
                EXPECT_EQ(index.find(ids[gone]), nullptr) << ids[gone]->name;
                for (std::size_t j = 0; j < n; ++j) {
                    const bool removed = ((j + n - n / 2) % n) <= k;
                    ASSERT_EQ(index.find(ids[j]), removed ? nullptr : fake_box(j)) << ids[j]->name;
                }
            }
            EXPECT_EQ(index.size(), 0u);
        }
    }
}

TEST(BoxIdIndex, AnEmptyIndexFindsNothingAndIgnoresNull)
{
    BoxIdIndex index;
    EXPECT_EQ(index.find(gensym("obj-1")), nullptr);
    EXPECT_EQ(index.find(nullptr), nullptr);
    index.erase(gensym("obj-1"));
    EXPECT_FALSE(index.put(nullptr, fake_box(1)));
    EXPECT_EQ(index.size(), 0u);
}

}  // namespace
}  // namespace kiv::test
