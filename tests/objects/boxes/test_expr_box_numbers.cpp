// Numbers at the edges of what an expr box is given: floats beyond the integer range at an
// integer inlet, and float arguments whose text is long.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/objects_test_support.h"
#include "support/atoms.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

TEST(ExprBoxNumbers, AFloatAtAnIntegerInletSaturates)
{
    struct Row {
        const char* message;
        const char* out;
    };
    const Row rows[] = {
        {"float 1e30", "int 9223372036854775807"},
        {"float -1e30", "int -9223372036854775808"},
        {"float -2.9", "int -2"},
    };
    for (const Row& r : rows) {
        void* x = make_box("expr", "$i1 + $i2");
        ASSERT_NE(x, nullptr);
        Caught out(x);
        send(x, r.message, 1);
        send(x, "int 0");
        EXPECT_EQ(out.log, (Lines{r.out})) << r.message;
        object_free(x);
    }
}

// An expr box made from atoms, as a patch file gives them: "$f1 + <float>".
void* expr_plus(double f)
{
    atom av[] = {S("$f1"), S("+"), F(f)};
    return object_new_typed(gensym("box"), gensym("expr"), 3, av);
}

TEST(ExprBoxNumbers, LongFloatArgumentsAreWrittenWhole)
{
    // "%f" of 1e70 has 78 characters: it fits the expression text and keeps its value.
    void* x = expr_plus(1e70);
    ASSERT_NE(x, nullptr);
    Caught out(x);
    send(x, "float 0");
    EXPECT_EQ(out.log, (Lines{"float 1e+70"}));
    object_free(x);

    // 1e300 does not fit: the cut text is refused, not compiled as another number.
    console().take();
    EXPECT_EQ(expr_plus(1e300), nullptr);
    EXPECT_EQ(console().first_error(), "expr: args truncated");
}

}  // namespace
}  // namespace kiv::test
