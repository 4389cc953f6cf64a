// Operators that reshape or route arrays: array.flatten, array.group, array.insert,
// array.routepass, and array.join on the string side.
#include <gtest/gtest.h>

#include "arrays_test_support.h"

namespace kiv::test {
namespace {

// Drives the array boxes that change nesting, cut a stream, insert, route and join. Each table row
// gives a box with its arguments, the messages sent to it in order, and the exact "outlet: value"
// lines expected back. Nested input comes from JSON through NamedArray, because a plain list
// message cannot express it. Hover texts, posted errors and refused messages do not fit a row and
// are checked beside the tables.
TEST(ArrayReshapeOps, FlattenRemovesNesting)
{
    const NamedArray nested(R"([1, [2, [3, 4]], 5])");
    // Without a mode all levels go; modes 1 and 7 both remove a single level, so [3 4] stays
    // nested.
    run_cases({
        {"array.flatten", {nested.to()}, {"0: [1 2 3 4 5]"}},
        {"array.flatten @mode 1", {nested.to()}, {"0: [1 2 [3 4] 5]"}},
        {"array.flatten @mode 7", {nested.to()}, {"0: [1 2 [3 4] 5]"}},
        {"array.flatten", {M("list a b"), M("bang")}, {"0: [a b]", "0: [a b]"}},
    });
}

TEST(ArrayReshapeOps, GroupCutsTheStreamIntoArrays)
{
    const NamedArray nested(R"([[1], [2], [3]])");
    // Elements left over wait for the next message: with size 3, the first list sends [1 2 3] and
    // keeps 4 5, the 6 completes that group, and 7 stays until the bang. The second bang finds
    // nothing and sends an empty array. A negative size acts like 0.
    run_cases({
        {"array.group 3",
         {M("list 1 2 3 4 5"), M("list 6 7"), M("bang"), M("bang")},
         {"0: [1 2 3]", "0: [4 5 6]", "0: [7]", "0: []"}},
        {"array.group 2", {M("list 1 2 3 4 5"), M("bang")}, {"0: [1 2]", "0: [3 4]", "0: [5]"}},
        // Size 0 collects everything until a plain "bang".
        {"array.group 0", {M("list 1 2"), M("int 3"), M("bang")}, {"0: [1 2 3]"}},
        {"array.group -4", {M("list 1 2"), M("bang")}, {"0: [1 2]"}},
        // A new size empties the group; so does "clear".
        {"array.group 3", {M("int 1"), M("int 2", 1), M("list 7 8")}, {"0: [7 8]"}},
        {"array.group 3", {M("list 1 2"), M("clear"), M("bang")}, {"0: []"}},
        {"array.group 2", {nested.to(), M("bang")}, {"0: [[1] [2]]", "0: [[3]]"}},
    });
    expect_hover_texts("array.group", "4", {{1, 1, "number of elements to group (currently 4)"}});
}

TEST(ArrayReshapeOps, InsertPutsTheRightArrayAtThePosition)
{
    // Negative positions count back from the end, with -1 meaning after the last element: for
    // three elements, -2 becomes position 2. Positions out of range are clamped, so 10 appends and
    // -9 prepends.
    run_cases({
        {"array.insert 1", {M("int 9", 1), M("list 1 2 3")}, {"0: [1 9 2 3]"}},
        {"array.insert 10", {M("int 9", 1), M("list 1 2 3")}, {"0: [1 2 3 9]"}},
        {"array.insert -1", {M("int 9", 1), M("list 1 2 3")}, {"0: [1 2 3 9]"}},
        {"array.insert -2", {M("int 9", 1), M("list 1 2 3")}, {"0: [1 2 9 3]"}},
        {"array.insert -9", {M("int 9", 1), M("list 1 2 3")}, {"0: [9 1 2 3]"}},
        {"array.insert", {M("list 8 9", 1), M("int 3", 2), M("list 1 2 3"), M("bang")},
         {"0: [1 2 3 8 9]", "0: [1 2 3 8 9]"}},
        {"array.insert 1", {M("list 1 2")}, {"0: [1 2]"}},
    });
}

TEST(ArrayReshapeOps, RoutepassSendsToTheMatchingOutlet)
{
    // Only the first element is compared, yet the whole array goes out. The outlet after the last
    // comparison value takes whatever matches none.
    run_cases({
        {"array.routepass 1 foo", {M("list 1 2")}, {"0: [1 2]"}},
        {"array.routepass 1 foo", {M("list foo bar")}, {"1: [foo bar]"}},
        {"array.routepass 1 foo", {M("list bar")}, {"2: [bar]"}},
        {"array.routepass 1 foo", {M("emptyarray")}, {"2: []"}},
        {"array.routepass <empty> 1", {M("emptyarray"), M("list 1")}, {"0: []", "1: [1]"}},
        // A value at a right inlet becomes that inlet's comparison value.
        {"array.routepass 1 foo", {M("int 5", 1), M("list 5 6"), M("bang")}, {"0: [5 6]", "0: [5 6]"}},
        {"array.routepass 1 foo", {M("list 1 2", 2), M("list 1")}, {"0: [1]"}},
    });
    OpBox x("array.routepass 1 foo");
    // Replaces foo, the second comparison value, so the hover text of outlet 1 must show 2.5.
    send(x.box, "float 2.5", 2);
    char text[500];
    object_method(x.box, gensym("assist"), nullptr, reinterpret_cast<void*>(2L), reinterpret_cast<void*>(1L), text);
    EXPECT_STREQ(text, "array out if comparison matches '2.5'");
    object_method(x.box, gensym("assist"), nullptr, reinterpret_cast<void*>(2L), reinterpret_cast<void*>(2L), text);
    EXPECT_STREQ(text, "array out if there are no matches");
}

TEST(ArrayReshapeOps, RoutepassKeepsEveryOutletOfManyValues)
{
    // Drops earlier console lines, so that the check after the table sees only errors from this
    // box.
    console().take();
    run_cases({
        {"array.routepass a b c d e f g h i j",
         {M("list j 1"), M("list h"), M("list z"), M("int 3", 10), M("list 3")},
         {"9: [j 1]", "7: [h]", "10: [z]", "9: [3]"}},
    });
    EXPECT_EQ(console().first_error(), "");
}

TEST(ArrayReshapeOps, JoinJoinsElementTexts)
{
    const NamedArray trailing(R"(["a", "b", ""])");
    const NamedArray middle(R"(["a", "", "b"])");
    const NamedArray other(R"(["x"])");
    // An empty element in the middle adds no separator, but a trailing one leaves the separator
    // before it. The "clear" message resets the separator and keeps the array, hence "ab" on the
    // bang.
    run_cases({
        {"array.join", {W(",", 1), M("list a b c")}, {"0: \"a,b,c\""}},
        {"array.join", {W(",", 1), trailing.to()}, {"0: \"a,b,\""}},
        {"array.join", {W(",", 1), middle.to()}, {"0: \"a,b\""}},
        {"array.join", {M("list 1 2.5 foo")}, {"0: \"12.5foo\""}},
        {"array.join", {W("-", 1), M("list a b"), M("clear"), M("bang")}, {"0: \"a-b\"", "0: \"ab\""}},
        // An array at the right inlet is no separator.
        {"array.join", {W("-", 1), other.to(1), M("list a b")}, {"0: \"a-b\""}},
        {"array.join", {M("array no_such_array_here")}, {}},
    });
    console().take();
    OpBox x("array.join");
    send(x.box, "dictionary d");
    bool refused = false;
    for (const std::string& line : console().take())
        refused = refused || line.find("doesn't understand 'dictionary'") != std::string::npos;
    EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace kiv::test
