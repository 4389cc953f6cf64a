// Operators that select by position or value, compare arrays, and the set operators.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "arrays_test_support.h"

namespace kiv::test {
namespace {

TEST(ArraySelectOps, IndexCountsFromTheEndAndClamps)
{
    run_cases({
        // The remainder first, then the element.
        {"array.index -1", {M("list a b c")}, {"1: [a b]", "0: <c>"}},
        {"array.index 7", {M("list a b c")}, {"1: [a b]", "0: <c>"}},
        {"array.index -9", {M("list a b c")}, {"1: [b c]", "0: <a>"}},
        {"array.at 1", {M("list 4 5.5 6")}, {"1: [4 6]", "0: <float> 5.5"}},
        {"array.index 1 @remainder 0", {M("list a b c")}, {"0: <b>"}},
        {"array.index", {M("int 2", 1), M("list a b c")}, {"1: [a b]", "0: <c>"}},
        {"array.index 0", {M("emptyarray")}, {"1: []"}},
    });
}

TEST(ArraySelectOps, IndexmapPicksByTheIndexList)
{
    run_cases({
        {"array.indexmap 2 0 -1", {M("list x y z")}, {"0: [z x x]"}},
        {"array.indexmap 9", {M("list x y z")}, {"0: [z]"}},
        // Numbers at the left inlet are arrays; at the right they replace the index list.
        {"array.indexmap 0", {M("list 1 1.7", 1), M("int 5")}, {"0: [5 5]"}},
        {"array.indexmap 0", {M("list", 1), M("list x y")}, {"0: [x]"}},
        {"array.indexmap 0", {M("foo 1", 1), M("list x y")}, {"0: [x]"}},
        {"array.indexmap", {M("list x y")}, {"0: []"}},
        // Nothing to pick from an empty input: nothing is read outside it.
        {"array.indexmap 2 0", {M("emptyarray")}, {"0: []"}},
    });
}

TEST(ArraySelectOps, SubarrayAndSliceExtents)
{
    run_cases({
        {"array.subarray 1 2", {M("list a b c d")}, {"0: [b c]"}},
        {"array.subarray 2 1", {M("list a b c d")}, {"0: [c b]"}},
        {"array.subarray -1", {M("list a b c d")}, {"0: [d]"}},
        {"array.sub 1 -1", {M("list a b c d")}, {"0: [b c d]"}},
        {"array.subarray 9 0", {M("list a b c d")}, {"0: [d c b a]"}},
        {"array.slice 1 3", {M("list a b c d")}, {"0: [b c]"}},
        {"array.slice 1 0", {M("list a b c d")}, {"0: [b c d]"}},
        {"array.slice 2 1", {M("list a b c d")}, {"0: []"}},
        {"array.slice 1 -1", {M("list a b c d")}, {"0: [b c]"}},
        {"array.slice 1 9", {M("list a b c d")}, {"0: [b c d]"}},
        {"array.subarray 1 2", {M("emptyarray")}, {"0: []"}},
        // The right inlet sets the extents from numbers and sends nothing; other kinds are ignored.
        {"array.subarray", {M("list 1 2", 1), M("list a b c d")}, {"0: [b c]"}},
        {"array.subarray 1 2", {M("int 2", 1), M("list a b c d")}, {"0: [c d]"}},
        {"array.subarray 1 2", {M("foo 3", 1), M("list a b c d")}, {"0: [b c]"}},
    });
}

TEST(ArraySelectOps, RemoveRange)
{
    run_cases({
        {"array.remove 1 2", {M("list a b c d")}, {"0: [a d]"}},
        {"array.remove 1 0", {M("list a b c d")}, {"0: [a c d]"}},
        {"array.remove -1", {M("list a b c d")}, {"0: [a b c d]"}},
        {"array.remove 2 -5", {M("list a b c d")}, {"0: [d]"}},
        {"array.remove 9 9", {M("list a b c d")}, {"0: [a b c]"}},
        {"array.remove", {M("int 2", 1), M("int 3", 2), M("list a b c d")}, {"0: [a b]"}},
        {"array.remove 0 1", {M("emptyarray")}, {"0: []"}},
    });
}

TEST(ArraySearchOps, IndexofTermsAndOffsets)
{
    const NamedArray holds("[1, [2], [2, 3], [2]]");
    run_cases({
        // The array searched goes to the right inlet, the term to the left.
        {"array.indexof", {M("list a b b", 1), M("b")}, {"0: <list> 1"}},
        {"array.indexof @all 1", {M("list a b b", 1), M("b")}, {"0: <list> 1 2"}},
        {"array.indexof", {M("list a b b", 1), M("q")}, {"0: -1"}},
        {"array.indexof @offset 2", {M("list a b b", 1), M("b")}, {"0: <list> 2"}},
        {"array.indexof @offset 9", {M("list a b b", 1), M("b")}, {"0: -1"}},
        {"array.indexof", {M("list 1 1.0", 1), M("float 1.")}, {"0: <list> 1"}},
        // A longer term is looked for among the nested arrays.
        {"array.indexof @all 1", {holds.to(1), M("list 2 3")}, {"0: <list> 2"}},
        {"array.indexof", {holds.to(1), M("list 2 4")}, {"0: -1"}},
        // One element is compared with the elements themselves.
        {"array.indexof @all 1", {holds.to(1), M("int 1")}, {"0: <list> 0"}},
    });
}

TEST(ArraySearchOps, IndexofAllSendsAtMostOneMessageOfIndices)
{
    std::string json = "[";
    for (int i = 0; i < 40000; ++i)
        json += i ? ",7" : "7";
    const NamedArray sevens((json + "]").c_str());
    OpBox x("array.indexof @all 1");
    send(x.box, sevens.to(1).message.c_str(), 1);
    send(x.box, "int 7");
    const Log sent = x.take();
    ASSERT_EQ(sent.size(), 1u);
    // "0: <list> 0 1 ... 32766": the first 32,767 indices.
    EXPECT_EQ(std::count(sent[0].begin(), sent[0].end(), ' '), 32767 + 1);
    EXPECT_TRUE(sent[0].ends_with(" 32766")) << sent[0].substr(sent[0].size() - 20);
}

TEST(ArraySearchOps, CompareAndChange)
{
    run_cases({
        {"array.compare @unordered 1", {M("list 2 1", 1), M("list 1 2")}, {"0: 1"}},
        {"array.compare", {M("list 2 1", 1), M("list 1 2")}, {"0: 0"}},
        {"array.compare", {M("list 1 2", 1), M("list 1 2")}, {"0: 1"}},
        // Sent the same array twice: 1 and the array, then only 0.
        {"array.change", {M("int 1"), M("int 1")}, {"1: 1", "0: [1]", "1: 0"}},
        {"array.change", {M("int 1"), M("int 2")}, {"1: 1", "0: [1]", "1: 1", "0: [2]"}},
        // The right inlet replaces the array compared with.
        {"array.change", {M("int 1"), M("int 5", 1), M("int 1")}, {"1: 1", "0: [1]", "1: 1", "0: [1]"}},
    });
}

TEST(ArraySetOps, UnionDifferenceIntersection)
{
    const NamedArray nested("[1, [2]]");
    const NamedArray only("[[2]]");
    run_cases({
        {"array.union", {M("list 2 3", 1), M("list 1 2 2")}, {"0: [1 2 3]"}},
        {"array.unique", {M("list 2 3", 1), M("list 1 2 2")}, {"0: [1]"}},
        {"array.sect", {M("list 2 3", 1), M("list 1 2 2")}, {"0: [2]"}},
        // A long and a float are never equal; nearly equal floats are.
        {"array.union", {M("float 1.", 1), M("int 1")}, {"0: [1 1.]"}},
        {"array.union", {M("float 0.5000000001", 1), M("float 0.5")}, {"0: [0.5]"}},
        {"array.unique", {M("list 1", 1), M("emptyarray")}, {"0: []"}},
        {"array.sect", {M("list 1", 1), M("emptyarray")}, {"0: []"}},
        // The nested element is compared as its reference with the nested array itself.
        {"array.sect", {nested.to(1), nested.to()}, {"0: [1]"}},
        {"array.sect", {only.to(1), only.to()}, {"0: []"}},
    });
}

TEST(ArraySetOps, ShuffleSendsAPermutationThenTheArray)
{
    OpBox x("array.shuffle");
    send(x.box, "list a b c");
    const Log sent = x.take();
    ASSERT_EQ(sent.size(), 2u);
    const std::map<std::string, std::string> arrays = {
        {"1: <list> 0 1 2", "0: [a b c]"}, {"1: <list> 0 2 1", "0: [a c b]"}, {"1: <list> 1 0 2", "0: [b a c]"},
        {"1: <list> 1 2 0", "0: [b c a]"}, {"1: <list> 2 0 1", "0: [c a b]"}, {"1: <list> 2 1 0", "0: [c b a]"},
    };
    ASSERT_EQ(arrays.count(sent[0]), 1u) << sent[0];
    EXPECT_EQ(sent[1], arrays.at(sent[0]));
    // A value at the right inlet, then bang, shuffles the right value.
    send(x.box, "int 7", 1);
    EXPECT_EQ(x.take(), Log{});
    send(x.box, "bang");
    EXPECT_EQ(x.take(), (Log{"1: <list> 0", "0: [7]"}));
    // An empty array sends nothing.
    send(x.box, "emptyarray");
    EXPECT_EQ(x.take(), Log{});
}

TEST(ArraySetOps, ShuffleMakesEveryOrderEquallyLikely)
{
    OpBox x("array.scramble");
    send(x.box, "list a b c");
    x.take();
    std::map<std::string, long> counts;
    constexpr long kRuns = 30000;
    for (long i = 0; i < kRuns; ++i) {
        send(x.box, "bang");
        const Log sent = x.take();
        ASSERT_EQ(sent.size(), 2u);
        ++counts[sent[0]];
    }
    // Each of the six orders near 5000 times (standard deviation about 65); the rule that draws
    // from all three places at every step makes three of them about 5556 and three 4444.
    EXPECT_EQ(counts.size(), 6u);
    for (const auto& [order, n] : counts)
        EXPECT_NEAR(n, kRuns / 6, 350) << order;
}

}  // namespace
}  // namespace kiv::test
